#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/file_fixtures.h"
#include "tests/support/files.h"
#include "tests/ui/ui_fixture.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "shell/filecmds.h"
#include "tests/shell/filecmds_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace scan = platform::scan;
using namespace platform::literals;

struct FileCmds : shell_test::FileCommandsFixture {
  std::vector<std::pair<int, int>> mouse_steps;

  FileCmds() : FileCommandsFixture("rova_filecmds") {
    fc.set_mouse_steps = [this](int x, int y) { mouse_steps.emplace_back(x, y); };
  }
  ~FileCmds() override {
    std::error_code ec;
    fs::permissions(dir / "WORK.ROV", fs::perms::owner_all, ec);
  }

  // The dialog box's interior row r (1 or 2), as it is when the n-th key is read.
  std::vector<std::string> box_rows;
  void WatchBox() {
    keys.before_read = [this] { box_rows.push_back(Row(16, 14, 54) + "|" + Row(17, 14, 54)); };
  }
};

// Load.

TEST_F(FileCmds, LoadPicksAFileAndReadsIt) {
  WriteFile("demo.rov", "A\r\nB");
  WriteFile("other.rov", "X");
  state.position = {5, 5, 5};
  keys.Extended(scan::kRight).Key(13);
  shell::LoadSource(fc);
  EXPECT_EQ(state.SourceName, dir.string() + "/demo.rov");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(state.SourceIsLoaded);
  EXPECT_EQ(state.position.column, 1);
  EXPECT_EQ(state.position.row, 1);
  EXPECT_EQ(state.position.line, 1);
  EXPECT_EQ(ui.windows.count, 0);
}

TEST_F(FileCmds, LoadAfterEscOffersNewRov) {
  WatchBox();
  keys.Key(27).Key(13);
  SetLines({"old"});
  shell::LoadSource(fc);
  ASSERT_GE(box_rows.size(), 2u);
  EXPECT_EQ(box_rows[1].substr(0, 35), "New filename : NEW.ROV_____________");
  EXPECT_EQ(state.SourceName, "NEW.ROV");
  EXPECT_EQ(text.first, nullptr);  // no such file: an empty text
  EXPECT_FALSE(state.SourceIsLoaded);

  WriteFile("NEW.ROV", "new text");
  keys.Key(27).Key(13);
  shell::LoadSource(fc);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"new text"}));
  EXPECT_TRUE(state.SourceIsLoaded);
}

TEST_F(FileCmds, LoadOfATypedNameAddsTheExtension) {
  WriteFile("PROG.ROV", "prog");
  Open("PROG");
  EXPECT_EQ(state.SourceName, "PROG.ROV");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"prog"}));
}

TEST_F(FileCmds, LoadWithTheFieldClearedUsesNewRov) {
  keys.Key(27).Key(25).Key(13);
  shell::LoadSource(fc);
  EXPECT_EQ(state.SourceName, "NEW.ROV");
}

TEST_F(FileCmds, LoadOfAMissingFileOpensAnEmptyTextUnderThatName) {
  SetLines({"old"});
  Open("missing");
  EXPECT_EQ(state.SourceName, "missing.ROV");
  EXPECT_EQ(text.first, nullptr);
  EXPECT_FALSE(state.SourceIsLoaded);
}

