// rova told to end (a hang-up, SIGTERM) in every state that waits for a key
// or for time: it ends at once, gives the terminal back and keeps the text.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <string>
#include <vector>

#include "tests/shell/e2e_session.h"

namespace {

using namespace rova_e2e;

constexpr char kSource[] = "lade 1\r\nende";
// What the editor cases have typed into the text before they go on.
constexpr char kEdited[] = "xlade 1\r\nende";

// What the working file holds after the end.
enum class Work { kNone, kEdited, kAny };

class EndE2e;
struct EndCase {
  const char* name;
  // Brings rova into the state; the signal follows.
  void (*reach)(EndE2e&);
  Work work;
  bool board = false;  // with the simulated board on COM2
  // A file of the folder that the end leaves as it was (by its name).
  const char* stays = nullptr;
};

// Parameter: "<case>/<signal>"; the signal names the terminal type too, so
// that both types are covered without doubling the table.
class EndE2e : public RovaSession {
 public:
  using RovaSession::dir;
  using RovaSession::Press;
  using RovaSession::Ready;
  using RovaSession::s;
  using RovaSession::StartSim;
  using RovaSession::StartupBox;
  using RovaSession::Type;

  std::string Term() const override {
    return Signal() == SIGHUP ? "tmux-256color" : "xterm-256color";
  }
  int Signal() const { return GetParam().ends_with("/HUP") ? SIGHUP : SIGTERM; }

