#include "shell/mainloop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "shell/journal.h"
#include "shell_fixture.h"
#include "tests/support/print.h"

using shell_test::ShellFixture;
using ui::MenuExit;
using ui::MenuSelection;
namespace scan = platform::scan;

namespace {

constexpr MenuSelection Sel(int item, MenuExit exit) {
  return {static_cast<std::uint8_t>(item), exit};
}
constexpr MenuSelection Chosen(int item) { return Sel(item, MenuExit::kChosen); }
constexpr MenuSelection LeftExit(int item) { return Sel(item, MenuExit::kLeft); }
constexpr MenuSelection RightExit(int item) { return Sel(item, MenuExit::kRight); }
constexpr MenuSelection HelpRequest(int item) { return Sel(item, MenuExit::kHelp); }
constexpr MenuSelection kEscaped = {0, MenuExit::kEscape};

// Records which commands ran; a compile ends with the error code it is given.
struct Recorder : shell::Commands {
  explicit Recorder(shell::App& a) : app(a) {}
  shell::App& app;
  std::vector<std::string> log;
  std::int16_t compile_error = 0;
  std::function<void()> on_command;

  void Note(const char* what) {
    log.push_back(what);
    if (on_command) on_command();
  }
  void LoadSource() override { Note("load"); }
  void NewSource() override { Note("new"); }
  void SaveSource() override { Note("save"); }
  void Help() override { Note("help"); }
  void EditSource() override { Note("edit"); }
  void Compile() override {
    Note("compile");
    app.compiler.ErrorCode = compile_error;
    if (compile_error == 0) app.state.NeedsCompile = false;
  }
  void SaveCodeAsBin() override { Note("savebin"); }
  bool transfer_ok = true;
  bool RunTransfer() override {
    Note("transfer");
    return transfer_ok;
  }
  void ResetTarget() override { Note("reset"); }
  void Terminal() override { Note("terminal"); }
  void HexEdit() override { Note("hexedit"); }
  void LoadCodeFile() override { Note("loadbin"); }
  void SaveCodeFile() override { Note("savecode"); }
};

using Log = std::vector<std::string>;

struct MainLoopTest : ShellFixture {
  Recorder rec{*app};
  void SetUp() override {
    ShellFixture::SetUp();
    Start();
    app->commands = &rec;
  }
  shell::MainLoopState& loop() { return app->loop; }
  void Pass() { shell::MainLoopPass(*app); }
  // 0xE0 + n stands for the extended key n + 70.
  void Queue(const std::vector<std::uint8_t>& codes) {
    for (std::uint8_t k : codes) {
      if (k >= 0xE0)
        keys.Extended(static_cast<std::uint8_t>(k - 0xE0 + 70));
      else
        keys.Key(k);
    }
  }
};

// --- The bar -----------------------------------------------------------------

struct BarCase {
  const char* name;
  std::vector<std::uint8_t> keys;  // 0xE0 + scan stands for an extended key
  Log log;
  MenuSelection bar_after;
};

void PrintTo(const BarCase& c, std::ostream* os) { test_support::PrintName(c, os); }

class BarDispatch : public MainLoopTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(BarDispatch, RunsTheChosenItem) {
  const BarCase& c = GetParam();
  Queue(c.keys);
  Pass();
  EXPECT_EQ(rec.log, c.log);
  EXPECT_EQ(loop().BarSelection, c.bar_after);
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_FALSE(keys.exhausted());
}

// Extended keys: 0xE0 + (scan - 70): Up 72 -> 0xE2, Right 77 -> 0xE7, Down 80 -> 0xEA.
INSTANTIATE_TEST_SUITE_P(
    Keys, BarDispatch,
    ::testing::Values(
        BarCase{"EnterOnEdit", {4, 13}, {"edit"}, Chosen(2)},
        BarCase{"DownRunsLikeEnter", {0xE7, 0xEA}, {"edit"}, Chosen(2)},
        BarCase{"UpDoesNothing", {0xE7, 0xE2}, {}, LeftExit(2)},
        BarCase{"HelpKeyDoesNothing", {'?'}, {}, HelpRequest(1)},
        BarCase{"LetterRRunsRun", {'r'}, {"transfer"}, Chosen(4)},
        BarCase{"LetterTRunsTerminal", {'T'}, {"transfer", "terminal"}, Chosen(5)},
        BarCase{"LetterEOpensTheEditor", {'e'}, {"edit"}, Chosen(2)},
        BarCase{"UnknownLetterThenEsc", {'x', 27, 'e'}, {"edit"}, Chosen(2)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainLoopTest, DrawOnlyPassRunsTheHighlightedItemWithoutAKey) {
  loop().BarSelection = Chosen(2);
  loop().OpenAtOnce = true;
  Pass();
  EXPECT_EQ(rec.log, Log{"edit"});
  EXPECT_EQ(keys.reads(), 0u);
  EXPECT_FALSE(loop().OpenAtOnce);
  EXPECT_TRUE(app->state.NeedsCompile);
  EXPECT_EQ(AttrAt(16, 2), 0x78) << "Edit highlighted";
}

// --- The File menu -------------------------------------------------------------

TEST_F(MainLoopTest, FileMenuWindowAndItems) {
  std::vector<std::string> rows;
  keys.before_read = [&] {
    if (keys.reads() == 1)
      for (int r = 3; r <= 9; ++r) rows.push_back(Row(r, 1, 13));
  };
  keys.Key(13).Key(27);
  Pass();
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0], "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(rows[1], "\xBALoad       \xBA");
  EXPECT_EQ(rows[2], "\xBANew        \xBA");
  EXPECT_EQ(rows[3], "\xBASave       \xBA");
  EXPECT_EQ(rows[4], "\xBAHelp       \xBA");
  EXPECT_EQ(rows[5], "\xBAQuit       \xBA");
  EXPECT_EQ(rows[6], "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC");
  EXPECT_EQ(app->ui.windows.count, 1) << "closed again";
  EXPECT_EQ(Row(3), "\xC8" + std::string(78, '\xCD') + "\xBC") << "the bar's frame is back";
  EXPECT_EQ(Row(4, 1, 13), std::string(13, ' '));
}

struct FileCase {
  const char* name;
  std::vector<std::uint8_t> keys;  // after Enter on File; 0xE0 + n: extended n + 70
  Log log;
  MenuSelection bar_after;
  bool open_at_once;
  MenuSelection file_after;
};

void PrintTo(const FileCase& c, std::ostream* os) { test_support::PrintName(c, os); }

class FileMenu : public MainLoopTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileMenu, ExitsAndDispatch) {
  const FileCase& c = GetParam();
  keys.Key(13);
  Queue(c.keys);
  Pass();
  EXPECT_EQ(rec.log, c.log);
  EXPECT_EQ(loop().BarSelection, c.bar_after);
  EXPECT_EQ(loop().OpenAtOnce, c.open_at_once);
  EXPECT_EQ(loop().FileSelection, c.file_after);
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_FALSE(keys.exhausted());
  EXPECT_EQ(app->ui.windows.count, 1);
}

// Left 75 -> 0xE5, Right 77 -> 0xE7, Down 80 -> 0xEA, F5 63 -> below 0xE0: not used.
INSTANTIATE_TEST_SUITE_P(
    Keys, FileMenu,
    ::testing::Values(
        FileCase{"LoadOpensTheEditor", {'l'}, {"load"}, Chosen(2), true, RightExit(1)},
        FileCase{"NewOpensTheEditor", {'n'}, {"new"}, Chosen(2), true, RightExit(1)},
        FileCase{"SaveStaysInTheMenu", {'s', 27}, {"save"}, Chosen(1), false, kEscaped},
        FileCase{"HelpStaysInTheMenu", {'h', 27}, {"help"}, Chosen(1), false, kEscaped},
        FileCase{"RightOnLoadOpensTheEditor", {0xE7}, {}, Chosen(2), true, RightExit(1)},
        FileCase{"RightOnSaveOnlyMoves", {0xEA, 0xEA, 0xE7}, {}, Chosen(2), false, RightExit(3)},
        FileCase{"LeftLeavesTheBar", {0xE5}, {}, Chosen(1), false, LeftExit(1)},
        FileCase{"HelpKeyClosesIt", {0xEA, '?'}, {}, Chosen(1), false, HelpRequest(2)},
        FileCase{"EscKeepsFile", {27}, {}, Chosen(1), false, kEscaped},
        FileCase{"QuitAnsweredNo", {'q', 'n', 27}, {}, Chosen(1), false, kEscaped},
        FileCase{"QuitAnsweredWithEnter", {'q', 13, 27}, {}, Chosen(1), false, kEscaped},
        FileCase{"QuitAnsweredWithEsc", {'q', 27, 27}, {}, Chosen(1), false, kEscaped},
        FileCase{"QuitAnsweredWithAnArrow", {'q', 0xE2, 27}, {}, Chosen(1), false, kEscaped}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainLoopTest, LoadThenTheNextPassOpensTheEditor) {
  keys.Key(13).Type("l");
  Pass();
  Pass();
  EXPECT_EQ(rec.log, (Log{"load", "edit"}));
  EXPECT_EQ(keys.reads(), 2u);
  EXPECT_TRUE(app->state.NeedsCompile);
}

TEST_F(MainLoopTest, FileMenuReopensOnItsLastItem) {
  keys.Key(13).Extended(scan::kDown).Extended(scan::kDown).Extended(scan::kLeft);
  Pass();
  EXPECT_TRUE(rec.log.empty());
  keys.Key(13).Key(13).Key(27);  // Enter on the bar, Enter on the remembered item
  Pass();
  EXPECT_EQ(rec.log, Log{"save"});
}

class ExitAnswer : public MainLoopTest, public ::testing::WithParamInterface<char> {};

TEST_P(ExitAnswer, YesEndsTheEnvironment) {
  std::vector<std::string> rows;
  keys.Key(13).Type("q");
  keys.before_read = [&] {
    if (keys.reads() == 2) {
      for (int r = 20; r <= 22; ++r) rows.push_back(Row(r, 15, 42));
      EXPECT_EQ(screen().at(16, 21).attr, 0x07);
      EXPECT_EQ(screen().at(15, 20).attr, 0x0F);
    }
  };
  keys.Key(static_cast<std::uint8_t>(GetParam()));
  Pass();
  EXPECT_TRUE(loop().QuitRequested);
  EXPECT_EQ(keys.pending(), 0u);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "\xC9" + std::string(26, '\xCD') + "\xBB");
  EXPECT_EQ(rows[1], "\xBA Exit to DOS  y/n ? " + std::string(6, ' ') + "\xBA");
  EXPECT_EQ(rows[2], "\xC8" + std::string(26, '\xCD') + "\xBC");
  EXPECT_EQ(app->ui.windows.count, 1);
  EXPECT_TRUE(rec.log.empty()) << "nothing saved on the way out";
}

INSTANTIATE_TEST_SUITE_P(Keys, ExitAnswer, ::testing::Values('y', 'Y'));

// With a text that is not saved, a box above the exit question names its
// source; the question itself stands as always.
TEST_F(MainLoopTest, AnUnsavedTextIsNamedAboveTheExitQuestion) {
  struct Case {
    const char* what;
    bool edited;
    bool kept = true;  // false: no folder takes the journal
  } cases[] = {{"edited", true}, {"as loaded", false}, {"edited, not kept", true, false}};
  const char* state_home = std::getenv("XDG_STATE_HOME");
  const std::string old_state = state_home != nullptr ? state_home : "";
  WriteFile("state", "not a folder");
  ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app->state.SourceName = c.kept ? "PROG.ROV" : "nodir/PROG.ROV";
    editor::FreeLines(app->text);
    shell::JournalNewText(app->files);
    if (c.edited) {
      editor::LineNode* last = nullptr;
      editor::InsertNodeAfter(app->heap, last, platform::NewHeapString(app->heap, "lade 1"));
      app->text.first = last;
      shell::JournalUpdate(app->files);
      ASSERT_EQ(app->files.journal.write_failed, !c.kept);
    }
    std::vector<std::string> rows;
    keys.Key(13).Type("q");
    keys.before_read = [&] {
      if (keys.pending() == 2)  // the answer's read
        for (int r = 14; r <= 23; ++r) rows.push_back(Row(r, 14, 67));
    };
    keys.Key('n').Key(27);
    Pass();
    keys.before_read = nullptr;
    ASSERT_EQ(rows.size(), 10u);
    const std::string blank(54, ' ');
    EXPECT_EQ(rows[0], blank);
    if (c.edited && !c.kept) {
      EXPECT_EQ(rows[2], " \xBA Text nicht gespeichert und nicht gesichert!" + std::string(6, ' ') + "\xBA ");
      EXPECT_EQ(rows[3], " \xBA Mit File, Save in die Quelle schreiben:" + std::string(10, ' ') + "\xBA ");
      EXPECT_EQ(rows[4], " \xBA nodir/PROG.ROV" + std::string(35, ' ') + "\xBA ");
    } else if (c.edited) {
      EXPECT_EQ(rows[1], " \xC9" + std::string(50, '\xCD') + "\xBB ");
      EXPECT_EQ(rows[2], " \xBA Der Text ist nicht gespeichert." + std::string(18, ' ') + "\xBA ");
      EXPECT_EQ(rows[3], " \xBA Beim n\x84" "chsten \x99" "ffnen wird er wieder angeboten:   \xBA ");
      EXPECT_EQ(rows[4], " \xBA PROG.ROV" + std::string(41, ' ') + "\xBA ");
      EXPECT_EQ(rows[5], " \xC8" + std::string(50, '\xCD') + "\xBC ");
    } else {
      for (int i = 1; i <= 5; ++i) EXPECT_EQ(rows[static_cast<std::size_t>(i)], blank) << i;
    }
    // The exit question exactly where and as it always is.
    EXPECT_EQ(rows[6], " \xC9" + std::string(26, '\xCD') + "\xBB" + std::string(25, ' '));
    EXPECT_EQ(rows[7], " \xBA Exit to DOS  y/n ? " + std::string(6, ' ') + "\xBA" + std::string(25, ' '));
    EXPECT_EQ(rows[8], " \xC8" + std::string(26, '\xCD') + "\xBC" + std::string(25, ' '));
    EXPECT_EQ(rows[9], blank);
    EXPECT_FALSE(loop().QuitRequested);
    EXPECT_EQ(app->ui.windows.count, 1) << "both boxes closed";
    EXPECT_EQ(Row(17, 14, 67), blank);
  }
  if (state_home != nullptr)
    ::setenv("XDG_STATE_HOME", old_state.c_str(), 1);
  else
    ::unsetenv("XDG_STATE_HOME");
}