// A FIFO or a device is no source: not read (its open does not wait for a
// writer), and the hint row says so until the next key; a regular file behind
// a link is read as any.
TEST_F(FileCmds, LoadOfAFifoOrADeviceReadsNothingAndSaysWhy) {
  ASSERT_EQ(::mkfifo("FIFO.ROV", 0600), 0);
  fs::create_symlink("/dev/zero", "ZERO.ROV");
  WriteFile("real.txt", "read");
  fs::create_symlink("real.txt", "LINK.ROV");
  const struct {
    const char* name;
    std::vector<std::string> lines;
    bool loaded;
  } cases[] = {
      {"FIFO", {}, false},
      {"ZERO", {}, false},
      {"LINK", {"read"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetLines({"old"});
    state.SourceIsLoaded = false;
    ui::EndStandingHint(ui);
    ui::ShowStatusLine(ui, "");
    Open(c.name);
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(state.SourceIsLoaded, c.loaded);
    EXPECT_EQ(Trim(Row(25)), c.loaded ? "" : shell::kSourceNotRead);
    EXPECT_EQ(ui.standing_hint.standing, !c.loaded);
  }
}

// New.

TEST_F(FileCmds, NewWithTheOfferedNameIsAlwaysEmpty) {
  WriteFile("NEW.ROV", "exists");
  WatchBox();
  keys.Key(13);
  SetLines({"old"});
  shell::NewSource(fc);
  EXPECT_EQ(box_rows.at(0).substr(0, 38), "Neuer Dateiname : NEW.ROV_____________");
  EXPECT_EQ(state.SourceName, "NEW.ROV");
  EXPECT_EQ(text.first, nullptr);
  EXPECT_FALSE(state.SourceIsLoaded);
}

TEST_F(FileCmds, NewWithAnExistingNameLoadsIt) {
  WriteFile("OLD.ROV", "old one");
  state.SourceIsLoaded = false;
  state.position = {3, 3, 3};
  keys.Type("OLD").Key(27);  // Esc is not told from Enter here
  shell::NewSource(fc);
  EXPECT_EQ(state.SourceName, "OLD.ROV");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"old one"}));
  EXPECT_FALSE(state.SourceIsLoaded);
  EXPECT_EQ(state.position.line, 1);
}

// Save.

TEST_F(FileCmds, SaveUnderTheSameNameWritesAtOnce) {
  WriteFile("A.ROV", "before");
  state.SourceName = "A.ROV";
  SetLines({"one", "two"});
  keys.Key(13);
  shell::SaveSource(fc);
  EXPECT_EQ(ReadFile("A.ROV"), "one\r\ntwo");
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_EQ(ui.windows.count, 0);
}