  void Start(std::vector<std::string> args, std::vector<std::string> env = {}) {
    WriteBytes(dir / "KURZ.ROV", kSource);
    Launch(std::move(args), sim ? sim->address() : "", std::move(env));
  }
  // The bar alone, nothing loaded.
  void AtBar() {
    Start({});
    Ready();
    ASSERT_TRUE(BarAlone()) << s.Describe();
  }
  // The editor open on KURZ.ROV with one character typed.
  void InEditor() {
    Start({"2", "KURZ"});
    Ready();
    ASSERT_TRUE(RowHas(4, "KURZ.ROV")) << s.Describe();
    Press("x");
  }
  void Expect(std::string_view utf8) { ASSERT_TRUE(s.WaitForText(utf8)) << s.Describe(); }
};

// The line state the board saw last (DTR bit 0, RTS bit 1), -1 when it saw
// none.
long LastLineState(const std::vector<LogEvent>& log) {
  long state = -1;
  for (const LogEvent& e : log)
    if (e.event == "lines") state = e.Number("state");
  return state;
}

const EndCase kCases[] = {
    {"bar", [](EndE2e& t) { t.AtBar(); }, Work::kNone},
    {"file_menu", [](EndE2e& t) { t.AtBar(); t.Press("f"); t.Expect("Quit"); }, Work::kNone},
    {"compile_menu", [](EndE2e& t) { t.AtBar(); t.Press("c"); t.Expect("Compile "); }, Work::kNone},
    {"hexedit_menu", [](EndE2e& t) { t.AtBar(); t.Press("h"); t.Expect("Reset"); }, Work::kNone},
    {"editor", [](EndE2e& t) { t.InEditor(); }, Work::kEdited},
    {"search_prompt",
     [](EndE2e& t) {
       t.InEditor();
       t.Press(kCtrlQ);
       t.Press("f");
       t.Expect("Suchen: ");
       t.Type("la");
     },
     Work::kEdited},
    {"replace_prompt",
     [](EndE2e& t) {
       t.InEditor();
       t.Press(kCtrlQ);
       t.Press("a");
       t.Type("lade");
       t.Press(Key::kEnter);
       t.Expect("Ersetzen durch: ");
       t.Type("ho");
     },
     Work::kEdited},
    {"options_prompt",
     [](EndE2e& t) {
       t.InEditor();
       t.Press(kCtrlQ);
       t.Press("a");
       t.Type("lade");
       t.Press(Key::kEnter);
       t.Type("hole");
       t.Press(Key::kEnter);
       t.Expect("Options: ");
       t.Type("n");
     },
     Work::kEdited},
    {"replace_question",
     [](EndE2e& t) {
       t.InEditor();
       t.Press(kCtrlQ);
       t.Press("a");
       t.Type("lade");
       t.Press(Key::kEnter);
       t.Type("hole");
       t.Press(Key::kEnter);
       t.Press(Key::kEnter);
       t.Expect("Ersetzen (J/N)? ");
     },
     Work::kEdited},
    {"not_found",
     [](EndE2e& t) {
       t.InEditor();
       t.Press(kCtrlQ);
       t.Press("f");
       t.Type("zzz");
       t.Press(Key::kEnter);
       t.Press(Key::kEnter);
       t.Expect("Suchbegriff nicht gefunden");
     },
     Work::kEdited},
    {"block_marking",
     [](EndE2e& t) {
       t.InEditor();
       t.Press(kCtrlK);
       t.Press("c");
       t.Expect("Blockanfang");
     },
     Work::kEdited},
    {"block_read_name",
     [](EndE2e& t) {
       t.InEditor();
       t.Press(kCtrlK);
       t.Press("r");
       t.Expect("Datei zum Lesen: ");
       t.Type("KU");
     },
     Work::kEdited},
    {"block_write_name",
     [](EndE2e& t) {
       t.InEditor();
       t.Press(kCtrlK);
       t.Press("w");
       t.Press(Key::kEnter);
       t.Press(Key::kRight);
       t.Press(Key::kEnter);
       t.Expect("Datei zum Schreiben: ");
       t.Type("BL");
     },
     Work::kEdited},
    {"editor_help", [](EndE2e& t) { t.InEditor(); t.Press(Key::kF1); }, Work::kEdited},
    {"hex_editor",
     [](EndE2e& t) {
       t.AtBar();
       t.Press("h");
       t.Press("e");
       t.Expect("Programm-Code");
     },
     Work::kNone},
    {"file_picker",
     [](EndE2e& t) {
       t.AtBar();
       t.Press("f");
       t.Press("l");
       t.Expect("KURZ    .ROV");
     },
     Work::kNone},
    {"help", [](EndE2e& t) { t.AtBar(); t.Press("f"); t.Press("h"); }, Work::kNone},
    {"exit_question",
     [](EndE2e& t) {
       t.AtBar();
       t.Press("f");
       t.Press("q");
       t.Expect("Exit to DOS");
     },
     Work::kNone},
    // The compile shows its code for two seconds, and a key holds it there.
    {"compile_listing",
     [](EndE2e& t) {
       t.Start({"2", "KURZ"});
       t.Ready();
       t.Press(Key::kEsc);
       t.Press("c");
       t.s.Send("c");
       t.Expect("Stop/continue <Space>");
       t.Expect("0000");
     },
     Work::kAny},
    {"compile_paused",
     [](EndE2e& t) {
       t.Start({"2", "KURZ"});
       t.Ready();
       t.Press(Key::kEsc);
       t.Press("c");
       t.s.Send("c");
       t.Expect("0000");
       t.Press(" ");
       t.Expect("Stop/continue <Space>");
     },
     Work::kAny},
    {"transfer",
     [](EndE2e& t) {
       ASSERT_NO_FATAL_FAILURE(t.StartSim());
       WriteBytes(t.dir / "BIG.BIN", std::string(2048, '\x5A'));
       t.AtBar();
       t.Press("h");
       t.Press("l");
       t.Expect("BIG     .BIN");
       t.Press(Key::kRight);
       t.Press(Key::kEnter);
       t.Expect("geladen");
       t.s.Send("r");  // closes the box and runs the code
       t.Expect("5A 5A 5A 5A 5A");
     },
     Work::kNone, true},
    {"terminal",
     [](EndE2e& t) {
       ASSERT_NO_FATAL_FAILURE(t.StartSim());
       t.AtBar();
       t.Press("t");
       t.Expect("Bytes eingeben");
       t.Type("12");
     },
     Work::kNone, true},
    {"banner",
     [](EndE2e& t) {
       t.Start({"2", "KURZ"}, {"ROVA_SKIP_BANNER=0"});
       t.Expect("Der Makrocompiler ROVA");
     },
     Work::kNone},
    {"startup_box",
     [](EndE2e& t) {
       fs::remove(t.dir / "ROVA.TAB");
       t.Start({"2", "KURZ"});
       t.StartupBox();
       t.Expect("Beim Start:");
     },
     Work::kAny},
    // The journal of an earlier run that was not saved is offered: an end
    // there is no answer, and the journal waits for the next start.
    {"journal_offer",
     [](EndE2e& t) {
       WriteBytes(t.dir / ".KURZ.ROV.journal",
                  std::string(kEdited) + "\x1A\r\nROVA-JOURNAL 1\r\nsource=" +
                      (t.dir / "KURZ.ROV").string() +
                      "\r\ntime=0\r\nformat=crlf\r\nbase=1,12,0\r\nend\r\n");
       t.Start({"2", "KURZ"});
       t.StartupBox();
       t.Expect("übernehmen j/n ?");
     },
     Work::kAny, false, ".KURZ.ROV.journal"},
    {"window_too_small",
     [](EndE2e& t) {
       t.AtBar();
       t.s.Resize(60, 20);
       t.Expect("Fenster zu klein");
     },
     Work::kNone},
    {"window_too_small_editor",
     [](EndE2e& t) {
       t.InEditor();
       t.s.Resize(60, 20);
       t.Expect("Fenster zu klein");
     },
     Work::kEdited},
};

const EndCase& CaseOf(const std::string& param) {
  const std::string name = param.substr(0, param.find('/'));
  for (const EndCase& c : kCases)
    if (name == c.name) return c;
  ADD_FAILURE() << "no case " << name;
  return kCases[0];
}

TEST_P(EndE2e, EndsAtOnceAndGivesTheTerminalBack) {
  const EndCase& c = CaseOf(GetParam());
  const int sig = Signal();
  ASSERT_NO_FATAL_FAILURE(c.reach(*this));
  ASSERT_FALSE(s.exited()) << s.Describe();
  Drain();
  s.Signal(sig);
  ASSERT_TRUE(s.WaitForExit(1000)) << "still running a second after the signal\n" << s.Describe();
  EXPECT_EQ(s.exit_signal(), sig) << s.Describe();
  EXPECT_FALSE(s.screen().alt_screen()) << "the terminal is given back";
  EXPECT_EQ(s.screen().mouse_mode(), e2e::VtScreen::MouseMode::kNone) << "mouse tracking off";
  EXPECT_FALSE(s.screen().bracketed_paste()) << "bracketed paste off";
  EXPECT_TRUE(s.screen().cursor_visible());
  const termios t = s.Modes();
  EXPECT_TRUE(t.c_lflag & ECHO);
  EXPECT_TRUE(t.c_lflag & ICANON);
  EXPECT_FALSE(s.screen().Contains("Exit to DOS")) << "no exit question";
  switch (c.work) {
    case Work::kNone: EXPECT_FALSE(fs::exists(dir / "WORK.ROV")); break;
    case Work::kEdited: EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), kEdited); break;
    case Work::kAny: break;
  }
  EXPECT_EQ(ReadBytes(dir / "KURZ.ROV"), kSource) << "the source is not written";
  if (c.stays != nullptr) {
    EXPECT_TRUE(fs::exists(dir / c.stays)) << c.stays;
  }
  if (c.board) {
    ASSERT_TRUE(WaitForEvent("disconnect", 1, 10000)) << SimLogText();
    // The terminal case may not have touched the line at all.
    EXPECT_LE(LastLineState(SimLog()), 0) << "the line is left idle\n" << SimLogText();
  }
}

std::vector<std::string> Params() {
  std::vector<std::string> v;
  for (const EndCase& c : kCases)
    for (const char* sig : {"HUP", "TERM"}) v.push_back(std::string(c.name) + "/" + sig);
  return v;
}

INSTANTIATE_TEST_SUITE_P(States, EndE2e, ::testing::ValuesIn(Params()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           for (char& ch : n)
                             if (ch == '/') ch = '_';
                           return n;
                         });

}  // namespace