// A pasted "y" answers nothing: the question waits for a typed key.
TEST_F(MainLoopTest, APasteAnswersNoQuestion) {
  keys.Key(13).Type("q").Paste("y\r").Key('n').Key(27);
  Pass();
  EXPECT_FALSE(loop().QuitRequested);
  EXPECT_EQ(keys.pending(), 0u);
}

// --- The Compile and Hexedit menus ------------------------------------------------

struct SideCase {
  const char* name;
  std::uint8_t bar_letter;
  std::vector<std::uint8_t> keys;
  Log log;
  MenuSelection bar_after;
};

void PrintTo(const SideCase& c, std::ostream* os) { test_support::PrintName(c, os); }

class SideMenus : public MainLoopTest, public ::testing::WithParamInterface<SideCase> {};

TEST_P(SideMenus, ExitsAndDispatch) {
  const SideCase& c = GetParam();
  keys.Key(c.bar_letter);
  Queue(c.keys);
  loop().OpenAtOnce = false;
  Pass();
  EXPECT_EQ(rec.log, c.log);
  EXPECT_EQ(loop().BarSelection, c.bar_after);
  EXPECT_FALSE(loop().OpenAtOnce);
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_FALSE(keys.exhausted());
  EXPECT_EQ(app->ui.windows.count, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SideMenus,
    ::testing::Values(
        SideCase{"CompileThenEsc", 'c', {'c', 27}, {"compile"}, Chosen(3)},
        SideCase{"CompileSave", 'c', {'s', 27}, {"savebin"}, Chosen(3)},
        SideCase{"CompileRightGoesToRun", 'c', {0xE7}, {}, Chosen(4)},
        SideCase{"CompileLeftGoesToEdit", 'c', {0xE5}, {}, Chosen(2)},
        SideCase{"CompileHelpKey", 'c', {'?'}, {}, Chosen(3)},
        SideCase{"HexeditEdit", 'h', {'e', 27}, {"hexedit"}, Chosen(6)},
        SideCase{"HexeditRun", 'h', {'r', 27}, {"transfer"}, Chosen(6)},
        SideCase{"HexeditReset", 'h', {0xEA, 0xEA, 13, 27}, {"reset"}, Chosen(6)},
        SideCase{"HexeditLoad", 'h', {'l', 27}, {"loadbin"}, Chosen(6)},
        SideCase{"HexeditSave", 'h', {'s', 27}, {"savecode"}, Chosen(6)},
        SideCase{"HexeditLeftGoesToTerminal", 'h', {0xE5}, {}, Chosen(5)},
        SideCase{"HexeditRightStays", 'h', {0xE7}, {}, Chosen(6)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainLoopTest, CompileMenuWindowAndItsFreshSelection) {
  std::vector<std::string> rows;
  keys.before_read = [&] {
    if (keys.reads() == 1)
      for (int r = 3; r <= 6; ++r) rows.push_back(Row(r, 24, 35));
  };
  loop().CompileSelection = Chosen(2);
  keys.Type("c").Key(13).Key(27);
  Pass();
  EXPECT_EQ(rec.log, Log{"compile"}) << "opens on item 1 whatever it held";
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1], "\xBA" "Compile   \xBA");
  EXPECT_EQ(rows[2], "\xBASave      \xBA");
  EXPECT_EQ(rows[3], "\xC8" + std::string(10, '\xCD') + "\xBC");
}

TEST_F(MainLoopTest, HexeditMenuWindowItems) {
  std::vector<std::string> rows;
  keys.before_read = [&] {
    if (keys.reads() == 1)
      for (int r = 3; r <= 9; ++r) rows.push_back(Row(r, 57, 68));
  };
  keys.Type("h").Key(27);
  Pass();
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[1], "\xBA" "Edit      \xBA");
  EXPECT_EQ(rows[2], "\xBARun       \xBA");
  EXPECT_EQ(rows[3], "\xBAReset     \xBA");
  EXPECT_EQ(rows[4], "\xBALoad      \xBA");
  EXPECT_EQ(rows[5], "\xBASave      \xBA");
}