TEST_F(FileCmds, SaveUnderAnotherExistingNameAsks) {
  struct Case {
    std::uint8_t answer;
    bool written;
  } cases[] = {{'n', false}, {'x', false}, {27, false}, {'j', true}, {'J', true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    WriteFile("B.ROV", "keep");
    state.SourceName = "A.ROV";
    SetLines({"new"});
    box_rows.clear();
    WatchBox();
    keys.Key(25).Type("B").Key(13).Key(c.answer);
    shell::SaveSource(fc);
    EXPECT_EQ(ReadFile("B.ROV"), c.written ? "new" : "keep");
    EXPECT_EQ(state.SourceName, "B.ROV");  // the new name is kept either way
    ASSERT_FALSE(box_rows.empty());
    EXPECT_EQ(box_rows.back(),
              Row(16, 14, 54).substr(0, 0) + "Dateiname: B.ROV" + std::string(25, ' ') + "|" +
                  std::string("Datei existiert. Überschreiben j/n ? "_cp) + std::string(4, ' '));
  }
}

TEST_F(FileCmds, DeclinedOverwriteAsksAgainAtTheNextSave) {
  WriteFile("B.ROV", "keep");
  state.SourceName = "A.ROV";
  SetLines({"new"});
  keys.Key(25).Type("B").Key(13).Key('n');
  shell::SaveSource(fc);
  ASSERT_EQ(state.SourceName, "B.ROV");
  // The name the field offers now is B.ROV; Enter takes it as it stands, and
  // the answer is asked for again.
  for (const std::uint8_t answer : {'x', 'n'}) {
    SCOPED_TRACE(answer);
    keys.Key(13).Key(answer);
    shell::SaveSource(fc);
    EXPECT_EQ(keys.pending(), 0u) << "the question was asked";
    EXPECT_EQ(ReadFile("B.ROV"), "keep");
  }
  keys.Key(13).Key('j');
  shell::SaveSource(fc);
  EXPECT_EQ(ReadFile("B.ROV"), "new");
  // Written once with consent, the name is the text's own: no more question.
  SetLines({"newer"});
  keys.Key(13);
  shell::SaveSource(fc);
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_EQ(ReadFile("B.ROV"), "newer");
}

// Saving over the text's own file asks first when someone else has changed
// the file since it was loaded or saved (another editor, a checkout).
TEST_F(FileCmds, SaveOverASourceChangedOnDiskSinceAsksFirst) {
  const std::string question = std::string("Datei geändert. Überschreiben j/n ? "_cp) + std::string(5, ' ');
  struct Case {
    const char* what;
    bool by_save;      // the file's state is known from a Save, else from Load
    const char* on_disk;  // before the Save; nullptr: removed
    std::uint8_t answer;  // 0: no question
    const char* want;
  } cases[] = {
      {"unchanged since Load", false, "old", 0, "mine"},
      {"changed since Load, n", false, "theirs", 'n', "theirs"},
      {"changed since Load, j", false, "theirs", 'j', "mine"},
      {"changed since Save, x", true, "theirs", 'x', "theirs"},
      {"changed since Save, J", true, "theirs", 'J', "mine"},
      {"removed since Load", false, nullptr, 0, "mine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("A.ROV", "old");
    Open("A");
    ASSERT_EQ(Lines(), std::vector<std::string>{"old"});
    if (c.by_save) {
      SetLines({"saved"});
      keys.Key(13);
      shell::SaveSource(fc);
      ASSERT_EQ(ReadFile("A.ROV"), "saved");
    }
    if (c.on_disk != nullptr)
      WriteFile("A.ROV", c.on_disk);
    else
      fs::remove("A.ROV");
    SetLines({"mine"});
    box_rows.clear();
    WatchBox();
    keys.Key(13);
    if (c.answer != 0) keys.Key(c.answer);
    shell::SaveSource(fc);
    keys.before_read = nullptr;
    EXPECT_EQ(keys.pending(), 0u);
    EXPECT_EQ(ReadFile("A.ROV"), c.want);
    if (c.answer != 0) {
      ASSERT_EQ(box_rows.size(), 2u);
      EXPECT_EQ(box_rows[1], "Dateiname: A.ROV" + std::string(25, ' ') + "|" + question);
    } else {
      EXPECT_EQ(box_rows.size(), 1u) << "no question";
    }
  }
  // Declined, the next Save asks again; written with consent, the file is the
  // text's own again.
  WriteFile("A.ROV", "theirs");
  keys.Key(13).Key('n');
  shell::SaveSource(fc);
  keys.Key(13).Key('n');
  shell::SaveSource(fc);
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_EQ(ReadFile("A.ROV"), "theirs");
  keys.Key(13).Key('j');
  shell::SaveSource(fc);
  keys.Key(13);
  shell::SaveSource(fc);
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_EQ(ReadFile("A.ROV"), "mine");
}

TEST_F(FileCmds, ASourceMadeOnDiskAfterANewTextWasStartedUnderItsNameIsAskedFor) {
  Open("FRESH");
  ASSERT_EQ(text.first, nullptr);
  WriteFile("FRESH.ROV", "made elsewhere");
  SetLines({"mine"});
  keys.Key(13).Key('n');
  shell::SaveSource(fc);
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_EQ(ReadFile("FRESH.ROV"), "made elsewhere");
}

TEST_F(FileCmds, DeclinedNameIsForgottenWhenAnotherTextIsLoaded) {
  WriteFile("B.ROV", "keep");
  state.SourceName = "A.ROV";
  SetLines({"new"});
  keys.Key(25).Type("B").Key(13).Key('n');
  shell::SaveSource(fc);
  // New with the name B: B.ROV is the text now, and its own file.
  keys.Key(25).Type("B").Key(13);
  shell::NewSource(fc);
  ASSERT_EQ(Lines(), std::vector<std::string>{"keep"});
  SetLines({"edited"});
  keys.Key(13);
  shell::SaveSource(fc);
  EXPECT_EQ(keys.pending(), 0u) << "no question for the text's own file";
  EXPECT_EQ(ReadFile("B.ROV"), "edited");
}

TEST_F(FileCmds, SaveShowsTheWholeNameUpToTheEndOfTheRow) {
  const std::string name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.ROV";  // row 1 to its last cell
  WriteFile(name, "keep");
  state.SourceName = "A.ROV";
  SetLines({"new"});
  WatchBox();
  keys.Key(25).Type("ABCDEFGHIJKLMNOPQRSTUVWXYZ").Key(13).Key('n');
  shell::SaveSource(fc);
  ASSERT_FALSE(box_rows.empty());
  EXPECT_EQ(box_rows.back(), "Dateiname: " + name + "|" +
                                 std::string("Datei existiert. Überschreiben j/n ? "_cp) +
                                 std::string(4, ' '));
}

TEST_F(FileCmds, AnAnswerKeyOfTwoCodesIsTakenWhole) {
  // Home arrives as two codes; its second half must not reach the menu that
  // reads the next key.
  WriteFile("B.ROV", "keep");
  state.SourceName = "A.ROV";
  SetLines({"new"});
  keys.Key(25).Type("B").Key(13).Extended(platform::scan::kHome);
  shell::SaveSource(fc);
  EXPECT_EQ(ReadFile("B.ROV"), "keep");
  EXPECT_TRUE(!ui::CodesPending(ui));
  EXPECT_EQ(keys.pending(), 0u);
}

TEST_F(FileCmds, SaveUnderANewNameWritesWithoutAsking) {
  state.SourceName = "A.ROV";
  SetLines({"x"});
  keys.Key(25).Type("PROG").Key(13);
  shell::SaveSource(fc);
  EXPECT_EQ(state.SourceName, "PROG.ROV");
  EXPECT_EQ(ReadFile("PROG.ROV"), "x");
  EXPECT_EQ(keys.pending(), 0u);
}

TEST_F(FileCmds, SaveLeftWithEscWritesNothing) {
  state.SourceName = "A.ROV";
  SetLines({"x"});
  keys.Key(25).Type("OTHER").Key(27);
  shell::SaveSource(fc);
  EXPECT_EQ(state.SourceName, "A.ROV");
  EXPECT_EQ(ReadFile("A.ROV"), "<missing>");
  EXPECT_EQ(ReadFile("OTHER.ROV"), "<missing>");
}

TEST_F(FileCmds, SaveKeepsANameLongerThanTheField) {
  fs::create_directories(dir / "a_rather_long_directory_name");
  const std::string name = (dir / "a_rather_long_directory_name" / "prog.rov").string();
  state.SourceName = name;
  SetLines({"long"});
  keys.Key(13);
  shell::SaveSource(fc);
  EXPECT_EQ(state.SourceName, name);
  EXPECT_EQ(ReadFile(name), "long");
}

TEST_F(FileCmds, SaveThatFailsSaysWhyAndKeepsTheText) {
  WriteFile("RO.ROV", "protected");
  ::chmod("RO.ROV", 0444);
  // A name of this folder for a file on a disk that is full.
  file_test::SmallDisk disk;
  if (disk.mounted()) {
    disk.Fill();
    fs::create_symlink(disk.File("FULL.ROV"), "FULL.ROV");
  }
  // A device is not written through: it could wait for ever, or take
  // anything and keep nothing.
  fs::create_symlink("/dev/full", "DEVICE.ROV");
  struct Case {
    const char* name;
    std::string message;
  } cases[] = {
      {"RO.ROV", "Schreibgeschützt: nicht gespeichert!"_cp.data()},
      {"FULL.ROV", "Datenträger voll: nicht gespeichert!"_cp.data()},
      {"no/such/dir/X.ROV", "Ungültiger Dateiname: nicht gespeichert!"_cp.data()},
      {"DEVICE.ROV", "Keine normale Datei: nicht gespeichert!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string_view(c.name) == "FULL.ROV" && !disk.mounted()) {
      std::cout << "skipped: " << disk.why_not() << '\n';
      continue;
    }
    state.SourceName = c.name;
    SetLines({"text", "kept"});
    box_rows.clear();
    WatchBox();
    const auto bells = screen.bells;
    keys.Key(13).Key(' ');
    shell::SaveSource(fc);
    ASSERT_EQ(box_rows.size(), 2u);  // the field's Enter, then the key after the message
    EXPECT_EQ(Trim(box_rows[1].substr(42)), std::string(c.message).substr(0, c.message.find('!') + 1));
    EXPECT_EQ(screen.bells - bells, 1u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"text", "kept"}));
    EXPECT_EQ(keys.pending(), 0u);
  }
  EXPECT_EQ(ReadFile("RO.ROV"), "protected");
}

