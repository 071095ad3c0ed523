// rovac's listing written to a file or a pipe: in the encoding of its source
// unless an option chooses one; its messages on stderr are UTF-8 always.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/e2e_harness.h"
#include "tests/support/files.h"

namespace {

// rovac with stdout a pipe read to its end.
e2e::RunResult RunPiped(const std::vector<std::string>& args) {
  e2e::RunOptions o;
  o.argv = args;
  o.stdout_pipe = true;
  return e2e::Run(o);
}

constexpr const char* kUtf8Source = "; M\xC3\xA4rz\nwiederhole\n";      // LF, UTF-8
constexpr const char* kCp437Source = "; M\x84rz\r\nwiederhole\r\n";     // CR LF, code page 437
constexpr const char* kAsciiSource = "; Maerz\r\nwiederhole\r\n";      // either

// "geöffnet" of the error line, and the umlaut of the comment.
constexpr const char* kOpenedUtf8 = "ge\xC3\xB6" "ffnet";
constexpr const char* kOpenedCp437 = "ge\x94" "ffnet";

struct Case {
  const char* what;
  const char* source;
  std::vector<std::string> options;
  const char* comment;  // the echo of the first line
  const char* opened;   // in the error line
};

const Case kCases[] = {
    {"a UTF-8 source gives a UTF-8 listing", kUtf8Source, {}, "; M\xC3\xA4rz", kOpenedUtf8},
    {"a code page 437 source gives a code page 437 listing", kCp437Source, {}, "; M\x84rz",
     kOpenedCp437},
    {"an ASCII source gives a UTF-8 listing", kAsciiSource, {}, "; Maerz", kOpenedUtf8},
    {"--cp437 for a UTF-8 source", kUtf8Source, {"--cp437"}, "; M\x84rz", kOpenedCp437},
    {"--utf8 for a code page 437 source", kCp437Source, {"--utf8"}, "; M\xC3\xA4rz", kOpenedUtf8},
    {"the last of the two options counts", kCp437Source, {"--cp437", "--utf8"}, "; M\xC3\xA4rz",
     kOpenedUtf8},
};

TEST(RovacListing, FollowsTheSourceIntoAFileAndAPipe) {
  const test_support::TempDir dir("rovac-listing");
  std::filesystem::copy_file(std::filesystem::path(ROVA_EXAMPLES_DIR) / "ROVA.TAB",
                             dir.File("ROVA.TAB"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string src = dir.File("S.ROV");
    test_support::WriteFile(src, c.source);
    std::vector<std::string> args = {ROVAC_PATH, "--table", dir.File("ROVA.TAB")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(src);
    for (const bool pipe : {false, true}) {
      SCOPED_TRACE(pipe ? "into a pipe" : "into a file");
      const e2e::RunResult r = pipe ? RunPiped(args) : e2e::Run(args);
      EXPECT_EQ(r.status, 5) << r.err;
      EXPECT_EQ(r.out.rfind(c.comment, 0), 0u) << r.out;
      EXPECT_NE(r.out.find(c.opened), std::string::npos) << r.out;
      EXPECT_EQ(r.err, src + ":2: Fehler 5 in Zeile 2 :keine Schleife " + kOpenedUtf8 + " \n");
    }
  }
}

// Read byte for byte, a UTF-8 file is code page 437 bytes: so is its listing.
TEST(RovacListing, ByteForByteReadingGivesTheBytesBack) {
  const test_support::TempDir dir("rovac-listing");
  std::filesystem::copy_file(std::filesystem::path(ROVA_EXAMPLES_DIR) / "ROVA.TAB",
                             dir.File("ROVA.TAB"));
  const std::string src = dir.File("S.ROV");
  test_support::WriteFile(src, "; M\xC3\xA4rz\r\nwiederhole\r\n");
  ::setenv("ROVA_CP437", "1", 1);
  const e2e::RunResult r = e2e::Run({ROVAC_PATH, "--table", dir.File("ROVA.TAB"), src});
  ::unsetenv("ROVA_CP437");
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_EQ(r.out.rfind("; M\xC3\xA4rz", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(kOpenedCp437), std::string::npos) << r.out;
}

}  // namespace