// --- The three marks ----------------------------------------------------------------

TEST_F(MainLoopTest, MarksMoveAsTheMenusAreUsed) {
  // Edit sets NeedsCompile; Run compiles, transfers and sets the transfer mark.
  keys.Type("e");
  Pass();
  EXPECT_TRUE(app->state.NeedsCompile);
  keys.Type("r");
  Pass();
  EXPECT_EQ(rec.log, (Log{"edit", "compile", "transfer"}));
  EXPECT_TRUE(app->state.QuietCompile);
  EXPECT_TRUE(loop().TransferredSinceCompile);
  EXPECT_FALSE(app->state.NeedsCompile);

  // Terminal after Run: no new transfer.
  rec.log.clear();
  keys.Type("t");
  Pass();
  EXPECT_EQ(rec.log, Log{"terminal"});

  // The Compile menu, even left with Esc, clears the transfer mark.
  rec.log.clear();
  keys.Type("c").Key(27);
  Pass();
  EXPECT_FALSE(app->state.QuietCompile);
  EXPECT_FALSE(loop().TransferredSinceCompile);
  keys.Type("t");
  Pass();
  EXPECT_EQ(rec.log, (Log{"transfer", "terminal"}));
  EXPECT_FALSE(loop().TransferredSinceCompile) << "this transfer does not count";

  // Hexedit clears NeedsCompile as it opens.
  app->state.NeedsCompile = true;
  keys.Type("h").Key(27);
  Pass();
  EXPECT_FALSE(app->state.NeedsCompile);
}

