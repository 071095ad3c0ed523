// The journal with the real program where more than one run meets a source:
// a second rova on a source the first has open, journals left by runs killed
// with kill -9, a journal whose file has changed since (opened in another
// letter case), Esc at the journal's question, and a text that cannot have a
// journal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "tests/shell/e2e_session.h"

namespace {

using namespace rova_e2e;

constexpr std::string_view kEditorHint = "Ende <Esc>,   Help <F1>,  ";

class JournalSessionsE2e : public RovaSession {
 protected:
  // A second rova beside the one in `s`.
  e2e::PtySession b;

  const fs::path demo = dir / "DEMO.ROV";
  const fs::path plain = dir / ".DEMO.ROV.journal";

  // The journal a run of `pid` keeps when the plain one is not its own.
  fs::path OwnJournal(pid_t pid, const std::string& source = "DEMO.ROV") const {
    return dir / ("." + source + "." + std::to_string(pid) + ".journal");
  }

  void LaunchSecond(std::vector<std::string> args) {
    e2e::LaunchOptions o;
    o.program = ROVA_PATH;
    o.args = std::move(args);
    o.cwd = dir.string();
    o.term = Term();
    o.env.push_back("ROVA_COM2=" + (dir / "no-such-port").string());
    o.env.push_back("ROVA_SKIP_BANNER=1");
    std::string error;
    ASSERT_TRUE(b.Start(o, &error)) << error;
    ASSERT_TRUE(b.WaitForTitle(1)) << b.Describe();
  }
  void TypeSecond(std::string_view ascii) {
    for (const char c : ascii) ASSERT_TRUE(b.Handle(std::string(1, c))) << b.Describe();
  }

