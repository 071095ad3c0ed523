// Sources and tables as Linux editors write them (LF line ends, UTF-8) give
// the same program as their CR LF / code page 437 twins.
#include <gtest/gtest.h>

#include <sstream>

#include "compiler/batch.h"
#include "compiler/macro_table.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/textfile.h"
#include "support.h"
#include "tests/platform/file_fixtures.h"

using namespace compiler;
using compiler_test::TempDir;

namespace {

constexpr platform::TextFormat kCrLf437{};
constexpr platform::TextFormat kLf437{platform::LineEnds::kLf, platform::Encoding::kCp437, false};
constexpr platform::TextFormat kLfUtf8{platform::LineEnds::kLf, platform::Encoding::kUtf8, false};
constexpr platform::TextFormat kCrLfUtf8Bom{platform::LineEnds::kCrLf, platform::Encoding::kUtf8, true};

std::string Example(const char* name) {
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(platform::ReadWholeFile(std::string(ROVA_EXAMPLES_DIR "/") + name, bytes)) << name;
  return std::string(bytes.begin(), bytes.end());
}

std::string InFormat(const std::string& cp437_crlf, platform::TextFormat f) {
  std::string canonical, out;
  platform::DecodeText(cp437_crlf, canonical, platform::TextReading::kPlain);
  platform::EncodeText(canonical, f, out);
  return out;
}

struct BatchRun {
  int status = -1;
  std::string listing, errors, code;
};

BatchRun Rovac(const std::string& source, const std::string& table) {
  TempDir dir;
  const std::string src = dir.Write("DEMO.ROV", source);
  const std::string tab = dir.Write("ROVA.TAB", table);
  std::ostringstream out, err;
  BatchRun r;
  r.status = RunBatch(std::vector<std::string>{"--table", tab, "--dump", src}, {out, err, false});
  r.listing = out.str();
  r.errors = err.str();
  r.code = dir.Read("DEMO.BIN");
  return r;
}

}  // namespace

TEST(TextFormats, RovacMakesTheSameCodeOfEveryFormat) {
  const std::string demo = Example("DEMO.ROV"), table = Example("ROVA.TAB");
  ASSERT_NE(demo.find('\x84'), std::string::npos);  // an umlaut to convert
  const BatchRun twin = Rovac(demo, table);
  ASSERT_EQ(twin.status, 0) << twin.errors;
  ASSERT_FALSE(twin.code.empty());
  const struct {
    const char* what;
    platform::TextFormat source, table;
  } cases[] = {
      {"LF / UTF-8 source", kLfUtf8, kCrLf437},
      {"LF / UTF-8 table", kCrLf437, kLfUtf8},
      {"both LF / UTF-8", kLfUtf8, kLfUtf8},
      {"LF in code page 437", kLf437, kLf437},
      {"UTF-8 with a byte-order mark", kCrLfUtf8Bom, kCrLfUtf8Bom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = InFormat(demo, c.source), tab = InFormat(table, c.table);
    ASSERT_TRUE(source != demo || tab != table);
    const BatchRun r = Rovac(source, tab);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.code, twin.code);
    // The listing's bytes too, in the source's encoding (the table's plays
    // no part).
    const bool utf8 = c.source.encoding == platform::Encoding::kUtf8;
    EXPECT_EQ(r.listing, utf8 ? platform::Cp437ToUtf8(twin.listing) : twin.listing);
  }
}

TEST(TextFormats, AnLfTableHasAnEntryPerLineUnlessReadPlainly) {
  TempDir dir;
  const std::string table_file = dir.Write("ROVA.TAB", "led 23xx\nm\xC3\xA4rz 01 ;\xC3\xBC\n");
  compiler_test::CollectingOut out;
  MacroTable t;
  ASSERT_EQ(LoadMacroTable(t, table_file, out).status, TableLoadResult::kLoaded);
  ASSERT_EQ(t.EntryCount, 3);
  EXPECT_EQ(t.Entry(1).Name, "LED");
  EXPECT_EQ(t.Entry(2).Name, "M\x84RZ");
  EXPECT_EQ(t.Entry(2).Template, "01");

  file_test::PlainReading plain;
  ASSERT_EQ(LoadMacroTable(t, table_file, out).status, TableLoadResult::kLoaded);
  EXPECT_EQ(t.EntryCount, 1);
}

TEST(TextFormats, AnLfSourceIsListedLineByLine) {
  compiler_test::Compilation lf("nop x\nled 5\nnop");
  lf.Go();
  compiler_test::Compilation crlf("nop x\r\nled 5\r\nnop");
  crlf.Go();
  EXPECT_EQ(lf.host.Listing(), crlf.host.Listing());
  EXPECT_EQ(lf.Bytes(), crlf.Bytes());
  EXPECT_EQ(lf.c.ErrorCode, 0);
}