TEST_F(MainLoopTest, RunWithoutAnEditTransfersWithoutCompiling) {
  keys.Type("r");
  Pass();
  EXPECT_EQ(rec.log, Log{"transfer"});
}

TEST_F(MainLoopTest, TerminalAfterStartUpTransfersEachTimeUntilRun) {
  keys.Type("t");
  Pass();
  keys.Type("t");
  Pass();
  keys.Type("r");
  Pass();
  keys.Type("t");
  Pass();
  EXPECT_EQ(rec.log,
            (Log{"transfer", "terminal", "transfer", "terminal", "transfer", "terminal"}));
  // (the third transfer is Run's; the last Terminal opens without one)
}

TEST_F(MainLoopTest, FailedCompileStopsRunAndTerminal) {
  rec.compile_error = 1;
  keys.Type("e");
  Pass();
  keys.Type("r");
  Pass();
  EXPECT_EQ(rec.log, (Log{"edit", "compile"}));
  EXPECT_TRUE(app->state.NeedsCompile);

  rec.log.clear();
  keys.Type("t");
  Pass();
  EXPECT_EQ(rec.log, Log{"compile"}) << "neither transfer nor terminal";
}

TEST_F(MainLoopTest, AfterAFailedCompileWithoutEditRunDoesNothing) {
  // As after the start-up: the Compile menu fails, NeedsCompile was never set.
  rec.compile_error = 1;
  keys.Type("c").Type("c").Key(27);
  Pass();
  rec.log.clear();
  keys.Type("r");
  Pass();
  EXPECT_TRUE(rec.log.empty());

  // Terminal with neither a transfer nor an edit since: the code goes out as
  // the failed compile left it, and the terminal stays shut.
  keys.Type("t");
  Pass();
  EXPECT_EQ(rec.log, Log{"transfer"});
}

TEST_F(MainLoopTest, EveryPassEndsWithTheNormalCursor) {
  rec.on_command = [this] { ui::SetCursorShape(app->ui, 0, 7); };
  keys.Type("e");
  Pass();
  EXPECT_EQ(screen().cursor_start, 6);
  EXPECT_EQ(screen().cursor_end, 7);
}

TEST_F(MainLoopTest, RunMainLoopEndsOnlyOnYes) {
  keys.Key(13).Type("qn").Type("q").Type("Y");
  shell::RunMainLoop(*app);
  EXPECT_TRUE(loop().QuitRequested);
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_FALSE(keys.exhausted());
}

}  // namespace

namespace {

// A transfer the port broke off has not reached the target: Terminal sends again.
TEST_F(MainLoopTest, FailedTransferDoesNotCountAsTransferred) {
  rec.transfer_ok = false;
  keys.Type("r");
  Pass();
  EXPECT_FALSE(loop().TransferredSinceCompile);
  rec.transfer_ok = true;
  keys.Type("t");
  Pass();
  EXPECT_EQ(rec.log, (Log{"transfer", "transfer", "terminal"}));
}

}  // namespace
