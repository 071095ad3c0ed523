#include <optional>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "ui/help.h"

namespace {

using editor_test::Bytes;
using editor_test::EditCase;
using editor_test::EditorFixture;
using editor_test::Keys;
namespace scan = platform::scan;

const std::string A200(200, 'a'), B100(100, 'b'), A255(255, 'a');

const EditCase kCases[] = {
    // Typing.
    {"letter in column 10 of an empty line", {""}, 10, 1, {{'x'}}, {"         x"}, 11, 1},
    {"blanks typed at the end go when the line is left", {"ab", "cd"}, 3, 1,
     {{' '}, {' '}, {24}}, {"ab", "cd"}, 5, 2},
    {"insert mode", {"abc"}, 2, 1, {{'X'}}, {"aXbc"}, 3, 1},
    {"overwrite mode", {"abc"}, 2, 1, {{'X'}}, {"aXc"}, 3, 1, 0, true},
    {"overwrite past the end", {"ab"}, 5, 1, {{'X'}}, {"ab  X"}, 6, 1, 0, true},
    {"code page 437 letter", {""}, 1, 1, {{0x84}, {0xE1}}, {Bytes({0x84, 0xE1})}, 3, 1},
    {"full line ending in a blank drops it", {std::string(254, 'a') + " "}, 1, 1, {{'X'}},
     {"X" + std::string(254, 'a')}, 2, 1},
    {"full line refuses a character", {A255}, 1, 1, {{'X'}}, {A255}, 1, 1, 1},
    {"full line refuses in overwrite mode", {A255}, 1, 1, {{'X'}}, {A255}, 1, 1, 1, true},
    {"column 256 refuses", {"ab"}, 256, 1, {{'X'}}, {"ab"}, 256, 1, 1},
    {"typing in column 255", {""}, 255, 1, {{'X'}}, {std::string(254, ' ') + "X"}, 256, 1},
    // Cursor keys.
    {"right", {"ab"}, 254, 1, {{4}}, {"ab"}, 255, 1},
    {"right stops at 255", {"ab"}, 255, 1, {{4}}, {"ab"}, 255, 1},
    {"left", {"ab"}, 5, 1, {{19}}, {"ab"}, 4, 1},
    {"left stops at 1", {"ab"}, 1, 1, {{19}}, {"ab"}, 1, 1},
    {"up", {"a", "b"}, 1, 2, {{5}}, {"a", "b"}, 1, 1},
    {"down", {"a", "b"}, 1, 1, {{24}}, {"a", "b"}, 1, 2},
    {"tab from 1", {""}, 1, 1, {{9}}, {""}, 8, 1},
    {"tab from 8", {""}, 8, 1, {{9}}, {""}, 16, 1},
    {"tab from 245", {""}, 245, 1, {{9}}, {""}, 248, 1},
    {"tab from 246", {""}, 246, 1, {{9}}, {""}, 246, 1},
    {"tab inserts nothing", {"abcdefghij"}, 1, 1, {{9}}, {"abcdefghij"}, 8, 1},
    // Del.
    {"del", {"abc"}, 2, 1, {{7}}, {"ac"}, 2, 1},
    {"del at the end joins", {"ab", "cd"}, 3, 1, {{7}}, {"abcd"}, 3, 1},
    {"del past the end pads and joins", {"ab", "cd"}, 5, 1, {{7}}, {"ab  cd"}, 5, 1},
    {"del on an empty last line", {"x", ""}, 1, 2, {{7}}, {"x", ""}, 1, 2},
    {"del join too long", {A200, B100}, 201, 1, {{7}}, {A200, B100}, 201, 1, 1},
    // Backspace.
    {"backspace", {"abc"}, 3, 1, {{8}}, {"ac"}, 2, 1},
    {"backspace past the end only moves", {"ab"}, 5, 1, {{8}}, {"ab"}, 4, 1},
    {"backspace in column 1 of line 1", {"ab"}, 1, 1, {{8}}, {"ab"}, 1, 1},
    {"backspace in column 1 joins", {"ab", "cd"}, 1, 2, {{8}}, {"abcd"}, 3, 1},
    {"backspace join too long still moves", {A200, B100}, 1, 2, {{8}}, {A200, B100}, 201, 1, 1},
    // Words.
    {"word left from the end", {"foo bar"}, 8, 1, {{1}}, {"foo bar"}, 5, 1},
    {"word left inside a word", {"foo bar"}, 6, 1, {{1}}, {"foo bar"}, 5, 1},
    {"word left to the first word", {"foo bar"}, 5, 1, {{1}}, {"foo bar"}, 1, 1},
    {"word left far past the end", {"foo"}, 50, 1, {{1}}, {"foo"}, 1, 1},
    {"word left from column 1 of line 2", {"ab", "cd"}, 1, 2, {{1}}, {"ab", "cd"}, 3, 1},
    {"word left on line 1 without a word", {"  ,"}, 3, 1, {{1}}, {"  ,"}, 1, 1},
    {"word right", {"foo bar"}, 1, 1, {{6}}, {"foo bar"}, 5, 1},
    {"word right to the end", {"foo bar"}, 5, 1, {{6}}, {"foo bar"}, 8, 1},
    {"word right across punctuation", {"a, b"}, 1, 1, {{6}}, {"a, b"}, 4, 1},
    {"word right onto indented line", {"ab", "  cd"}, 3, 1, {{6}}, {"ab", "  cd"}, 3, 2},
    {"word right onto a word", {"ab", "cd"}, 3, 1, {{6}}, {"ab", "cd"}, 1, 2},
    {"word right onto an empty line", {"ab", ""}, 3, 1, {{6}}, {"ab", ""}, 1, 2},
    {"word right at the end of the text", {"ab"}, 3, 1, {{6}}, {"ab"}, 3, 1},
    {"umlauts are word characters", {"\x84\x94\x81 x"}, 1, 1, {{6}}, {"\x84\x94\x81 x"}, 5, 1},
    // Enter and Ctrl+N.
    {"enter splits", {"ABCDEF"}, 4, 1, {{13}}, {"ABC", "DEF"}, 1, 2},
    {"enter at the end", {"AB"}, 3, 1, {{13}}, {"AB", ""}, 1, 2},
    {"enter in overwrite mode moves", {"ABCDEF", "x"}, 4, 1, {{13}}, {"ABCDEF", "x"}, 1, 2, 0, true},
    {"enter in overwrite mode on the last line", {"ABC"}, 3, 1, {{13}}, {"ABC"}, 1, 1, 0, true},
    {"ctrl+n splits and stays", {"ABCDEF"}, 4, 1, {{14}}, {"ABC", "DEF"}, 4, 1},
    {"ctrl+n tail keeps blanks until stored", {"AB  CD"}, 3, 1, {{14}}, {"AB", "  CD"}, 3, 1},
    // Ctrl+P.
    {"ctrl+p letter", {""}, 1, 1, {{16}, {'a'}}, {Bytes({1})}, 2, 1},
    {"ctrl+p control", {""}, 1, 1, {{16}, {1}}, {Bytes({1})}, 2, 1},
    {"ctrl+p esc", {""}, 1, 1, {{16}, {27}}, {Bytes({27})}, 2, 1},
    {"ctrl+p enter", {""}, 1, 1, {{16}, {13}}, {""}, 1, 1},
    {"ctrl+p ctrl+j", {""}, 1, 1, {{16}, {10}}, {""}, 1, 1},
    {"ctrl+p ctrl+z", {""}, 1, 1, {{16}, {26}}, {""}, 1, 1},
    {"ctrl+p extended key", {""}, 1, 1, {{16}, {0, scan::kF2}}, {Bytes({0})}, 2, 1},
    // Ctrl+T.
    {"ctrl+t word and blanks", {"foo  bar"}, 1, 1, {{20}}, {"bar"}, 1, 1},
    {"ctrl+t comma and blank", {"a, b"}, 2, 1, {{20}}, {"ab"}, 2, 1},
    {"ctrl+t inside a word", {"foobar baz"}, 4, 1, {{20}}, {"foobaz"}, 4, 1},
    {"ctrl+t past the end joins", {"ab", "cd"}, 4, 1, {{20}}, {"ab cd"}, 4, 1},
    // Ctrl+Y.
    {"ctrl+y on the only line", {"abc"}, 3, 1, {{25}}, {""}, 1, 1},
    {"ctrl+y on the first of two", {"a", "b"}, 2, 1, {{25}}, {"b"}, 1, 1},
    {"ctrl+y in the middle", {"a", "b", "c"}, 1, 2, {{25}}, {"a", "c"}, 1, 2},
    {"ctrl+y on the last", {"a", "b"}, 1, 2, {{25}}, {"a", ""}, 1, 2},
    {"ctrl+y drops unsaved changes", {"a", "b"}, 1, 1, {{'x'}, {25}}, {"b"}, 1, 1},
    // Ignored keys.
    {"ignored control keys", {"abc"}, 2, 1, {{2}, {10}, {15}, {28}, {29}, {30}, {31}},
     {"abc"}, 2, 1},
    {"ctrl+l without a search", {"abc"}, 2, 1, {{12}}, {"abc"}, 2, 1},
    {"untranslated extended key", {"abc"}, 2, 1, {{0, scan::kF2}, {'x'}}, {"axbc"}, 3, 1},
    {"lone zero", {"abc"}, 2, 1, {{0}, {'x'}}, {"axbc"}, 3, 1},
    // Keys that end editing: what follows is not read.
    {"esc", {"abc"}, 1, 1, {{27}, {'x'}}, {"abc"}, 1, 1},
    {"f10", {"abc"}, 1, 1, {{0, scan::kF10}, {'x'}}, {"abc"}, 1, 1},
    {"ctrl+k d", {"abc"}, 1, 1, {{11}, {'d'}, {'x'}}, {"abc"}, 1, 1},
    {"ctrl+k X", {"abc"}, 1, 1, {{11}, {'X'}, {'x'}}, {"abc"}, 1, 1},
    {"ctrl+k ctrl+s", {"abc"}, 1, 1, {{11}, {19}, {'x'}}, {"abc"}, 1, 1},
    {"ctrl+k q", {"abc"}, 1, 1, {{11}, {'q'}, {'x'}}, {"abc"}, 1, 1},
    {"ctrl+k m", {"abc"}, 1, 1, {{11}, {'M'}, {'x'}}, {"abc"}, 1, 1},
    {"ctrl+k enter", {"abc"}, 1, 1, {{11}, {13}, {'x'}}, {"abc"}, 1, 1},
    {"ctrl+k esc", {"abc"}, 1, 1, {{11}, {27}, {'x'}}, {"abc"}, 1, 1},
    {"ctrl+q esc", {"abc"}, 1, 1, {{17}, {27}, {'x'}}, {"abc"}, 1, 1},
    {"ctrl+k other key", {"abc"}, 1, 1, {{11}, {'z'}, {'x'}}, {"xabc"}, 2, 1},
    // Ctrl+Q.
    {"ctrl+q s", {"abc"}, 3, 1, {{17}, {'s'}}, {"abc"}, 1, 1},
    {"home", {"abc"}, 3, 1, {{0, scan::kHome}}, {"abc"}, 1, 1},
    {"ctrl+q d", {"abc  "}, 1, 1, {{17}, {'D'}}, {"abc"}, 4, 1},
    {"end", {"abc"}, 1, 1, {{0, scan::kEnd}}, {"abc"}, 4, 1},
    {"end of a full line", {A255}, 1, 1, {{17}, {4}}, {A255}, 256, 1},
    {"ctrl+q l restores the line", {"abc"}, 1, 1, {{'X'}, {'Y'}, {17}, {'l'}}, {"abc"}, 3, 1},
    {"ctrl+q l clamps the column", {"abc"}, 4, 1, {{'X'}, {'Y'}, {17}, {12}}, {"abc"}, 4, 1},
    {"ctrl+q y", {"abcdef"}, 3, 1, {{17}, {'y'}}, {"ab"}, 3, 1},
    {"ctrl+q y past the end", {"ab"}, 5, 1, {{17}, {25}}, {"ab"}, 5, 1},
    {"ctrl+q f with an empty search text", {"abc"}, 2, 1, {{17}, {'f'}, {13}}, {"abc"}, 2, 1},
    {"ctrl+q a with an empty search text", {"abc"}, 2, 1, {{17}, {'A'}, {13}}, {"abc"}, 2, 1},
    {"ctrl+q other key", {"abc"}, 2, 1, {{17}, {'z'}, {'x'}}, {"axbc"}, 3, 1},
    // A second key that arrives as two codes is taken whole: its rest is
    // neither typed nor carried out.
    {"ctrl+q f2", {"abc"}, 2, 1, {{17}, {0, scan::kF2}, {'x'}}, {"axbc"}, 3, 1},
    {"ctrl+q home", {"abc"}, 3, 1, {{17}, {0, scan::kHome}, {'x'}}, {"abxc"}, 4, 1},
    {"ctrl+k f2", {"abc"}, 2, 1, {{11}, {0, scan::kF2}, {'x'}}, {"axbc"}, 3, 1},
    {"ctrl+k end ends as ctrl+k q", {"abc"}, 1, 1, {{11}, {0, scan::kEnd}, {'x'}}, {"abc"}, 1, 1},
    {"ctrl+p end", {"abc"}, 1, 1, {{16}, {0, scan::kEnd}, {'x'}}, {Bytes({17}) + "xabc"}, 3, 1},
};

using Commands = EditorFixture;

TEST_F(Commands, KeyTable) {
  for (const EditCase& c : kCases)
    RunCase(c, [&] { EXPECT_TRUE(script.empty() || script.size() == 1) << "at most the key after an exit"; });
}

TEST_F(Commands, TypingRedrawsFromTheCursor) {
  SetLines({"abc"});
  column = 2;
  T("X");
  Run();
  EXPECT_EQ(Trim(TextRow(1)), "aXbc");
  EXPECT_EQ(TextCell(2, 1), (platform::Cell{'X', 0x0B}));
}

TEST_F(Commands, OverwriteWritesOneCell) {
  SetLines({"abc"});
  session.OverwriteMode = true;
  column = 2;
  T("X");
  Run();
  EXPECT_EQ(Trim(TextRow(1)), "aXc");
}

TEST_F(Commands, LiteralShowsItsMarkAndControlCharacterIsRed) {
  std::string during;
  script.push_back({16});
  script.push_back({27});
  keys.before_read = [this, &during, feed = keys.before_read] {
    if (keys.reads() == 1) during = StatusRow(2);
    feed();
  };
  Run();
  EXPECT_EQ(during, "^P");
  EXPECT_EQ(StatusRow(3), "   ");
  EXPECT_EQ(Lines(), (std::vector<std::string>{Bytes({27})}));
  EXPECT_EQ(TextCell(1, 1), (platform::Cell{'[', 0x04}));
}

TEST_F(Commands, QuickAndBlockPrefixesShowTheirMark) {
  const auto feed = keys.before_read;
  for (std::uint8_t prefix : {17, 11}) {
    std::string during;
    script.push_back({prefix});
    script.push_back({'z'});
    keys.before_read = [this, &during, feed] {
      if (!script.empty() && script.front() == std::vector<std::uint8_t>{'z'})
        during = StatusRow(2);
      feed();
    };
    Run();
    EXPECT_EQ(during, prefix == 17 ? "^Q" : "^K");
    EXPECT_EQ(StatusRow(3), "   ");
    ui::CloseWindow(ui);
    keys.before_read = feed;
  }
}

// Ctrl+K B, K and H are no commands: like any other second key without a
// command they leave the text, the cursor and every cell as they were, but
// for the mark shown while the second key is awaited, and the next key is
// handled as usual.
TEST_F(Commands, CtrlKBKAndHDoWhatAnyOtherSecondKeyDoes) {
  const auto feed = keys.before_read;
  // Every cell and the cursor.
  const auto Shown = [&] {
    std::vector<int> v;
    for (const platform::Cell& c : screen.cells) v.push_back(c.ch << 8 | c.attr);
    v.push_back(screen.cursor_col);
    v.push_back(screen.cursor_row);
    return v;
  };
  // What the screen shows when the key after Ctrl+K and its second key is read.
  const auto run = [&](std::uint8_t second) {
    SetLines({"abc", "def"});
    position = editor::EditorPosition{2, 2, 2};
    std::string during;
    std::vector<int> after;
    script.push_back({11});
    script.push_back({second});
    script.push_back({'x'});
    keys.before_read = [&] {
      if (!script.empty() && script.front() == std::vector<std::uint8_t>{second})
        during = StatusRow(2);
      if (!script.empty() && script.front() == std::vector<std::uint8_t>{'x'})
        after = Shown();
      feed();
    };
    Run();
    keys.before_read = feed;
    ui::CloseWindow(ui);
    EXPECT_EQ(during, "^K");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"abc", "dxef"}));
    EXPECT_EQ(column, 3);
    EXPECT_EQ(line, 2u);
    return after;
  };
  const std::vector<int> other = run('z');
  ASSERT_FALSE(other.empty());
  for (const std::uint8_t second : std::vector<std::uint8_t>{'B', 'b', 2, 'K', 'k', 11, 'H', 'h', 8}) {
    SCOPED_TRACE(second);
    EXPECT_TRUE(run(second) == other) << "a cell differs from Ctrl+K Z's";
  }
}