  // The journal at `p` begins with `text` (within a few seconds); a text
  // that ends in its Ctrl+Z is the whole text.
  bool Holds(const fs::path& p, std::string_view text) {
    const auto holds = [&] {
      const std::string bytes = ReadBytes(p);
      return bytes.rfind(text, 0) == 0 && bytes.find("\x1A\r\nROVA-JOURNAL") != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!holds()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      bool pumped = false;
      for (e2e::PtySession* p : {&s, &b}) {
        if (p->pid() > 0 && !p->exited()) {
          p->Pump(20);
          pumped = true;
        }
      }
      if (!pumped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  bool EditorShows(e2e::PtySession& p, int text_row, std::string_view utf8) {
    return p.WaitFor([&] { return p.RowText(ScreenRow(text_row)).find("║" + std::string(utf8)) != std::string::npos; });
  }
  void Kill(e2e::PtySession& p) {
    p.Signal(SIGKILL);
    ASSERT_TRUE(p.WaitForExit()) << p.Describe();
    EXPECT_EQ(p.exit_signal(), SIGKILL);
  }
  // The box's rows (screen rows 9..16 are its rows 1..8).
  bool BoxRow(int row, std::string_view utf8) { return RowHas(8 + row, "║ " + std::string(utf8)); }

  static std::string LocalTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
    return buf;
  }
};

// Two rova on DEMO.ROV, both killed: nothing either typed is lost, and the
// next start offers both journals, the newest first.
TEST_P(JournalSessionsE2e, ASecondRovaOnTheSourceKeepsAJournalOfItsOwn) {
  Launch({"2", "DEMO"});
  Ready();
  ASSERT_TRUE(EditorShows(s, 1, "; DEMO.ROV")) << s.Describe();
  Type("AAA ");
  ASSERT_TRUE(Holds(plain, "AAA ; DEMO.ROV")) << ReadBytes(plain);
  const std::string a_journal = ReadBytes(plain);

  // The second run is not offered the first one's journal: it says at once
  // that the source is open in the other rova, until its first key.
  LaunchSecond({"2", "DEMO"});
  ASSERT_TRUE(EditorShows(b, 1, "; DEMO.ROV")) << b.Describe();
  EXPECT_FALSE(b.screen().Contains("Ungesicherter Text")) << b.Describe();
  EXPECT_NE(b.RowText(25).find("Quelle in anderem rova offen (PID " + std::to_string(s.pid()) + ")"),
            std::string::npos)
      << b.Describe();
  EXPECT_EQ(ReadBytes(plain), a_journal) << "neither renamed nor written";
  TypeSecond("BBB ");
  EXPECT_EQ(b.RowText(25).rfind(kEditorHint, 0), 0u) << b.Describe();
  ASSERT_TRUE(Holds(OwnJournal(b.pid()), "BBB ; DEMO.ROV")) << ReadBytes(OwnJournal(b.pid()));
  const pid_t b_pid = b.pid();

  Type("more ");
  ASSERT_TRUE(Holds(plain, "AAA more ; DEMO.ROV")) << ReadBytes(plain);
  EXPECT_TRUE(Holds(OwnJournal(b_pid), "BBB ; DEMO.ROV"));
  Kill(s);
  Kill(b);
  EXPECT_TRUE(Holds(plain, "AAA more ; DEMO.ROV"));
  EXPECT_TRUE(Holds(OwnJournal(b_pid), "BBB ; DEMO.ROV"));

  // Both runs are gone: each journal is offered, the newest first.
  Launch({"2", "DEMO"});
  StartupBox();
  ASSERT_TRUE(s.WaitForText("Ungesicherter Text (1 von 2) gefunden zu:")) << s.Describe();
  EXPECT_TRUE(BoxRow(3, "vom ")) << s.Describe();
  EXPECT_TRUE(BoxRow(4, "  .DEMO.ROV.journal ")) << s.Describe();
  Press("n");
  EXPECT_TRUE(BoxRow(7, "  .DEMO.ROV.journal.1 ")) << s.Describe();
  Press(" ");
  ASSERT_TRUE(s.WaitForText("Ungesicherter Text (2 von 2) gefunden zu:")) << s.Describe();
  EXPECT_TRUE(BoxRow(3, "vom ")) << s.Describe();
  EXPECT_TRUE(BoxRow(4, "  " + OwnJournal(b_pid).filename().string() + " ")) << s.Describe();
  Press("j");
  ASSERT_TRUE(EditorShows(s, 1, "BBB ; DEMO.ROV")) << s.Describe();
  EXPECT_TRUE(Holds(dir / ".DEMO.ROV.journal.1", "AAA more ; DEMO.ROV"));
  EXPECT_FALSE(fs::exists(plain));
  Press(Key::kEsc);
  Quit();
}

// Esc at the question is no answer: the journal is offered again at the next
// start, and what this run types goes to a journal of its own.
TEST_P(JournalSessionsE2e, EscAtTheQuestionLeavesTheJournalForTheNextStart) {
  WriteBytes(dir / "A.ROV", "lade 1");
  const fs::path journal = dir / ".A.ROV.journal";
  Launch({"2", "A"});
  Ready();
  ASSERT_TRUE(EditorShows(s, 1, "lade 1")) << s.Describe();
  Type("x");
  ASSERT_TRUE(Holds(journal, "xlade 1\x1A")) << ReadBytes(journal);
  Kill(s);

  Launch({"2", "A"});
  StartupBox();
  ASSERT_TRUE(s.WaitForText("Ungesicherter Text gefunden zu:")) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(EditorShows(s, 1, "lade 1")) << s.Describe();
  EXPECT_FALSE(s.screen().Contains("Aufbewahrt als")) << s.Describe();
  const pid_t second = s.pid();
  Type("y");
  ASSERT_TRUE(Holds(OwnJournal(second, "A.ROV"), "ylade 1\x1A")) << ReadBytes(OwnJournal(second, "A.ROV"));
  EXPECT_TRUE(Holds(journal, "xlade 1\x1A"));
  Press(Key::kEsc);
  Quit();

  Launch({"2", "A"});
  StartupBox();
  ASSERT_TRUE(s.WaitForText("Ungesicherter Text (1 von 2) gefunden zu:")) << s.Describe();
  EXPECT_TRUE(BoxRow(4, "  " + OwnJournal(second, "A.ROV").filename().string() + " ")) << s.Describe();
  Press("n");
  Press(" ");
  ASSERT_TRUE(s.WaitForText("Ungesicherter Text (2 von 2) gefunden zu:")) << s.Describe();
  EXPECT_TRUE(BoxRow(4, "  .A.ROV.journal ")) << s.Describe();
  Press("j");
  ASSERT_TRUE(EditorShows(s, 1, "xlade 1")) << s.Describe();
  Press(Key::kEsc);
  Quit();
}

// A journal whose file was changed since, by another program: the box says
// so with the file's time, also when the source is named in another letter
// case; the journal can be taken, and the Save that follows asks first.
TEST_P(JournalSessionsE2e, AJournalOlderThanItsFileSaysSo) {
  Launch({"2", "DEMO"});
  Ready();
  ASSERT_TRUE(EditorShows(s, 1, "; DEMO.ROV")) << s.Describe();
  Type("AAA ");
  ASSERT_TRUE(Holds(plain, "AAA ; DEMO.ROV")) << ReadBytes(plain);
  Kill(s);

  WriteBytes(demo, "; theirs\r\nende");
  const std::time_t changed = 1798680485;  // 2026-12-31 01:28:05 UTC
  struct utimbuf times{changed, changed};
  ASSERT_EQ(::utime(demo.c_str(), &times), 0);

  Launch({"2", "demo"});
  StartupBox();
  ASSERT_TRUE(s.WaitForText("Ungesicherter Text gefunden zu:")) << s.Describe();
  EXPECT_TRUE(BoxRow(4, "  .DEMO.ROV.journal ")) << s.Describe();
  EXPECT_TRUE(BoxRow(5, Utf8("Achtung: Datei seither ge\x84ndert, am ") + LocalTime(changed)))
      << s.Describe();
  Press("j");
  ASSERT_TRUE(EditorShows(s, 1, "AAA ; DEMO.ROV")) << s.Describe();
  Press(Key::kEsc);
  Press("f");
  Press("s");
  ASSERT_TRUE(s.screen().Contains("Dateiname: ")) << s.Describe();
  Press(Key::kEnter);
  ASSERT_TRUE(s.WaitForText(Utf8("Datei ge\x84ndert. \x9A" "berschreiben j/n ?"))) << s.Describe();
  Press("n");
  EXPECT_EQ(ReadBytes(demo), "; theirs\r\nende");
  Quit();
}

// Where neither folder can take a journal, the hint row says so once, with
// the reason, until the next key.
TEST_P(JournalSessionsE2e, ATextWithoutAJournalIsToldOnce) {
  WriteBytes(dir / "state", "a file where the state folder would be");
  Launch({"2", "nodir/X"}, "", {"XDG_STATE_HOME=" + (dir / "state").string()});
  StartupBox();
  ASSERT_TRUE(s.WaitFor([&] { return RowHas(2, "File"); })) << s.Describe();
  Press("e");
  ASSERT_TRUE(s.WaitFor([&] { return RowHas(4, "X.ROV"); })) << s.Describe();
  const std::string told =
      Utf8("Kein Journal m\x94glich: Ung\x81ltiger Dateiname. Sicher erst nach File, Save.");
  Type("q");
  ASSERT_TRUE(s.WaitFor([&] { return RowHas(25, told); })) << s.Describe();
  Type("r");
  EXPECT_EQ(s.RowText(25).rfind(kEditorHint, 0), 0u) << s.Describe();
  // The next tries, a second after the key, say nothing more.
  EXPECT_FALSE(s.WaitFor([&] { return RowHas(25, told); }, 2500)) << s.Describe();
  Press(Key::kEsc);
  Press("f");
  Press("q");
  ASSERT_TRUE(s.WaitForText("Text nicht gespeichert und nicht gesichert!")) << s.Describe();
  s.Send("y");
  ASSERT_TRUE(s.WaitForExit()) << s.Describe();
}

INSTANTIATE_TEST_SUITE_P(Terminals, JournalSessionsE2e, ::testing::ValuesIn(TerminalTypes()), TermName);

}  // namespace