// Edit.

TEST_F(FileCmds, EditWritesTheWorkingFileAfterEveryReturn) {
  state.SourceName = "DEMO.ROV";
  state.SourceIsLoaded = true;
  SetLines({"abc", "def"});
  std::string title, hint;
  keys.before_read = [&] {
    title = Row(4);
    hint = Row(25);
  };
  const auto before = screen.cells;
  keys.Type("X").Key(27);
  shell::EditSource(fc);
  EXPECT_NE(title.find("DEMO.ROV"), std::string::npos) << title;
  EXPECT_EQ(Trim(hint), "Ende <Esc>,   Help <F1>,");
  EXPECT_EQ(Trim(Row(25)), "");
  // Only the hint line, cleared in the screen's colour, differs.
  for (int r = 1; r <= 24; ++r)
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(screen.at(c, r), before[(r - 1) * 80 + c - 1]);
  EXPECT_EQ(ReadFile("WORK.ROV"), "Xabc\r\ndef");
  EXPECT_FALSE(state.SourceIsLoaded);
  EXPECT_EQ(state.position.column, 2);
  EXPECT_EQ(mouse_steps, (std::vector<std::pair<int, int>>{{2, 5}, {20, 20}}));
  EXPECT_TRUE(fc.working_file_current);

  WriteFile("WORK.ROV", "changed on disk");
  keys.Key(27);
  shell::EditSource(fc);
  EXPECT_EQ(ReadFile("WORK.ROV"), "Xabc\r\ndef");
  keys.Key(27);
  shell::EditSource(fc);
  EXPECT_EQ(ReadFile("WORK.ROV"), "Xabc\r\ndef");
}

