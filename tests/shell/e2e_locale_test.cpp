// rova under a locale whose character set is not UTF-8 (LANG=C, a Latin-1
// locale): the bar, the menus, the help viewer, the file picker and the
// editor are drawn with the terminal's alternate character set and the
// set's own letters, no glyph goes out in UTF-8, typed letters of the set
// are the same characters as under UTF-8, and the files keep their own form.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/cp437.h"
#include "tests/shell/e2e_session.h"
#include "tests/support/files.h"

namespace {

using namespace rova_e2e;

// Where the machine lacks the Latin-1 locale, it is made for the tests in a
// folder of their own (LOCPATH).
class Latin1Locale {
 public:
  static Latin1Locale& Get() {
    static Latin1Locale locale;
    return locale;
  }
  bool usable() const { return usable_; }
  // The variables that give rova the locale.
  std::vector<std::string> Env() const {
    std::vector<std::string> env = {"LANG=de_DE.ISO-8859-1"};
    if (!locpath_.empty()) env.push_back("LOCPATH=" + locpath_);
    return env;
  }

 private:
  Latin1Locale() {
    if (Has("de_DE.iso88591")) {
      usable_ = true;
      return;
    }
    locpath_ = dir_.path().string();
    const std::string make =
        "localedef -i de_DE -f ISO-8859-1 '" + locpath_ + "/de_DE.ISO-8859-1' >/dev/null 2>&1";
    usable_ = std::system(make.c_str()) == 0 && fs::exists(dir_.path() / "de_DE.ISO-8859-1");
  }
  static bool Has(const std::string& name) {
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen("locale -a 2>/dev/null", "r"), pclose);
    if (!p) return false;
    char line[256];
    while (std::fgets(line, sizeof line, p.get()) != nullptr)
      if (std::string(line) == name + "\n") return true;
    return false;
  }
  test_support::TempDir dir_{"rova_locale"};
  std::string locpath_;
  bool usable_ = false;
};

// What a locale shows: its set, and the texts the tests look for as the
// terminal shows them there.
struct LocaleCase {
  const char* name;
  bool latin1;  // else LANG=C
  const char* term;
  // A line of the help topic, the source's first line, the source in the picker.
  const char* help_line;
  const char* source_line;
  const char* picked_name;
};

const LocaleCase kLocales[] = {
    {"C_xterm", false, "xterm-256color",
     " Die Men?leiste oben f?hrt zu allen Teilen:", "; Gr??e: ???", "GR?SSE  .ROV"},
    {"C_tmux", false, "tmux-256color",
     " Die Men?leiste oben f?hrt zu allen Teilen:", "; Gr??e: ???", "GR?SSE  .ROV"},
    {"Latin1_xterm", true, "xterm-256color",
     " Die Menüleiste oben führt zu allen Teilen:", "; Größe: äöü", "GRÖSSE  .ROV"},
    {"Latin1_tmux", true, "tmux-256color",
     " Die Menüleiste oben führt zu allen Teilen:", "; Größe: äöü", "GRÖSSE  .ROV"},
};

std::string Repeated(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

class LocaleE2e : public RovaSession {
 protected:
  const LocaleCase& Locale() const { return kLocales[std::stoi(GetParam())]; }
  std::string Term() const override { return Locale().term; }
  std::string Charset() const override { return Locale().latin1 ? "ISO-8859-1" : "ANSI_X3.4-1968"; }

  void SetUp() override {
    RovaSession::SetUp();
    if (Locale().latin1 && !Latin1Locale::Get().usable())
      GTEST_SKIP() << "no de_DE.ISO-8859-1 locale, and localedef cannot make one";
  }
  void Start(std::vector<std::string> args) {
    std::vector<std::string> env =
        Locale().latin1 ? Latin1Locale::Get().Env() : std::vector<std::string>{"LANG=C"};
    Launch(std::move(args), "", env);
  }

  // The first place where rova wrote a glyph of the code page in UTF-8, or,
  // in ASCII, any byte above 0x7F; empty where there is none. Every UTF-8
  // form of a line or box character holds a byte of 0x80-0x9F, which no
  // Latin-1 text does.
  std::string Utf8Written() const {
    const std::string& out = s.output();
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto b = static_cast<unsigned char>(out[i]);
      if (b >= 0x80 && (!Locale().latin1 || b < 0xA0))
        return "byte " + std::to_string(b) + " at " + std::to_string(i);
    }
    for (int c = 1; c < 256; ++c) {
      std::string utf8;
      platform::AppendUtf8(utf8, platform::kCp437Glyphs[static_cast<std::size_t>(c)]);
      if (utf8.size() > 1 && out.find(utf8) != std::string::npos)
        return "the glyph of " + std::to_string(c);
    }
    return "";
  }
};

// The bar and the File menu framed in single lines through the alternate
// character set, the help topic with its umlauts as the set has them, the
// picker with a name of umlauts, the editor with the source's text; a
// letter typed in the set goes into the text as under UTF-8 (and under
// LANG=C, where no byte above 0x7F is a character, types nothing), and the
// working file keeps the code page of its source.
TEST_P(LocaleE2e, ScreensInTheSetAndTypedLettersAsUnderUtf8) {
  WriteBytes(dir / "GRÖSSE.ROV",
             "; Gr\x94\xE1"
             "e: \x84\x94\x81\r\nende\r\n");
  Start({});
  Ready();
  EXPECT_EQ(s.RowText(1), "┌" + Repeated("─", 78) + "┐") << s.Describe();
  EXPECT_EQ(s.RowText(2).rfind("│   File    ", 0), 0u) << s.Describe();
  EXPECT_EQ(s.Cell(80, 2).text, "│");

  Press(Key::kEnter);  // File
  EXPECT_EQ(s.RowText(3).rfind("┌───────────┐", 0), 0u) << s.Describe();
  EXPECT_EQ(s.RowText(4).rfind("│Load       │", 0), 0u) << s.Describe();
  EXPECT_EQ(s.RowText(9).rfind("└───────────┘", 0), 0u) << s.Describe();

  Press("h");  // the help viewer
  ASSERT_TRUE(s.WaitForText(Locale().help_line)) << s.Describe();
  EXPECT_NE(s.RowText(4).find("│ ROVA - der Makrocompiler, Version 1.1"), std::string::npos)
      << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(WaitGone(Locale().help_line)) << s.Describe();

  Press("l");  // Load: the picker, with "../", DEMO.ROV and the name of umlauts
  ASSERT_TRUE(s.WaitForText(Locale().picked_name)) << s.Describe();
  EXPECT_TRUE(s.screen().Contains("DEMO    .ROV")) << s.Describe();
  Press(Key::kRight);
  Press(Key::kRight);
  Press(Key::kEnter);
  ASSERT_TRUE(WaitRowHas(ScreenRow(1), Locale().source_line)) << s.Describe();
  EXPECT_EQ(s.Cell(1, ScreenRow(1)).text, "│");

  // ü typed in the set: the same character as under UTF-8, or nothing.
  Press(Key::kHome);
  if (Locale().latin1)
    Press("\xFC");
  else
    s.Send("\xFC");  // no key: nothing is handled
  Press("x");
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  const std::string typed = Locale().latin1 ? "\x81x" : "x";
  EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), typed +
                                             "; Gr\x94\xE1"
                                             "e: \x84\x94\x81\r\nende\r\n");
  Quit();
  EXPECT_EQ(Utf8Written(), "");
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleE2e, ::testing::Values("0", "1", "2", "3"),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           return std::string(kLocales[std::stoi(i.param)].name);
                         });

}  // namespace