TEST_F(Commands, StartAndEndOfText) {
  NumberedLines(40);
  ReplaceText(heap, *editor::LastNode(text.first), "end  ");
  line = 30;
  row = 10;
  column = 50;
  K({17, 'c'});
  Run();
  EXPECT_EQ(line, 40);
  EXPECT_EQ(row, 16);
  EXPECT_EQ(column, 4);
  EXPECT_EQ(Trim(TextRow(1)), "L25");
  EXPECT_EQ(Lines().back(), "end");

  Ext(scan::kCtrlPgUp);
  Run();
  EXPECT_EQ(line, 1);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(Trim(TextRow(1)), "L1");

  line = 1;
  row = 1;
  Ext(scan::kCtrlPgDn);
  Run();
  EXPECT_EQ(line, 40);
  EXPECT_EQ(row, 16);
}

TEST_F(Commands, EndOfTextScrollsToALongLastLine) {
  SetLines({"a", std::string(100, 'z')});
  K({17, 3});
  Run();
  EXPECT_EQ(column, 101);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(TextRow(2), std::string(74, 'z') + " ");  // columns 27 to 101
}

TEST_F(Commands, TopAndBottomOfWindow) {
  NumberedLines(40);
  line = 20;
  row = 10;
  K({17, 'e'});
  Run();
  EXPECT_EQ(line, 11);
  EXPECT_EQ(row, 1);
  Ext(scan::kCtrlEnd);
  Run();
  EXPECT_EQ(line, 26);
  EXPECT_EQ(row, 16);
  Ext(scan::kCtrlHome);
  Run();
  EXPECT_EQ(line, 11);
  EXPECT_EQ(row, 1);

  NumberedLines(5);
  line = 2;
  row = 2;
  K({17, 24});
  Run();
  EXPECT_EQ(line, 5);
  EXPECT_EQ(row, 5);
}

