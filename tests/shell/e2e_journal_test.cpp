// The journal of the editor text with the real program: typed text survives
// kill -9 and Quit, the next start offers it back, taken or declined; a clean
// path (Save, then Quit) leaves no journal and no question.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/shell/e2e_session.h"

namespace {

using namespace rova_e2e;

class JournalE2e : public RovaSession {
 protected:
  const fs::path source = dir / "A.ROV";
  const fs::path journal = dir / ".A.ROV.journal";

  // Starts rova on A.ROV and passes the start-up's port box.
  void Start() {
    Launch({"2", "A"});
    Ready();
  }
  bool JournalHolds(std::string_view text) {
    return s.WaitFor([&] { return ReadBytes(journal).rfind(std::string(text) + "\x1A\r\nROVA-JOURNAL", 0) == 0; },
                     5000);
  }
  bool EditorShows(int text_row, std::string_view utf8) {
    return WaitRowHas(ScreenRow(text_row), "║" + std::string(utf8));
  }
  // File > Quit: whether the box above the exit question said the text is
  // not saved, then y.
  bool QuitNoting() {
    Press("f");
    EXPECT_TRUE(RowHas(8, "Quit")) << s.Describe();
    Press("q");
    EXPECT_TRUE(s.screen().Contains(" Exit to DOS  y/n ? ")) << s.Describe();
    // The exit question stands where it always does.
    EXPECT_EQ(s.RowText(20).find(Utf8("\xC9" + std::string(26, '\xCD') + "\xBB")), 14u) << s.Describe();
    EXPECT_EQ(s.RowText(21).find(Utf8("\xBA Exit to DOS  y/n ?       \xBA")), 14u) << s.Describe();
    EXPECT_EQ(s.RowText(22).find(Utf8("\xC8" + std::string(26, '\xCD') + "\xBC")), 14u) << s.Describe();
    const bool noted = s.screen().Contains("Der Text ist nicht gespeichert.");
    if (noted) {
      EXPECT_TRUE(RowHas(17, Utf8("Beim n\x84" "chsten \x99" "ffnen wird er wieder angeboten:")))
          << s.Describe();
      EXPECT_TRUE(RowHas(18, "║ A.ROV ")) << s.Describe();
    }
    s.Send("y");
    EXPECT_TRUE(s.WaitForExit()) << s.Describe();
    EXPECT_EQ(s.exit_code(), 0);
    return noted;
  }
};

TEST_P(JournalE2e, KilledAfterTypingTheNextStartOffersTheText) {
  WriteBytes(source, "lade 1\r\nende");
  Start();
  ASSERT_TRUE(EditorShows(1, "lade 1")) << s.Describe();
  Type("xyz");
  ASSERT_TRUE(JournalHolds("xyzlade 1\r\nende")) << ReadBytes(journal);
  s.Signal(SIGKILL);
  ASSERT_TRUE(s.WaitForExit()) << s.Describe();
  EXPECT_EQ(s.exit_signal(), SIGKILL);
  EXPECT_EQ(ReadBytes(source), "lade 1\r\nende");

  // The next start names the source, the time and the journal, and asks.
  Start();
  ASSERT_TRUE(s.WaitForText("Ungesicherter Text gefunden zu:")) << s.Describe();
  EXPECT_TRUE(RowHas(10, "║   A.ROV ")) << s.Describe();
  EXPECT_TRUE(RowHas(11, "vom ")) << s.Describe();
  EXPECT_TRUE(RowHas(12, "║   .A.ROV.journal ")) << s.Describe();
  EXPECT_TRUE(RowHas(14, Utf8("In den Editor \x81" "bernehmen j/n ?"))) << s.Describe();
  Press("j");
  ASSERT_TRUE(EditorShows(1, "xyzlade 1")) << s.Describe();
  EXPECT_TRUE(EditorShows(2, "ende")) << s.Describe();
  EXPECT_EQ(ReadBytes(source), "lade 1\r\nende") << "the source waits for a Save";
  Press(Key::kEsc);
  EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), "xyzlade 1\r\nende");
  EXPECT_TRUE(QuitNoting());

  // Quit after editing: the text is offered again; declined, it is kept
  // beside under a new name, and the editor has the source's text.
  Start();
  ASSERT_TRUE(s.WaitForText("Ungesicherter Text gefunden zu:")) << s.Describe();
  Press("n");
  EXPECT_TRUE(s.screen().Contains(Utf8("Nicht \x81" "bernommen. Aufbewahrt als:"))) << s.Describe();
  EXPECT_TRUE(RowHas(15, "║   .A.ROV.journal.1 ")) << s.Describe();
  Press(" ");
  ASSERT_TRUE(EditorShows(1, "lade 1")) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / ".A.ROV.journal.1").rfind("xyzlade 1\r\nende\x1A", 0), 0u);
  EXPECT_FALSE(fs::exists(journal));
  Press(Key::kEsc);
  EXPECT_FALSE(QuitNoting()) << "the text is its source's";

  // The kept journal is not offered again.
  Start();
  ASSERT_TRUE(EditorShows(1, "lade 1")) << s.Describe();
  EXPECT_FALSE(s.screen().Contains("Ungesicherter Text"));
  Press(Key::kEsc);
  EXPECT_FALSE(QuitNoting());
}

TEST_P(JournalE2e, ACleanQuitAfterSaveLeavesNoJournalAndNoQuestion) {
  WriteBytes(source, "lade 1");
  Start();
  ASSERT_TRUE(EditorShows(1, "lade 1")) << s.Describe();
  Type("q");
  ASSERT_TRUE(JournalHolds("qlade 1")) << ReadBytes(journal);
  Press(Key::kEsc);
  Press("f");
  Press("s");
  ASSERT_TRUE(s.screen().Contains("Dateiname: ")) << s.Describe();
  Press(Key::kEnter);
  EXPECT_EQ(ReadBytes(source), "qlade 1");
  EXPECT_FALSE(fs::exists(journal));
  Press(Key::kEsc);
  EXPECT_FALSE(QuitNoting());

  Start();
  ASSERT_TRUE(EditorShows(1, "qlade 1")) << s.Describe();
  EXPECT_FALSE(s.screen().Contains("Ungesicherter Text"));
  Press(Key::kEsc);
  EXPECT_FALSE(QuitNoting());
  for (const auto& e : fs::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

INSTANTIATE_TEST_SUITE_P(Terminals, JournalE2e, ::testing::ValuesIn(TerminalTypes()), TermName);

}  // namespace
