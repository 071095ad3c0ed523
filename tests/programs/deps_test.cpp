// tools/deps.sh: run.sh asks it for what building and running needs, test.sh
// for everything the tests and the fuzz build need as well.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "tests/platform/e2e_harness.h"

namespace {

std::set<std::string> Listed(const std::vector<std::string>& mode) {
  std::vector<std::string> args = {"/bin/bash", std::string(ROVA_SOURCE_DIR) + "/tools/deps.sh",
                                   "--list"};
  args.insert(args.end(), mode.begin(), mode.end());
  const e2e::RunResult r = e2e::Run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  std::set<std::string> packages;
  std::istringstream lines(r.out);
  for (std::string p; std::getline(lines, p);) packages.insert(p);
  return packages;
}

TEST(Deps, RunningNeedsNeitherTheTestsNorTheFuzzCompiler) {
  const std::set<std::string> run = Listed({"run"});
  const std::set<std::string> all = Listed({});
  EXPECT_EQ(Listed({"all"}), all);
  for (const char* p : {"cmake", "ninja-build", "g++", "pkg-config", "libncurses-dev",
                        "nlohmann-json3-dev"}) {
    EXPECT_TRUE(run.count(p)) << p;
    EXPECT_TRUE(all.count(p)) << p;
  }
  for (const char* p : {"clang-16", "libclang-rt-16-dev", "libgtest-dev", "libvterm-dev", "tmux",
                        "neovim", "locales"}) {
    EXPECT_FALSE(run.count(p)) << p;
    EXPECT_TRUE(all.count(p)) << p;
  }
}

TEST(Deps, AnUnknownSetIsAUsageError) {
  const e2e::RunResult r =
      e2e::Run({"/bin/bash", std::string(ROVA_SOURCE_DIR) + "/tools/deps.sh", "tests"});
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("usage"), std::string::npos) << r.err;
}

}  // namespace