TEST_F(Commands, DeleteFirstLineReplacesTheTextsFirstNode) {
  SetLines({"a", "b", "c"});
  editor::LineNode* second = text.first->next;
  K({25});
  Run();
  EXPECT_EQ(text.first, second);
  EXPECT_EQ(text.first->prev, nullptr);
  EXPECT_EQ(Trim(TextRow(1)), "b");
  EXPECT_EQ(Trim(TextRow(2)), "c");
  EXPECT_EQ(Trim(TextRow(3)), "");
}

TEST_F(Commands, JoinRedrawsTheRowsBelow) {
  SetLines({"ab", "cd", "ef"});
  column = 3;
  K({7});
  Run();
  EXPECT_EQ(Trim(TextRow(1)), "abcd");
  EXPECT_EQ(Trim(TextRow(2)), "ef");
  EXPECT_EQ(Trim(TextRow(3)), "");
}

TEST_F(Commands, HelpKeyShowsTheHelpAndEditingGoesOn) {
  editor_test::TempDir dir;
  const std::string help = dir.File("ROVA.HLP");
  {
    std::string body = "#Anfang\r\n10 5 40 10\r\nHilfe zum Editor\r\n#\r\nhelpend\r\n";
    platform::WriteWholeFile(help, std::span(reinterpret_cast<const std::uint8_t*>(body.data()),
                                             body.size()));
  }
  ASSERT_TRUE(ui::BindHelpFile(ui, help));
  SetLines({"abc"});
  std::string seen;
  Ext(scan::kF1);
  K({27});  // leaves the help
  T("x");
  keys.before_read = [this, &seen, feed = keys.before_read] {
    if (keys.reads() == 2) {
      for (int c = 11; c <= 30; ++c) seen += static_cast<char>(screen.at(c, 6).ch);
    }
    feed();
  };
  Run();
  EXPECT_NE(seen.find("Hilfe zum Editor"), std::string::npos) << seen;
  EXPECT_EQ(Lines(), (std::vector<std::string>{"xabc"}));
  EXPECT_EQ(Trim(TextRow(1)), "xabc");
}

