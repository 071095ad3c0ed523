#include <string>

#include "platform/keys.h"
#include "ui/lineinput.h"
#include "ui_fixture.h"

namespace {

namespace scan = platform::scan;

struct LineInput : ui_test::UiFixture {
  // A box like the file commands' with the field after a prompt.
  void Open(int prompt_len) {
    ui::OpenBox(ui, 13, 15, 55, 18);
    console.GotoXY(prompt_len + 1, 1);
  }
  std::string Field(int from, int n) const { return Row(16, 13 + from, 13 + from + n - 1); }
  int CursorCol() const { return screen.cursor_col - 13; }  // window column
};

struct EditCase {
  const char* what;
  const char* start;
  int width;
  std::vector<std::vector<std::uint8_t>> keys;  // Enter follows
  const char* want;
  int bells;
};

const EditCase kCases[] = {
    {"first key replaces", "ABC", 8, {{'x'}}, "x", 0},
    {"left then type inserts", "ABC", 8, {{19}, {'x'}}, "ABxC", 0},
    {"left at the start beeps", "AB", 8, {{19}, {19}, {19}}, "AB", 1},
    {"right at the end beeps", "AB", 8, {{4}}, "AB", 1},
    {"right after left", "AB", 8, {{19}, {19}, {4}, {'x'}}, "AxB", 0},
    {"full field refuses the first key", "ABCD", 4, {{'x'}}, "ABCD", 1},
    {"full field refuses after moving", "ABCD", 4, {{19}, {'x'}}, "ABCD", 1},
    {"home", "ABC", 8, {{17}, {19}, {'x'}}, "xABC", 0},
    {"ctrl+q s", "ABC", 8, {{17}, {'s'}, {'x'}}, "xABC", 0},
    {"end", "ABC", 8, {{17}, {19}, {17}, {4}, {'x'}}, "ABCx", 0},
    {"ctrl+q other key", "ABC", 8, {{17}, {'z'}, {'x'}}, "ABCx", 0},
    {"home as extended key", "ABC", 8, {{0, scan::kHome}, {'x'}}, "xABC", 0},
    {"end as extended key", "ABC", 8, {{0, scan::kHome}, {0, scan::kEnd}, {'x'}}, "ABCx", 0},
    {"word left twice", "ABC.DEF", 10, {{1}, {1}, {'x'}}, "xABC.DEF", 0},
    {"word left once", "ABC.DEF", 10, {{1}, {'x'}}, "ABC.xDEF", 0},
    {"word right", "ABC.DEF", 10, {{17}, {19}, {6}, {'x'}}, "ABC.xDEF", 0},
    {"word right to the end", "ABC.DEF", 10, {{17}, {19}, {6}, {6}, {'x'}}, "ABC.DEFx", 0},
    {"ctrl+t", "ABC.DEF", 10, {{17}, {19}, {20}}, "DEF", 0},
    {"ctrl+t at the end", "ABC", 10, {{20}}, "ABC", 0},
    {"backspace", "ABC", 8, {{8}}, "AB", 0},
    {"backspace at the start beeps", "AB", 8, {{17}, {19}, {8}}, "AB", 1},
    {"del", "ABC", 8, {{19}, {19}, {7}}, "AC", 0},
    {"del at the end beeps", "ABC", 8, {{7}}, "ABC", 1},
    {"ctrl+y clears", "ABC", 8, {{25}}, "", 0},
    {"ctrl+y then type", "ABC", 8, {{25}, {'q'}}, "q", 0},
    {"pgup restores", "ABC", 8, {{8}, {8}, {'z'}, {18}}, "ABC", 0},
    {"paragraph sign is a character", "", 8, {{21}}, "\x15", 0},
    {"umlaut", "", 8, {{0x84}}, "\x84", 0},
    {"other control keys do nothing", "AB", 8, {{2}, {9}, {0}, {5}, {24}, {22}}, "AB", 0},
    {"first key that moves keeps the text", "ABC", 8, {{19}, {4}, {'x'}}, "ABCx", 0},
    // Extended keys the field has no use for are dropped whole: their scan
    // code is no character (F2 would type "<", F5 "?", Alt+X "-").
    {"function key as the first key", "ABC", 8, {{0, scan::kF2}}, "ABC", 0},
    {"function key, then typing inserts", "ABC", 8, {{0, scan::kF2}, {'x'}}, "ABCx", 0},
    {"function key after moving", "ABC", 8, {{19}, {0, scan::kF5}, {'x'}}, "ABxC", 0},
    {"alt letter", "", 8, {{0, scan::kAltX}, {0, scan::kF12}}, "", 0},
    {"ctrl+q then a function key", "ABC", 8, {{17}, {0, scan::kF2}, {'x'}}, "ABCx", 0},
};

TEST_F(LineInput, KeyTable) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Open(10);
    for (const auto& k : c.keys)
      for (auto b : k) keys.Key(b);
    keys.Key(13);
    platform::String80 text = c.start;
    const auto bells = screen.bells;
    ui::EditLine(ui, text, c.width);
    EXPECT_EQ(text.str(), c.want);
    EXPECT_EQ(ui.reader.LastKey, 13);
    EXPECT_EQ(screen.bells - bells, static_cast<unsigned>(c.bells));
    EXPECT_EQ(keys.pending(), 0u);
    // The field shows the text and underscores to its width.
    std::string shown = c.want;
    shown += std::string(static_cast<std::size_t>(c.width) - shown.size(), '_');
    EXPECT_EQ(Field(11, c.width), shown);
    ui::CloseWindow(ui);
  }
}

