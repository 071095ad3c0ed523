#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dirlist.h"
#include "platform/keys.h"
#include "tests/support/files.h"
#include "ui/filepicker.h"
#include "ui_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace scan = platform::scan;

struct FilePicker : ui_test::UiFixture {
  test_support::TempDir tmp{"rova_pick"};
  const fs::path& dir = tmp.path();
  void File(const fs::path& name) { std::ofstream(dir / name) << "x"; }
  void Dir(const fs::path& name) { fs::create_directories(dir / name); }
  std::string Pattern(const std::string& mask) const { return dir.string() + "/" + mask; }

  // The list area's row r (1..8), list-area columns 1..64.
  std::string ListRow(int r) const { return Row(9 + r, 9, 72); }
  // The page at the moment the n-th key is read.
  std::vector<std::string> snapshots;
  void Snapshot() {
    keys.before_read = [this] {
      std::string s;
      for (int r = 9; r <= 18; ++r) s += Row(r, 8, 73) + "\n";
      snapshots.push_back(s);
    };
  }
  std::string Result(const std::string& pattern) {
    return ui::SelectFile(ui, pattern).str();
  }
};

TEST_F(FilePicker, ListsDirectoriesThenFilesAlignedOnTheDot) {
  Dir("B");
  Dir("A");
  File("Z.BIN");
  File("M.BIN");
  File("other.txt");
  keys.Key(27);
  std::string row1, row2;
  std::vector<platform::Cell> highlight;
  keys.before_read = [&] {
    row1 = ListRow(1);
    row2 = ListRow(2);
    for (int c = 10; c <= 24; ++c) highlight.push_back(screen.at(c, 10));
  };
  EXPECT_EQ(Result(Pattern("*.BIN")), "");
  std::string want1(64, ' ');
  want1.replace(2, 3, "../");
  want1.replace(18, 2, "A/");
  want1.replace(34, 2, "B/");
  want1.replace(50, 12, "M       .BIN");
  EXPECT_EQ(row1, want1);
  EXPECT_EQ(row2, "  Z       .BIN" + std::string(50, ' '));
  // The highlight: 14 cells from list column 2, white on black.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(highlight[static_cast<std::size_t>(i)].attr, 0x0F) << i;
  EXPECT_EQ(highlight[14].attr, 0x70);
  EXPECT_EQ(highlight[1].ch, '.');
}

TEST_F(FilePicker, FrameTitleAndColours) {
  File("demo.rov");
  keys.Key(27);
  std::string top, bottom;
  platform::Cell left{}, corner{};
  keys.before_read = [&] {
    top = Row(9, 8, 73);
    bottom = Row(18, 8, 73);
    left = screen.at(8, 12);
    corner = screen.at(73, 18);
  };
  Result(Pattern("*.ROV"));
  const std::string title = " " + dir.string() + "/*.ROV ";
  const int start = 8 + (65 - static_cast<int>(title.size())) / 2;
  EXPECT_EQ(top.substr(static_cast<std::size_t>(start - 8), title.size()), title);
  EXPECT_EQ(static_cast<std::uint8_t>(top[0]), 218);
  EXPECT_EQ(static_cast<std::uint8_t>(top[1]), 196);
  EXPECT_EQ(static_cast<std::uint8_t>(top[65]), 191);
  EXPECT_EQ(static_cast<std::uint8_t>(bottom[0]), 192);
  EXPECT_EQ(bottom.substr(1, 64), std::string(64, '\xC4'));
  EXPECT_EQ(left, (platform::Cell{179, 0x70}));
  EXPECT_EQ(corner, (platform::Cell{217, 0x70}));
}

TEST_F(FilePicker, LongTitleIsNotShown) {
  // Directory text, mask and the two blanks: 61 characters or more.
  const std::size_t base = dir.string().size() + 1;
  const std::string sub(61 - 2 - 6 - base, 'd');
  Dir(sub);
  File(fs::path(sub) / "x.rov");
  keys.Key(27);
  std::string top;
  keys.before_read = [&] { top = Row(9, 9, 72); };
  Result(Pattern(sub + "/*.ROV"));
  EXPECT_EQ(top, std::string(64, '\xC4'));

  // One character shorter, and it is shown.
  const std::string shorter(sub.size() - 1, 'e');
  Dir(shorter);
  File(fs::path(shorter) / "x.rov");
  keys.Key(27);
  Result(Pattern(shorter + "/*.ROV"));
  EXPECT_NE(top.find("*.ROV"), std::string::npos);
}

TEST_F(FilePicker, EscRestoresScreenConsoleAndDirectory) {
  File("demo.rov");
  ui::OpenBox(ui, 5, 5, 40, 12);
  console.SetAttr(0x1E);
  console.GotoXY(7, 3);
  const auto cells = screen.cells;
  const auto view = console.viewport();
  const auto cwd = fs::current_path();
  keys.Key(27);
  EXPECT_EQ(Result(Pattern("*.ROV")), "");
  EXPECT_EQ(screen.cells, cells);
  EXPECT_EQ(console.viewport(), view);
  EXPECT_EQ(console.WhereX(), 7);
  EXPECT_EQ(console.WhereY(), 3);
  EXPECT_EQ(console.attr(), 0x1E);
  EXPECT_EQ(fs::current_path(), cwd);
  EXPECT_TRUE(screen.cursor_visible);
}

