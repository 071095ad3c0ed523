// rova on the files a Linux editor writes: LF line ends and UTF-8, for the
// source, the macro table and the help file alike.
#include <gtest/gtest.h>

#include <string>

#include "platform/textfile.h"
#include "tests/shell/e2e_session.h"

namespace {

using namespace rova_e2e;

constexpr platform::TextFormat kLfUtf8{platform::LineEnds::kLf, platform::Encoding::kUtf8, false};

// A CR LF / code page 437 file's bytes as the LF / UTF-8 file of the same text.
std::string AsLfUtf8(const std::string& cp437_crlf) {
  std::string canonical, out;
  platform::DecodeText(cp437_crlf, canonical, platform::TextReading::kPlain);
  platform::EncodeText(canonical, kLfUtf8, out);
  return out;
}

class TextFileE2e : public RovaSession {
 protected:
  // The code file rovac makes of `source` with the table, in a folder of its own.
  std::string BatchCode(const std::string& name, const std::string& source, const std::string& table) {
    return BatchCompile(name, source, table, dir / ("batch-" + name));
  }
};

TEST_P(TextFileE2e, AnLfUtf8SourceStaysSoAndCompiles) {
  const std::string table = ReadBytes(dir / "ROVA.TAB");
  // The table and the help file as a Linux editor saves them, too.
  WriteBytes(dir / "ROVA.TAB", AsLfUtf8(table));
  WriteBytes(dir / "ROVA.HLP", AsLfUtf8(ReadBytes(dir / "ROVA.HLP")));
  const std::string source = "; Grüße\nstart\nlade 1\nende\n";
  WriteBytes(dir / "KURZ.ROV", source);

  Launch({"2", "KURZ"});
  Ready();
  ASSERT_TRUE(RowHas(4, "═KURZ.ROV═")) << s.Describe();
  EXPECT_EQ(s.RowText(6), Framed("; Grüße")) << s.Describe();
  EXPECT_EQ(s.RowText(7), Framed("start"));
  EXPECT_EQ(s.RowText(9), Framed("ende"));
  EXPECT_EQ(s.RowText(10), Framed(""));  // the final line end's empty line
  EXPECT_FALSE(s.screen().Contains("Ã"));

  // The help file's umlauts and lines arrive whole.
  Press(Key::kF1);
  ASSERT_TRUE(s.screen().Contains(" Die Menüleiste oben führt zu allen Teilen:")) << s.Describe();
  Press(Key::kEsc);

  Press(Key::kEnd);
  Type(" für Köln");
  Press(Key::kDown);
  Press(Key::kDown);
  Press(Key::kEnd);
  Type(" ;ä");
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  const std::string work = "; Grüße für Köln\nstart\nlade 1 ;ä\nende\n";
  EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), work);
  EXPECT_EQ(ReadBytes(dir / "KURZ.ROV"), source);

  // The compile reads the working file as the editor showed it.
  Press("c");
  ASSERT_TRUE(RowHas(4, "Compile")) << s.Describe();
  unsigned mark = Mark();
  s.SendKey(Key::kEnter);
  ASSERT_TRUE(s.WaitForText("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", 20000))
      << s.Describe();
  Settled(mark, 20000);
  EXPECT_FALSE(s.screen().Contains("Fehler")) << s.Describe();
  ASSERT_TRUE(RowHas(4, "Compile")) << s.Describe();
  mark = Mark();
  s.Send("s");
  ASSERT_TRUE(s.WaitForText("Dateiname: KURZ.BIN")) << s.Describe();
  Settled(mark);
  ASSERT_TRUE(s.WaitFor([&] { return !s.screen().Contains("Dateiname:"); })) << s.Describe();

  // rovac makes the same code of the working file and of its CR LF / code
  // page 437 twin, with the table in either form.
  const std::string code = ReadBytes(dir / "KURZ.BIN");
  ASSERT_FALSE(code.empty());
  EXPECT_EQ(BatchCode("LF", work, AsLfUtf8(table)), code);
  EXPECT_EQ(BatchCode("CRLF", "; Gr\x81\xE1" "e f\x81r K\x94ln\r\nstart\r\nlade 1 ;\x84\r\nende\r\n", table),
            code);
  Press(Key::kEsc);

  // File Save writes the source back in its own format.
  Press("f");
  Press("s");
  ASSERT_TRUE(s.screen().Contains("Dateiname: KURZ.ROV")) << s.Describe();
  Press(Key::kEnter);
  EXPECT_EQ(ReadBytes(dir / "KURZ.ROV"), work);
  Press(Key::kEsc);
  Quit();
}

INSTANTIATE_TEST_SUITE_P(Terminals, TextFileE2e, ::testing::ValuesIn(TerminalTypes()), TermName);

}  // namespace