// A paste types its printable characters while the field has room; the rest,
// its line ends and its other control characters are dropped, and nothing
// of it ends the input: the Enter that follows is typed.
TEST_F(LineInput, APasteTypesItsPrintableCharactersAndLeavesTheFieldOpen) {
  struct Case {
    const char* what;
    const char* start;
    int width;
    std::vector<std::uint8_t> before;  // typed first
    std::string paste;
    const char* after;  // typed after the paste
    const char* want;
  } cases[] = {
      {"replaces the text as a first key does", "ABC", 8, {}, "xy", "", "xy"},
      {"at the cursor", "ABC", 8, {19}, "xy", "", "ABxyC"},
      {"line ends and control characters dropped", "", 10, {}, "a\r\nb\tc\x1b\x7f\x19", "", "abc"},
      {"up to the width", "", 4, {}, "123456", "", "1234"},
      {"a pasted Enter ends nothing", "", 8, {}, "ab\rcd", "", "abcd"},
      {"a pasted Esc cancels nothing", "AB", 8, {19}, "\x1bz", "", "AzB"},
      {"typing goes on after it", "", 8, {}, "ab", "c", "abc"},
      {"umlauts", "", 8, {}, "\x84\x94", "", "\x84\x94"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(10);
    for (auto b : c.before) keys.Key(b);
    keys.Paste(c.paste).Type(c.after).Key(13);
    platform::String80 text = c.start;
    ui::EditLine(ui, text, c.width);
    EXPECT_EQ(text.str(), c.want);
    EXPECT_EQ(ui.reader.LastKey, 13);
    EXPECT_EQ(keys.pending(), 0u);
    std::string shown = c.want;
    shown += std::string(static_cast<std::size_t>(c.width) - shown.size(), '_');
    EXPECT_EQ(Field(11, c.width), shown);
    ui::CloseWindow(ui);
  }
}

TEST_F(LineInput, StartShowsTextUnderscoresAndCursorAtTheEnd) {
  Open(10);
  std::string field;
  int cursor = 0;
  keys.Key(13);
  keys.before_read = [&] {
    field = Field(11, 9);
    cursor = CursorCol();
  };
  platform::String80 text = "ABC";
  ui::EditLine(ui, text, 8);
  EXPECT_EQ(field, "ABC_____ ");
  EXPECT_EQ(cursor, 14);
}

TEST_F(LineInput, FirstKeyShowsTheEmptiedField) {
  Open(0);
  keys.Type("x");
  keys.Key(27);
  platform::String80 text = "ABC";
  ui::EditLine(ui, text, 8);
  EXPECT_EQ(Field(1, 8), "x_______");
  EXPECT_EQ(ui.reader.LastKey, 27);
  EXPECT_EQ(text, "x");  // Esc also writes the text back
}

TEST_F(LineInput, DeletingRedrawsTheUnderscores) {
  Open(0);
  keys.Key(8).Key(19).Key(19).Key(7).Key(13);
  platform::String80 text = "ABCDE";
  ui::EditLine(ui, text, 8);
  EXPECT_EQ(text, "ABD");
  EXPECT_EQ(Field(1, 9), "ABD_____ ");
  keys.Key(17).Key(19).Key(20).Key(13);
  platform::String80 t2 = "ABC.DEF";
  console.GotoXY(1, 2);
  ui::EditLine(ui, t2, 10);
  EXPECT_EQ(Row(17, 14, 24), "DEF_______ ");
}

TEST_F(LineInput, FieldPastColumn80IsShortened) {
  // A whole-screen frameless window, so window column 60 is screen column 60.
  ui::OpenWindow(ui, 1, 1, 80, 25, 0x07, 0, {}, "");
  console.GotoXY(60, 3);
  const std::string long_text(25, 'n');
  platform::String80 text(long_text);
  std::string shown;
  keys.Key(27);
  keys.before_read = [&] { shown = Row(3, 60, 80); };
  ui::EditLine(ui, text, 30);
  EXPECT_EQ(text, std::string(20, 'n'));
  EXPECT_EQ(shown, std::string(20, 'n') + " ");
  EXPECT_EQ(ui.reader.LastKey, 27);
}

TEST_F(LineInput, LongerVariableIsCutToTheField) {
  Open(11);
  platform::String255 name = "/a/very/long/directory/name/that/goes/on/demo.rov";
  keys.Key(13);
  ui::EditLine(ui, name, 29);
  EXPECT_EQ(name, "/a/very/long/directory/name/t");
}

TEST_F(LineInput, CursorFollowsEveryAction) {
  Open(0);
  std::vector<int> cursors;
  keys.Key(19).Key(19).Key(17).Key(19).Key(17).Key(4).Key(13);
  keys.before_read = [&] { cursors.push_back(CursorCol()); };
  platform::String80 text = "ABCD";
  ui::EditLine(ui, text, 8);
  EXPECT_EQ(cursors, (std::vector<int>{5, 4, 3, 3, 1, 1, 5}));
}

}  // namespace
