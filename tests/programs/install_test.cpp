// "cmake --install" of this build into a fresh prefix.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "tests/platform/e2e_harness.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

struct Prefix : test_support::TempDir {
  Prefix() : TempDir("rova-install") {}
};

std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (!e.is_directory()) files.insert(fs::relative(e.path(), root).string());
  return files;
}

TEST(Install, PutsProgramsManualPagesAndExamplesInPlace) {
  Prefix prefix;
  const auto r = e2e::Run(
      {ROVA_CMAKE_COMMAND, "--install", ROVA_BUILD_DIR, "--prefix", prefix.path().string()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const std::set<std::string> files = FilesUnder(prefix.path());
  const std::set<std::string> expected = {
      "bin/rova",
      "bin/rovac",
      "bin/rovaload",
      "bin/rovasim",
      "share/man/man1/rova.1.gz",
      "share/man/man1/rovac.1.gz",
      "share/man/man1/rovaload.1.gz",
      "share/man/man1/rovasim.1.gz",
      "share/doc/rova/README.md",
      "share/doc/rova/examples/DEMO.ROV",
      "share/doc/rova/examples/ROVA.TAB",
      "share/doc/rova/examples/ROVA.HLP",
  };
  for (const std::string& f : expected) EXPECT_TRUE(files.count(f)) << "missing: " << f;
  for (const std::string& f : files) {
    const bool known = expected.count(f) || f.rfind("share/doc/rova/examples/", 0) == 0;
    EXPECT_TRUE(known) << "unexpected: " << f;
    // Working files of a run in examples/ are no part of an install.
    EXPECT_EQ(f.find("WORK.ROV"), std::string::npos) << f;
    EXPECT_NE(f.substr(f.size() - 4), ".BIN") << f;
  }

  for (const char* program : {"rova", "rovac", "rovaload", "rovasim"}) {
    const fs::path p = prefix.path() / "bin" / program;
    EXPECT_EQ(::access(p.c_str(), X_OK), 0) << p;
    const auto v = e2e::Run({p.string(), "--version"});
    EXPECT_EQ(v.status, 0) << p;
    EXPECT_EQ(v.out, std::string(program) + " 1.1\n");
  }
  // The manual pages go in compressed.
  for (const char* page : {"rova", "rovac", "rovaload", "rovasim"}) {
    const auto unzipped =
        e2e::Run({"/bin/gzip", "-dc",
                  (prefix.path() / "share/man/man1" / (std::string(page) + ".1.gz")).string()});
    EXPECT_EQ(unzipped.status, 0) << page << ": " << unzipped.err;
    const std::string& text = unzipped.out;
    EXPECT_NE(text.find(".TH "), std::string::npos) << page;
    EXPECT_NE(text.find(".SH BESCHREIBUNG"), std::string::npos) << page;
  }
}

// The Debian package as cpack builds it: the programs without their symbols,
// the manual pages compressed, everything owned by root.
TEST(Package, DebIsStrippedWithCompressedManualPages) {
  if (::access("/usr/bin/dpkg-deb", X_OK) != 0 || ::access("/usr/bin/readelf", X_OK) != 0)
    GTEST_SKIP() << "dpkg-deb or readelf missing";
  const test_support::TempDir out("rova-deb");
  const auto made =
      e2e::Run({ROVA_CPACK_COMMAND, "-G", "DEB", "--config",
                std::string(ROVA_BUILD_DIR) + "/CPackConfig.cmake", "-B", out.path().string()});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  const std::string deb = out.File("rova_1.1_amd64.deb");
  const auto listing = e2e::Run({"/usr/bin/dpkg-deb", "-c", deb});
  ASSERT_EQ(listing.status, 0) << listing.err;
  for (const char* page : {"rova", "rovac", "rovaload", "rovasim"}) {
    const std::string path = std::string("./usr/share/man/man1/") + page + ".1";
    EXPECT_NE(listing.out.find(path + ".gz\n"), std::string::npos) << listing.out;
    EXPECT_EQ(listing.out.find(path + "\n"), std::string::npos) << listing.out;
  }
  std::istringstream rows(listing.out);
  for (std::string row; std::getline(rows, row);)
    EXPECT_NE(row.find(" root/root "), std::string::npos) << row;

  const auto unpacked = e2e::Run({"/usr/bin/dpkg-deb", "-x", deb, out.File("root")});
  ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  for (const char* program : {"rova", "rovac", "rovaload", "rovasim"}) {
    const auto sections =
        e2e::Run({"/usr/bin/readelf", "-S", "-W", out.File("root/usr/bin/") + program});
    ASSERT_EQ(sections.status, 0) << sections.err;
    EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << program;
    EXPECT_EQ(sections.out.find(".debug_"), std::string::npos) << program;
  }
}

// The installed rova, started where there is no help file, uses the one the
// install put beside the examples and says so; File > Help shows it.
TEST(Install, RovaFallsBackToTheInstalledHelpFile) {
  Prefix prefix;
  const auto r = e2e::Run(
      {ROVA_CMAKE_COMMAND, "--install", ROVA_BUILD_DIR, "--prefix", prefix.path().string()});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const test_support::TempDir work("rova-nohelp");
  e2e::PtySession s;
  e2e::LaunchOptions o;
  o.program = (prefix.path() / "bin/rova").string();
  o.cwd = work.path().string();
  o.env = {"ROVA_SKIP_BANNER=1", "ROVA_COM2=" + work.File("no-such-port")};
  std::string error;
  ASSERT_TRUE(s.Start(o, &error)) << error;
  ASSERT_TRUE(s.WaitForTitle(1)) << s.Describe();
  const std::string installed = (prefix.path() / "share/doc/rova/examples/ROVA.HLP").string();
  EXPECT_NE(s.RowText(25).find("Hilfedatei: " + installed), std::string::npos) << s.Describe();
  s.Send("f");
  ASSERT_TRUE(s.WaitForTitle(2)) << s.Describe();
  s.Send("h");
  ASSERT_TRUE(s.WaitForText("der Makrocompiler, Version 1.1")) << s.Describe();
  EXPECT_FALSE(s.screen().Contains("Hilfstext nicht gefunden")) << s.Describe();
}

}  // namespace