TEST_F(Commands, LowMemoryWarnsBeforeEveryKey) {
  SetLines({"abc"});
  heap.budget = heap.in_use + 5000;
  const auto bells = screen.bells;
  K({4, 4});
  Run();
  EXPECT_EQ(screen.bells - bells, 3u);
  EXPECT_EQ(StatusRow(13), "SpeicherVoll!");
  EXPECT_EQ(column, 3);  // editing goes on
}

TEST_F(Commands, PositionIsKeptForTheNextRun) {
  NumberedLines(50);
  K({3, 4, 4});
  Run();
  ui::CloseWindow(ui);
  EXPECT_EQ(line, 16);
  EXPECT_EQ(column, 3);
  K({'x'});
  Run();
  EXPECT_EQ(Lines()[15], "L1x6");
}

TEST_F(Commands, WithoutStatusLineTheFirstRowIsText) {
  NumberedLines(30);
  K({17, 'x'});
  Run(75, 18, false);
  EXPECT_EQ(row, 17);
  EXPECT_EQ(line, 17);
  EXPECT_EQ(Trim(TextRow(1, 75, false)), "L1");
  EXPECT_EQ(Trim(TextRow(18, 75, false)), "L18");
}

// Told to end in the middle of a command: each prompt and question ends as
// cancelled (Esc alone would not end them), nothing of the half-typed command
// is carried out, and the editor ends with the text as it was.
TEST_F(Commands, EndRequestEndsEveryPromptAsCancelled) {
  editor_test::TempDir dir;
  const std::string name = dir.File("B");
  ASSERT_LE(name.size(), 40u);
  constexpr int kQ = 17, kK = 11, kEnter = 13, kRight = 4;
  struct Case {
    const char* what;
    std::vector<int> keys;
  } cases[] = {
      {"search text", {kQ, 'f', 'l', 'a'}},
      {"replacement", {kQ, 'a', 'l', 'a', kEnter, 'h', 'o'}},
      {"options", {kQ, 'a', 'l', 'a', kEnter, 'h', 'o', kEnter, 'n'}},
      {"replace question", {kQ, 'a', 'l', 'a', kEnter, 'h', 'o', kEnter, kEnter}},
      {"block start", {kK, 'c', kRight}},
      {"block target", {kK, 'v', kEnter, kRight, kEnter}},
      {"file to read", {kK, 'r'}},
      {"file to write", {kK, 'w', kEnter, kRight, kEnter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLines({"lade 1", "ende"});
    column = line = row = 1;
    // Typed ahead; the end comes once they have been read.
    keys = platform::ScriptedKeys();
    for (int k : c.keys) keys.Key(static_cast<std::uint8_t>(k));
    if (std::string_view(c.what).starts_with("file")) keys.Type(name);
    keys.EndWhenDone();
    Run();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"lade 1", "ende"}));
    EXPECT_FALSE(dir.Exists("B"));
    EXPECT_LT(keys.reads(), 100u) << "no key loop went on";
    ui::CloseWindow(ui);
  }
}

}  // namespace