TEST(FileTitle, ShowsTheFileRelativeToTheDirectoryAndTheTailOfALongName) {
  const std::string deep = "/home/anna/projekte/steuerung/version-2/quellen/unterprogramme/ausgaenge/LAMPEN.ROV";
  ASSERT_GT(deep.size(), 78u);
  struct Case {
    std::string name, cwd, title;
  } cases[] = {
      {"DEMO.ROV", "/home/anna", "DEMO.ROV"},
      {"/home/anna/DEMO.ROV", "/home/anna", "DEMO.ROV"},
      {"/home/anna/sub/DEMO.ROV", "/home/anna", "sub/DEMO.ROV"},
      // A sibling whose name starts like the directory is not under it.
      {"/home/annabel/DEMO.ROV", "/home/anna", "/home/annabel/DEMO.ROV"},
      {"/DEMO.ROV", "/", "/DEMO.ROV"},
      {deep, "/tmp", "..." + deep.substr(deep.size() - 75)},
      {deep, "/home/anna", "projekte/steuerung/version-2/quellen/unterprogramme/ausgaenge/LAMPEN.ROV"},
      {std::string(78, 'x'), "/", std::string(78, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto title = shell::FileTitle(c.name, c.cwd);
    EXPECT_EQ(title.str(), c.title);
    EXPECT_LE(title.size(), 78u);
  }
}

TEST_F(FileCmds, EditOfAFileInADeepDirectoryShowsItsNameInTheTitle) {
  state.SourceName =
      "/srv/projekte/steuerung/version-2/quellen/unterprogramme/ausgaenge/lampen/LAMPEN.ROV";
  std::string title;
  keys.before_read = [&] { title = Row(4); };
  keys.Key(27);
  shell::EditSource(fc);
  EXPECT_EQ(title.find('*'), std::string::npos) << title;
  const std::string name = state.SourceName.str();
  EXPECT_NE(title.find("..." + name.substr(name.size() - 75)), std::string::npos) << title;
  EXPECT_NE(title.find("/lampen/LAMPEN.ROV"), std::string::npos) << title;
}

TEST_F(FileCmds, EditResumesWhereTheUserLeft) {
  SetLines({"1", "2", "3", "4"});
  keys.Key(24).Key(24).Key(27);
  shell::EditSource(fc);
  EXPECT_EQ(state.position.line, 3);
  EXPECT_EQ(state.position.row, 3);
  keys.Type("x").Key(27);
  shell::EditSource(fc);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"1", "2", "x3", "4"}));
}