TEST_F(FilePicker, PicksAFileAsFullPath) {
  File("demo.rov");
  File("zeta.ROV");
  File("skip.bin");
  keys.Extended(scan::kRight).Extended(scan::kRight).Key(13);
  const auto cwd = fs::current_path();
  EXPECT_EQ(Result(Pattern("*.ROV")), dir.string() + "/zeta.ROV");
  EXPECT_EQ(fs::current_path(), cwd);
}

TEST_F(FilePicker, EntersDirectoriesAndGoesUp) {
  Dir("sub");
  File("sub/inner.rov");
  File("top.rov");
  // Into sub, up again with "..", Esc there.
  keys.Extended(scan::kRight).Key(13);  // sub/
  keys.Key(13);                         // ../ in sub
  keys.Extended(scan::kRight).Key(13);  // sub/ again: highlight starts on the first entry
  keys.Extended(scan::kRight).Key(13);  // inner.rov
  const auto cwd = fs::current_path();
  EXPECT_EQ(Result(Pattern("*.rov")), dir.string() + "/sub/inner.rov");
  EXPECT_EQ(fs::current_path(), cwd);

  keys.Key(13).Key(27);  // ".." of the temporary directory, then Esc
  EXPECT_EQ(Result(Pattern("*.rov")), "");
  EXPECT_EQ(fs::current_path(), cwd);
}

TEST_F(FilePicker, RootHasNoParentEntry) {
  std::string first;
  keys.Key(27);
  keys.before_read = [&] { first = ListRow(1).substr(2, 3); };
  Result("/*.NO_SUCH_MASK");
  EXPECT_FALSE(first.empty());
  EXPECT_NE(first, "../");
}

TEST_F(FilePicker, ScrollsPast32Entries) {
  // ".." and 37 files: 38 entries, the maximum scroll is 2.
  for (int i = 1; i <= 37; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.BIN", i);
    File(name);
  }
  for (int i = 0; i < 3; ++i) keys.Extended(scan::kRight);
  for (int i = 0; i < 7; ++i) keys.Extended(scan::kDown);
  keys.Extended(scan::kDown).Extended(scan::kDown);  // scroll 1, scroll 2
  keys.Extended(scan::kDown);                        // nothing more
  keys.Key(13);
  std::string last_row;
  keys.before_read = [&] { last_row = ListRow(8); };
  // At scroll 2 the last row holds entries 37 and 38; column 3 moved to column 1.
  EXPECT_EQ(Result(Pattern("*.BIN")), dir.string() + "/F37.BIN");
  EXPECT_EQ(last_row.substr(0, 32), "  F36     .BIN    F37     .BIN  ");
  EXPECT_EQ(last_row.substr(32), std::string(32, ' '));
}

TEST_F(FilePicker, PageKeysMoveByOneGridRow) {
  for (int i = 1; i <= 47; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.BIN", i);
    File(name);
  }
  std::string first;
  keys.before_read = [&] { first = ListRow(1).substr(2, 12); };
  keys.Extended(scan::kPgDn).Extended(scan::kPgDn).Extended(scan::kPgDn).Extended(scan::kPgDn);
  keys.Extended(scan::kPgDn);  // beyond the maximum of 4
  keys.Extended(scan::kPgUp);
  keys.Extended(scan::kUp);  // on row 1 Up scrolls back as well
  keys.Key(13);
  // Scroll 2: the first row shows entries 9-12; the highlight is on entry 9.
  EXPECT_EQ(Result(Pattern("*.BIN")), dir.string() + "/F08.BIN");
  EXPECT_EQ(first, "F08     .BIN");
}

TEST_F(FilePicker, LeftAndRightStopAtTheRowsEnds) {
  File("a.rov");
  keys.Extended(scan::kLeft);                        // column 0: nothing
  keys.Extended(scan::kRight).Extended(scan::kRight);  // the last entry of a short row
  keys.Extended(scan::kDown);                        // no entry below
  keys.Key(13);
  EXPECT_EQ(Result(Pattern("*.rov")), dir.string() + "/a.rov");
}

TEST_F(FilePicker, LongNamesAreCutOnScreenButPickedWhole) {
  File("a_very_long_file_name.rov");
  std::string page, field;
  keys.before_read = [&] {
    page = ListRow(1).substr(18, 16);
    field = ListRow(1).substr(17, 15);
  };
  keys.Extended(scan::kRight).Extended(scan::kLeft).Extended(scan::kRight).Key(13);
  EXPECT_EQ(Result(Pattern("*.ROV")), dir.string() + "/a_very_long_file_name.rov");
  EXPECT_EQ(page, "a_very_long_f   ");
  EXPECT_EQ(field, " a_very_long_f ");
}

TEST_F(FilePicker, MissingDirectoryGivesTheEmptyText) {
  const auto cells = screen.cells;
  EXPECT_EQ(Result(Pattern("nope/*.ROV")), "");
  EXPECT_EQ(screen.cells, cells);
  EXPECT_EQ(keys.reads(), 0u);
}

TEST_F(FilePicker, DirectoryThatCannotBeEnteredKeepsTheListOpen) {
  Dir("gone");
  File("x.rov");
  const auto bells = screen.bells;
  keys.Extended(scan::kRight).Key(13);  // gone/, removed just before Enter
  keys.Extended(scan::kRight).Extended(scan::kRight).Key(13);
  keys.before_read = [this] {
    if (keys.reads() == 2) fs::remove(dir / "gone");
  };
  EXPECT_EQ(Result(Pattern("*.rov")), dir.string() + "/x.rov");
  EXPECT_EQ(screen.bells - bells, 1u);
}

}  // namespace