namespace {

// A watch over the text as the journal keeps one: an observer of the text
// and the editor's wake-up a second after the first change it has not seen.
// What it sees it reads from the text itself.
class TextWatch final : public editor::TextObserver, public editor::EditorWakeUp {
 public:
  explicit TextWatch(editor::EditorText& text) : text_(text) { editor::AddObserver(text_, this); }
  ~TextWatch() override { editor::RemoveObserver(text_, this); }
  void TextChanged(const editor::EditorText&, const editor::TextChange&) override { changed_ = true; }
  void TextReplaced(const editor::EditorText&) override { changed_ = true; }
  std::optional<std::uint64_t> DueMs(std::uint64_t now_ms) override {
    if (!changed_) return std::nullopt;
    if (!since_ms_) since_ms_ = now_ms;
    return *since_ms_ + 1000;
  }
  void Run() override {
    changed_ = false;
    since_ms_.reset();
    std::string all;
    for (const editor::LineNode* n = text_.first; n != nullptr; n = n->next) {
      if (n != text_.first) all += '|';
      all += n->text.view();
    }
    seen.push_back(all);
  }
  std::vector<std::string> seen;

 private:
  editor::EditorText& text_;
  bool changed_ = false;
  std::optional<std::uint64_t> since_ms_;
};

// The wake-up runs a second after a change of the text, once for the changes
// it has not yet seen, and for nothing else: moving about, or keys that leave
// the text as it is, make it due neither at once nor after the change it has
// already seen. The text it reads then holds the line under the cursor as
// storing it gives, without its trailing blanks: nothing is handed to it.
struct WakeUpCase {
  const char* name;
  std::vector<std::string> lines;
  Keys keys;  // each group arrives whole when the editor reads a key
  std::vector<std::string> seen;
  std::vector<std::uint16_t> delays;
};

TEST_F(Commands, TheWakeUpHearsOfEachChangeOnceAndOfNoMove) {
  const WakeUpCase cases[] = {
      {"moves only", {"abc"}, {{4}, {4}, {19}}, {}, {}},
      {"a change, then moves", {"abc"}, {{'x'}, {4}, {4}}, {"xabc"}, {1000}},
      {"two changes at once, then moves", {"abc"}, {{'x', 'y'}, {4}, {4}}, {"xyabc"}, {1000}},
      {"a change after the wake-up ran", {"abc"}, {{'x'}, {'y'}, {4}}, {"xabc", "xyabc"},
       {1000, 1000}},
      {"a blank at the line end", {"abc"}, {{17, 'd'}, {' '}, {4}}, {}, {}},
      {"typed at the line end, a blank after it", {"abc"}, {{17, 'd'}, {'x', ' '}, {4}},
       {"abcx"}, {1000}},
      {"a change and its undo", {"abc"}, {{'x'}, {21}, {4}}, {"xabc", "abc"}, {1000, 1000}},
      {"a line of blanks left, then a change", {"   ", "abc"}, {{24}, {'x'}, {4}},
       {"|abc", "|xabc"}, {1000, 1000}},
      {"only a line of blanks stored", {"   ", "abc"}, {{4}, {4}}, {"|abc"}, {1000}},
  };
  for (const WakeUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetLines(c.lines);
    position = editor::EditorPosition{1, 1, 1};
    ResetSession();
    TextWatch watch(text);
    session.wake_up = &watch;
    for (const auto& group : c.keys) Burst(group);
    const std::size_t delays_before = clock.delays().size();
    Run();
    ui::CloseWindow(ui);
    session.wake_up = nullptr;
    EXPECT_EQ(watch.seen, c.seen);
    EXPECT_EQ(std::vector<std::uint16_t>(clock.delays().begin() + static_cast<std::ptrdiff_t>(delays_before),
                                         clock.delays().end()),
              c.delays);
  }
}

}  // namespace