TEST_F(FileCmds, LoadThenEscFromTheEditorLeavesTheLoadedTextInTheWorkingFile) {
  WriteFile("P.ROV", "line 1\r\nline 2\r\n");
  Open("P");
  keys.Key(27);
  shell::EditSource(fc);
  EXPECT_EQ(ReadFile("WORK.ROV"), "line 1\r\nline 2\r\n");
}

TEST_F(FileCmds, EditAfterErrorOpensOnTheFailingLine) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 30; ++i) lines.push_back("cmd " + std::to_string(i));
  SetLines(lines);
  state.position = {1, 4, 2};
  state.NeedsCompile = true;
  std::string title, status;
  keys.before_read = [&] {
    title = Row(4);
    if (status.empty()) status = Row(5, 2, 30);
  };
  keys.Key(24).Key(27);
  const std::string error = "Fehler 3 in Zeile 20";
  shell::EditAfterError(fc, error, 20);
  EXPECT_NE(title.find(error), std::string::npos) << title;
  EXPECT_EQ(status.substr(0, 14), "   Zeile 20   ");
  EXPECT_EQ(Trim(Row(5 + 4, 2, 20)), "");  // the window is closed again
  // Column and row come back; the line of the last plain edit stays.
  EXPECT_EQ(state.position.line, 2);
  EXPECT_EQ(state.position.row, 5);
  EXPECT_TRUE(state.NeedsCompile);
  EXPECT_FALSE(state.SourceIsLoaded);
  EXPECT_EQ(ReadFile("WORK.ROV").substr(0, 7), "cmd 1\r\n");
}

TEST_F(FileCmds, EditAfterErrorPast65535OpensOnThatLine) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 70001; ++i) lines.push_back("cmd " + std::to_string(i));
  SetLines(lines);
  std::string status;
  keys.before_read = [&] {
    if (status.empty()) status = Row(5, 2, 30);
  };
  keys.Key(27);
  shell::EditAfterError(fc, "Fehler 1 in Zeile 70000", 70000);
  EXPECT_EQ(status.substr(0, 14), "   Zeile 70000") << status;
}

TEST_F(FileCmds, WorkingFileThatCannotBeWrittenIsReported) {
  WriteFile("WORK.ROV", "old work");
  ::chmod("WORK.ROV", 0444);
  SetLines({"edited"});
  WatchBox();
  keys.Key(27).Key(' ');
  shell::EditSource(fc);
  ASSERT_EQ(box_rows.size(), 2u);
  EXPECT_EQ(Trim(box_rows[1]), "Arbeitsdatei WORK.ROV" + std::string(20, ' ') + "|" +
                                   std::string("Schreibgeschützt: nicht gespeichert!"_cp));
  EXPECT_FALSE(fc.working_file_current);
  EXPECT_EQ(ReadFile("WORK.ROV"), "old work");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"edited"}));
  EXPECT_EQ(ui.windows.count, 0);
}

