// The whole programs under cases/, each a folder holding the macro table
// (table), the source (source), the further rovac arguments (args, one a line;
// none when missing) and what must come out: the listing (listing), the code
// file (bin; missing when none may be written), the exit status (status; 0
// when missing) and the messages (stderr; none when missing). Each case runs
// in process and through the rovac program, in a fresh directory holding the
// table as ROVA.TAB and the source as T.ROV.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "compiler/batch.h"
#include "tests/platform/e2e_harness.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::TempDir;

const fs::path kCases = ROVA_COMPILER_CASES;

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(kCases))
    if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> ReadIfThere(const fs::path& p) {
  if (!fs::exists(p)) return std::nullopt;
  return ReadFile(p);
}

std::vector<std::string> Args(const fs::path& folder) {
  std::vector<std::string> args;
  std::istringstream in(ReadIfThere(folder / "args").value_or(""));
  for (std::string a; std::getline(in, a);)
    if (!a.empty()) args.push_back(a);
  args.push_back("T.ROV");
  return args;
}

struct Outcome {
  int status = -1;
  std::string listing, messages;
  std::optional<std::string> bin;
};

// Runs RunBatch with `dir` as the working directory.
Outcome InProcess(const fs::path& dir, const std::vector<std::string>& args) {
  const fs::path old = fs::current_path();
  fs::current_path(dir);
  std::ostringstream out, err;
  Outcome o;
  o.status = compiler::RunBatch(args, {out, err, false});
  fs::current_path(old);
  o.listing = out.str();
  o.messages = err.str();
  return o;
}

// Runs the rovac program in `dir`.
Outcome ThroughRovac(const fs::path& dir, const std::vector<std::string>& args) {
  e2e::RunOptions run;
  run.argv = {ROVAC_PATH};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  run.cwd = dir.string();
  const e2e::RunResult r = e2e::Run(run);
  Outcome o;
  o.status = r.status;
  o.listing = r.out;
  o.messages = r.err;
  return o;
}

enum class Way { kInProcess, kRovac };
void PrintTo(Way w, std::ostream* os) { *os << (w == Way::kInProcess ? "in process" : "rovac"); }

class CompilerCase : public ::testing::TestWithParam<std::tuple<std::string, Way>> {};

TEST_P(CompilerCase, GivesTheListingAndTheCodeFile) {
  const auto& [name, way] = GetParam();
  const fs::path folder = kCases / name;
  TempDir work("rova_case");
  fs::copy_file(folder / "table", work.path() / "ROVA.TAB");
  fs::copy_file(folder / "source", work.path() / "T.ROV");

  const std::vector<std::string> args = Args(folder);
  Outcome o =
      way == Way::kInProcess ? InProcess(work.path(), args) : ThroughRovac(work.path(), args);
  o.bin = ReadIfThere(work.path() / "T.BIN");

  const std::optional<std::string> status = ReadIfThere(folder / "status");
  EXPECT_EQ(o.status, status ? std::stoi(*status) : 0);
  EXPECT_EQ(o.listing, ReadFile(folder / "listing"));
  EXPECT_EQ(o.messages, ReadIfThere(folder / "stderr").value_or(""));
  const std::optional<std::string> bin = ReadIfThere(folder / "bin");
  ASSERT_EQ(o.bin.has_value(), bin.has_value()) << (bin ? "no code file written" : "a code file written");
  if (bin) {
    // Compared as text of hex pairs, so that a difference reads as one.
    auto hex = [](const std::string& b) {
      static const char* digits = "0123456789ABCDEF";
      std::string s;
      for (unsigned char c : b) (s += digits[c >> 4]) += digits[c & 15];
      return s;
    };
    EXPECT_EQ(hex(*o.bin), hex(*bin));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CompilerCase,
                         ::testing::Combine(::testing::ValuesIn(CaseNames()),
                                            ::testing::Values(Way::kInProcess, Way::kRovac)),
                         [](const auto& info) {
                           return std::get<0>(info.param) +
                                  (std::get<1>(info.param) == Way::kInProcess ? "_in_process" : "_rovac");
                         });

}  // namespace