// A disk that runs full while the source or the working file is written: the
// user is told, and the file on disk is the one from before.
TEST_F(FileCmds, AFullDiskKeepsTheFilesOnDiskAsTheyWere) {
  file_test::SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  fs::current_path(disk.path());
  std::string old_text;
  for (int i = 0; i < 200; ++i) old_text += "lade " + std::to_string(i) + "  ; alt\r\n";
  WriteFile("SRC.ROV", old_text);
  WriteFile("WORK.ROV", old_text);
  ASSERT_TRUE(shell::LoadSourceFile(fc, "SRC.ROV"));
  state.SourceName = "SRC.ROV";
  std::vector<std::string> bigger;
  for (int i = 0; i < 2000; ++i) bigger.push_back("merke " + std::to_string(i) + "  ; neu");
  SetLines(bigger);
  disk.Fill();

  WatchBox();
  keys.Key(13).Key(' ');
  shell::SaveSource(fc);
  ASSERT_EQ(box_rows.size(), 2u);
  EXPECT_EQ(Trim(box_rows[1].substr(42)), std::string("Datenträger voll: nicht gespeichert!"_cp));
  box_rows.clear();
  keys.Key(27).Key(' ');
  shell::EditSource(fc);
  ASSERT_EQ(box_rows.size(), 2u);
  EXPECT_EQ(Trim(box_rows[1].substr(42)), std::string("Datenträger voll: nicht gespeichert!"_cp));
  EXPECT_FALSE(fc.working_file_current);

  EXPECT_TRUE(ReadFile("SRC.ROV") == old_text);
  EXPECT_TRUE(ReadFile("WORK.ROV") == old_text);
  EXPECT_EQ(Lines().size(), bigger.size());
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(disk.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"SRC.ROV", "WORK.ROV", "filler"}));
  fs::current_path(dir);
}

// The editor's undo history goes with its text: kept while the user is in
// the menus, gone when another text is loaded or a new one begun.
TEST_F(FileCmds, LoadAndNewDropTheUndoHistory) {
  WriteFile("A.ROV", "alpha");
  WriteFile("B.ROV", "beta");
  Open("A");
  keys.Type("x").Key(27);
  shell::EditSource(fc);
  ASSERT_EQ(Lines(), (std::vector<std::string>{"xalpha"}));
  keys.Key(21).Key(27);
  shell::EditSource(fc);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"alpha"}));
  keys.Type("y").Key(27);
  shell::EditSource(fc);

  Open("B");
  const unsigned bells = screen.bells;
  keys.Key(21).Key(27);
  shell::EditSource(fc);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"beta"}));
  EXPECT_EQ(screen.bells - bells, 1u);

  keys.Type("z").Key(27);
  shell::EditSource(fc);
  keys.Key(25).Type("C").Key(13);
  shell::NewSource(fc);
  keys.Key(21).Key(27);
  shell::EditSource(fc);
  EXPECT_EQ(Lines(), (std::vector<std::string>{""}));
  EXPECT_EQ(screen.bells - bells, 2u);
}

// Lines longer than 255 characters, which loading splits.

TEST_F(FileCmds, LoadTellsWhichLineWasSplit) {
  const std::string long1(300, 'a'), long2(256, 'b');
  WriteFile("LANG.ROV", "led 1\r\nled 2\r\n" + long1 + "\r\n" + long2 + "\r\nende");
  WatchBox();
  keys.Key(27).Type("LANG").Key(13).Key('x');
  shell::LoadSource(fc);
  ASSERT_EQ(box_rows.size(), 7u);  // the picker's Esc, L A N G Enter, the key after the message
  EXPECT_EQ(Trim(box_rows[6]),
            std::string("Zeile 3 über 255 Zeichen: geteilt!"_cp) + "       |Weiter mit einer Taste");
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"led 1", "led 2", std::string(255, 'a'),
                                               std::string(45, 'a'), std::string(255, 'b'), "b",
                                               "ende"}));
  EXPECT_TRUE(state.SourceIsLoaded);
  EXPECT_EQ(ui.windows.count, 0);

  // A file without long lines says nothing.
  WriteFile("KURZ.ROV", std::string(255, 'c'));
  box_rows.clear();
  Open("KURZ");
  EXPECT_EQ(box_rows.size(), 6u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{std::string(255, 'c')}));
}

TEST_F(FileCmds, NewWithAnExistingNameTellsOfSplitLinesToo) {
  WriteFile("LANG.ROV", std::string(600, 'a'));
  WatchBox();
  keys.Key(25).Type("LANG").Key(13).Key(' ');
  shell::NewSource(fc);
  ASSERT_FALSE(box_rows.empty());
  EXPECT_EQ(Trim(box_rows.back()),
            std::string("Zeile 1 über 255 Zeichen: geteilt!"_cp) + "       |Weiter mit einer Taste");
  EXPECT_EQ(Lines().size(), 3u);
}

// A compile of the loaded source file counts the file's lines, which loading
// may have split: the editor opens where the failing file line begins.
TEST_F(FileCmds, EditAfterErrorFindsTheFileLineInASplitText) {
  WriteFile("LANG.ROV", "start\r\n; " + std::string(600, '-') + "\r\nquatsch 5\r\nende");
  keys.Key(27).Type("LANG").Key(13).Key(' ');
  shell::LoadSource(fc);
  ASSERT_TRUE(state.SourceIsLoaded);
  ASSERT_EQ(Lines().size(), 6u);
  std::string status, cursor_line;
  keys.before_read = [&] {
    if (status.empty()) status = Row(5, 2, 30);
  };
  keys.Key(27);
  shell::EditAfterError(fc, "Fehler 1 in Zeile 3", 3);
  EXPECT_EQ(status.substr(0, 14), "   Zeile 5    ");
  // Once edited, the text is what a compile reads: its lines count as they are.
  EXPECT_FALSE(state.SourceIsLoaded);
  status.clear();
  keys.Key(27);
  shell::EditAfterError(fc, "Fehler 1 in Zeile 5", 5);
  EXPECT_EQ(status.substr(0, 14), "   Zeile 5    ");
}

// A text shortened for lack of memory.

struct ShortenedText : FileCmds {
  std::string big;
  void SetUp() override {
    for (int i = 0; i < 2000; ++i) big += "line " + std::to_string(i) + "\r\n";
    WriteFile("BIG.ROV", big);
    heap.budget = 40000;
  }
  void LoadBig() {
    WatchBox();
    keys.Key(27).Type("BIG").Key(13).Key(' ');
    shell::LoadSource(fc);
  }
};

TEST_F(ShortenedText, LoadTellsTheUser) {
  LoadBig();
  ASSERT_EQ(box_rows.size(), 6u);  // the picker's Esc, B I G Enter, the key after the message
  EXPECT_EQ(Trim(box_rows[5]),
            std::string("Zu wenig Speicher: Text unvollständig!"_cp) + "   |Weiter mit einer Taste");
  EXPECT_TRUE(state.SourceIsLoaded);
  EXPECT_LT(Lines().size(), 2000u);
  EXPECT_FALSE(Lines().empty());
  EXPECT_EQ(ui.windows.count, 0);
}

TEST_F(ShortenedText, SaveOverTheSourceAsksFirst) {
  LoadBig();
  keys.Key(13).Key('n');
  shell::SaveSource(fc);
  EXPECT_EQ(ReadFile("BIG.ROV"), big);
  EXPECT_EQ(box_rows.back().substr(42, 36), "Text unvollständig! Speichern j/n ? "_cp);

  keys.Key(13).Key('j');
  shell::SaveSource(fc);
  EXPECT_NE(ReadFile("BIG.ROV"), big);
}

TEST_F(ShortenedText, SaveUnderAnotherNameDoesNotAsk) {
  LoadBig();
  keys.Key(25).Type("COPY").Key(13);
  shell::SaveSource(fc);
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_NE(ReadFile("COPY.ROV"), "<missing>");
  EXPECT_EQ(ReadFile("BIG.ROV"), big);
}

TEST_F(ShortenedText, WorkingFileAsSourceAsksBeforeItIsWritten) {
  WriteFile("WORK.ROV", big);
  WatchBox();
  keys.Key(27).Type("WORK").Key(13).Key(' ');
  shell::LoadSource(fc);
  ASSERT_FALSE(fc.shortened_source.empty());
  keys.Key(27).Key('n');
  shell::EditSource(fc);
  EXPECT_EQ(ReadFile("WORK.ROV"), big);
  EXPECT_FALSE(fc.working_file_current);
  keys.Key(27).Key('J');
  shell::EditSource(fc);
  EXPECT_NE(ReadFile("WORK.ROV"), big);
  EXPECT_TRUE(fc.working_file_current);
}

TEST_F(ShortenedText, ACompleteLoadClearsTheMark) {
  LoadBig();
  heap.budget = platform::Heap::kUnlimited;
  WriteFile("SMALL.ROV", "s");
  Open("SMALL");
  EXPECT_TRUE(fc.shortened_source.empty());
}

}  // namespace
