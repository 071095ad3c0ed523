// Undo (Ctrl+U) and redo (Ctrl+Q U): which keys make one step, where the
// cursor goes, and what the history keeps.
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "editor/undo.h"
#include "platform/files.h"
#include "recording_fixture.h"

namespace {

using editor_test::Block;
using editor_test::EditCase;
using editor_test::Keys;
using editor_test::RecordingFixture;
using editor_test::Repeat;
using editor_test::Text;
using editor_test::Typed;
using editor_test::operator+;

constexpr std::uint8_t kRight = 4, kUp = 5, kDel = 7, kBackspace = 8, kEnter = 13,
                       kCtrlN = 14, kCtrlP = 16, kCtrlQ = 17, kLeft = 19, kCtrlT = 20,
                       kCtrlU = 21, kDown = 24, kCtrlY = 25;

const Keys kUndo{{kCtrlU}};
const Keys kRedo{{kCtrlQ}, {'u'}};

// line01 .. lineNN
Text Numbered(int n) { return editor_test::Numbered(n, "line%02d"); }

const Text kTen = Numbered(10);

const EditCase kCases[] = {
    // Typing.
    {"typed characters in one line are one step", {"abc"}, 4, 1, Typed("xyz") + kUndo, {"abc"}, 4, 1},
    {"a move ends the typing", {"ab"}, 3, 1, Typed("x") + Keys{{kLeft}} + Typed("y") + kUndo, {"abx"}, 3, 1},
    {"two runs, two undos", {"ab"}, 3, 1, Typed("x") + Keys{{kLeft}} + Typed("y") + kUndo + kUndo, {"ab"},
     3, 1},
    {"typing in two lines", {"ab", "cd"}, 3, 1, Typed("x") + Keys{{kDown}} + Typed("y") + kUndo,
     {"abx", "cd"}, 4, 2},
    {"overwrite mode", {"abc"}, 1, 1, Keys{{22}} + Typed("XY") + kUndo + Keys{{22}}, {"abc"}, 1, 1},
    {"a literal control character is a step of its own", {""}, 1, 1,
     Typed("a") + Keys{{kCtrlP}, {1}} + kUndo, {"a"}, 2, 1},
    {"trailing blanks typed and taken back", {"ab"}, 3, 1, Typed("  x") + kUndo, {"ab"}, 3, 1},
    // Enter and splitting.
    {"enter", {"abcdef"}, 4, 1, Keys{{kEnter}} + kUndo, {"abcdef"}, 4, 1},
    {"typing, then enter: two steps", {"abc"}, 2, 1, Typed("X") + Keys{{kEnter}} + kUndo, {"aXbc"}, 3,
     1},
    {"typing, then enter, both undone", {"abc"}, 2, 1, Typed("X") + Keys{{kEnter}} + kUndo + kUndo,
     {"abc"}, 2, 1},
    {"ctrl+n", {"abcd"}, 3, 1, Keys{{kCtrlN}} + kUndo, {"abcd"}, 3, 1},
    // Deleting.
    {"each del is a step", {"abcd"}, 1, 1, Keys{{kDel}, {kDel}} + kUndo, {"bcd"}, 1, 1},
    {"backspace joining two lines", {"ab", "cd"}, 1, 2, Keys{{kBackspace}} + kUndo, {"ab", "cd"}, 1,
     2},
    {"del joining the next line", {"ab", "cd"}, 3, 1, Keys{{kDel}} + kUndo, {"ab", "cd"}, 3, 1},
    {"a run of ctrl+y is one step", {"a", "b", "c", "d"}, 1, 1, Keys{{kCtrlY}, {kCtrlY}} + kUndo,
     {"a", "b", "c", "d"}, 1, 1},
    {"ctrl+y, a move, ctrl+y: two steps", {"a", "b", "c", "d"}, 1, 1,
     Keys{{kCtrlY}, {kDown}, {kCtrlY}} + kUndo, {"b", "c", "d"}, 1, 2},
    {"ctrl+y on the last line", {"a", "b"}, 2, 2, Keys{{kCtrlY}} + kUndo, {"a", "b"}, 2, 2},
    {"ctrl+y on the only line", {"only"}, 3, 1, Keys{{kCtrlY}} + kUndo, {"only"}, 3, 1},
    {"a run of ctrl+t is one step", {"one two three"}, 1, 1, Keys{{kCtrlT}, {kCtrlT}} + kUndo,
     {"one two three"}, 1, 1},
    {"ctrl+q y", {"abcdef"}, 3, 1, Keys{{kCtrlQ}, {'y'}} + kUndo, {"abcdef"}, 3, 1},
    // Redo.
    {"redo after undo", {"abc"}, 4, 1, Typed("x") + kUndo + kRedo, {"abcx"}, 5, 1},
    {"redo of two steps in order", {"abcdef"}, 4, 1,
     Keys{{kEnter}} + Typed("X") + kUndo + kUndo + kRedo + kRedo, {"abc", "Xdef"}, 2, 2},
    {"a new change after undo drops what could be redone", {"abc"}, 4, 1,
     Typed("x") + kUndo + Typed("y") + kRedo, {"abcy"}, 5, 1, 1},
    // The tail of a split keeps its blanks until the cursor comes by and
    // stores it: made again, the split gives the line as it was then.
    {"redo of a split whose tail of blanks was stored since", {"ab"}, 3, 1,
     Typed("  ") + Keys{{kLeft}, {kLeft}, {kCtrlN}, {kDown}} + kUndo + kRedo, {"ab", ""}, 3, 1},
    {"nothing to undo", {"abc"}, 2, 1, kUndo, {"abc"}, 2, 1, 1},
    {"nothing to redo", {"abc"}, 2, 1, kRedo, {"abc"}, 2, 1, 1},
    {"undo past the first step", {"abc"}, 4, 1, Typed("x") + kUndo + kUndo, {"abc"}, 4, 1, 1},
    // Ctrl+Q L goes back to the stored line as before, and is itself undone.
    {"ctrl+q l", {"abc"}, 4, 1, Typed("xy") + Keys{{kCtrlQ}, {'l'}}, {"abc"}, 4, 1},
    {"ctrl+q l undone", {"abc"}, 4, 1, Typed("xy") + Keys{{kCtrlQ}, {'l'}} + kUndo, {"abcxy"}, 6, 1},
    // Ctrl+U keeps its meaning while a block is marked: it cancels.
    {"ctrl+u while marking cancels, the next one undoes", {"abc"}, 4, 1,
     Typed("x") + Block('y') + kUndo + kUndo, {"abc"}, 4, 1},
    {"ctrl+q u while marking does nothing", {"abc"}, 4, 1,
     Typed("x") + kUndo + Block('y') + kRedo + kUndo + kRedo, {"abcx"}, 5, 1},
    // Blocks: the cursor goes to where the text changed.
    {"block delete", kTen, 5, 2,
     Block('y') + Keys{{kEnter}, {kDown}, {kDown}, {kLeft}, {kLeft}, {kEnter}} + Repeat(kDown, 4) +
         kUndo,
     kTen, 5, 2},
    {"block copy", kTen, 1, 2,
     Block('c') + Keys{{kEnter}, {kDown}, {kEnter}} + Repeat(kDown, 5) + Keys{{kEnter}} +
         Repeat(kUp, 6) + kUndo,
     kTen, 1, 8},
    {"block copy undone and redone", kTen, 1, 2,
     Block('c') + Keys{{kEnter}, {kDown}, {kEnter}} + Repeat(kDown, 5) + Keys{{kEnter}} + kUndo +
         kRedo,
     Text{"line01", "line02", "line03", "line04", "line05", "line06", "line07", "line02",
          "line08", "line09", "line10"},
     1, 8},
    // A move taken back: the cursor where the block is back, at its start.
    {"block move", kTen, 1, 2,
     Block('v') + Keys{{kEnter}, {kDown}, {kDown}, {kEnter}} + Repeat(kDown, 4) + Keys{{kEnter}} +
         kUndo,
     kTen, 1, 2},
    {"block move upwards", kTen, 1, 6,
     Block('v') + Keys{{kEnter}, {kDown}, {kDown}, {kEnter}} + Repeat(kUp, 5) + Keys{{kEnter}} +
         kUndo,
     kTen, 1, 6},
    {"block move within a line", {"ABCDEFGH"}, 3, 1,
     Block('v') + Keys{{kEnter}, {kRight}, {kRight}, {kRight}, {kEnter}} +
         Keys{{kCtrlQ}, {'d'}, {kEnter}} + kUndo,
     {"ABCDEFGH"}, 3, 1},
    {"block move within a line, redone", {"ABCDEFGH"}, 3, 1,
     Block('v') + Keys{{kEnter}, {kRight}, {kRight}, {kRight}, {kEnter}} +
         Keys{{kCtrlQ}, {'d'}, {kEnter}} + kUndo + kRedo,
     {"ABFGHCDE"}, 6, 1},
    {"block copy within a line", {"ABCDEFGH", "xy"}, 3, 1,
     Block('c') + Keys{{kEnter}, {kRight}, {kRight}, {kRight}, {kEnter}, {kDown}, {kEnter}} + kUndo,
     {"ABCDEFGH", "xy"}, 6, 2},
    {"block delete of whole lines to the end", kTen, 1, 8,
     Block('y') + Keys{{kEnter}, {kCtrlQ}, {'c'}, {kEnter}} + kUndo, kTen, 1, 8},
};

using Undo = RecordingFixture;

TEST_F(Undo, Cases) {
  for (const EditCase& c : kCases) RunCase(c);
}

// Replace: replacing without questions is one step, each confirmed
// replacement one step of its own.
TEST_F(Undo, Replacements) {
  const Text text{"ab ab", "x ab"};
  SetLines(text);
  Script(Keys{{kCtrlQ}, {'a'}} + Typed("ab\rZ\rgn\r") + kUndo);
  Run();
  EXPECT_EQ(Lines(), text);
  EXPECT_EQ(line, 1u);
  EXPECT_EQ(column, 1);
  ui::CloseWindow(ui);

  SetLines(text);
  position = editor::EditorPosition{};
  Script(Keys{{kCtrlQ}, {'a'}} + Typed("ab\rZ\rg\r") + Typed("jnj") + kUndo);
  Run();
  EXPECT_EQ(Lines(), (Text{"Z ab", "x ab"}));
  EXPECT_EQ(line, 2u);
  EXPECT_EQ(column, 3);
  Script(kUndo);
  Run();
  EXPECT_EQ(Lines(), text);
  EXPECT_EQ(line, 1u);
  EXPECT_EQ(column, 1);
  Script(kRedo + kRedo);
  Run();
  EXPECT_EQ(Lines(), (Text{"Z ab", "x Z"}));
}

// A file read into the text is one step.
TEST_F(Undo, ReadingAFileIsOneStep) {
  editor_test::TempDir dir;
  const std::string name = dir.File("R.TXT");
  std::vector<std::uint8_t> bytes;
  for (char c : std::string_view("XY\r\nZ")) bytes.push_back(static_cast<std::uint8_t>(c));
  ASSERT_TRUE(platform::WriteWholeFile(name, bytes));
  SetLines({"abc", "def"});
  column = 2;
  Script(Block('r') + Typed(name) + Keys{{kEnter}});
  Run();
  ASSERT_EQ(Lines(), (Text{"aXY", "Zbc", "def"}));
  ui::CloseWindow(ui);
  Script(Keys{{kDown}, {kDown}} + kUndo);
  Run();
  EXPECT_EQ(Lines(), (Text{"abc", "def"}));
  EXPECT_EQ(line, 1u);
  EXPECT_EQ(column, 2);
}

// The window moves to show where the change was.
TEST_F(Undo, TheWindowShowsTheChange) {
  SetLines(Numbered(100));
  Script(Keys{{kCtrlY}, {kCtrlQ}, {'c'}} + kUndo);
  Run();
  EXPECT_EQ(line, 1u);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(Trim(TextRow(1)), "line01");
  EXPECT_EQ(Trim(TextRow(2)), "line02");
  EXPECT_EQ(StatusRow(14), "   Zeile 1    ");
  ui::CloseWindow(ui);

  // A change further down puts its line mid-window.
  Script(Keys{{kCtrlQ}, {'c'}} + Typed("x") + Keys{{kCtrlQ}, {'r'}} + kUndo);
  Run();
  EXPECT_EQ(line, 100u);
  EXPECT_EQ(row, 8);
  EXPECT_EQ(Trim(TextRow(8)), "line100");
  EXPECT_EQ(Lines().back(), "line100");
  ui::CloseWindow(ui);

  // Within the window the cursor just goes there.
  Script(Keys{{kCtrlQ}, {'r'}} + Repeat(kDown, 3) + Typed("y") + Repeat(kDown, 5) + kUndo);
  Run();
  EXPECT_EQ(line, 4u);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(Trim(TextRow(1)), "line01");
}

// The history belongs to the text: leaving the editor keeps it, another text
// starts a new one.
TEST_F(Undo, HistoryOutlivesLeavingTheEditor) {
  SetLines({"abc", "def"});
  Script(Typed("x") + Keys{{kDown}, {kCtrlY}});
  Run();
  EXPECT_EQ(Lines(), (Text{"xabc", ""}));
  ui::CloseWindow(ui);
  Script(kUndo);
  Run();
  EXPECT_EQ(Lines(), (Text{"xabc", "def"}));
  ui::CloseWindow(ui);
  Script(kUndo);
  Run();
  EXPECT_EQ(Lines(), (Text{"abc", "def"}));
  ui::CloseWindow(ui);
  Script(kRedo);
  Run();
  EXPECT_EQ(Lines(), (Text{"xabc", "def"}));
  ui::CloseWindow(ui);

  // A text read anew (File > Load, File > New) has no history.
  SetLines({"new"});
  const auto bells = screen.bells;
  Script(kUndo + kRedo);
  Run();
  EXPECT_EQ(Lines(), (Text{"new"}));
  EXPECT_EQ(screen.bells - bells, 2u);
}

// The history is kept apart from the text's memory: a text near its limit
// edits and undoes as any other, the low-memory warning as before.
TEST_F(Undo, LowMemoryTextStillUndoes) {
  SetLines({"abc", "def"});
  heap.budget = heap.in_use + 5000;  // below the warning's limit
  const std::size_t before = heap.in_use;
  Script(Keys{{kCtrlY}} + Typed("xyz") + kUndo + kUndo);
  Run();
  EXPECT_EQ(Lines(), (Text{"abc", "def"}));
  EXPECT_EQ(heap.in_use, before);
  EXPECT_EQ(StatusRow(13), "SpeicherVoll!");
  ui::CloseWindow(ui);
  Script(Typed("q"));
  Run();
  EXPECT_EQ(Lines(), (Text{"qabc", "def"}));
  EXPECT_EQ(heap.in_use, before + 1);
}

// The history's own limit: the oldest steps go first; a step larger than the
// whole limit is made but cannot be undone.
TEST_F(Undo, TheOldestStepsGoFirst) {
  Text long40 = Numbered(40);
  for (auto& l : long40) l += std::string(200, 'x');
  SetLines(long40);
  session.history.limit = 1200;
  // Five steps, each well under the limit, together above it.
  Script(Keys{{kCtrlY}, {kDown}, {kCtrlY}, {kDown}, {kCtrlY}, {kDown}, {kCtrlY}, {kDown}, {kCtrlY}});
  Run();
  EXPECT_EQ(Lines().size(), 35u);
  EXPECT_LE(session.history.bytes(), 1200u);
  const std::size_t kept = session.history.steps();
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 5u);
  ui::CloseWindow(ui);
  Script(Repeat(kCtrlU, 5));
  Run();
  // The steps kept are undone, the oldest stay done.
  EXPECT_EQ(Lines().size(), 35u + kept);
  EXPECT_EQ(Lines()[0], long40[1]);
  ui::CloseWindow(ui);

  // A block delete larger than the limit.
  SetLines(long40);
  session.history.limit = 300;
  Script(Block('y') + Keys{{kEnter}} + Repeat(kDown, 30) + Keys{{kEnter}});
  Run();
  EXPECT_EQ(Lines().size(), 10u);
  EXPECT_EQ(session.history.steps(), 0u);
  ui::CloseWindow(ui);
  const auto bells = screen.bells;
  Script(kUndo);
  Run();
  EXPECT_EQ(Lines().size(), 10u);
  EXPECT_EQ(screen.bells - bells, 1u);
}

// Lines with trailing blanks lose them when they are stored (the line under
// the cursor at the end of each command, or when the cursor leaves it); that
// is no step a user would want to undo, and undoing the step before it gives
// the text as it was, the line under the cursor stored as the editor stores
// every line.
TEST_F(Undo, TrailingBlanksGoneOnLeavingAreNoStepOfTheirOwn) {
  SetLines({"ab  ", "cd  ", "ef"});
  std::vector<std::string> seen;
  Script(Typed("x") + Keys{{kDown}, {kDown}} + kUndo + Keys{{kDown}});
  keys.before_read = [this, &seen, feed = keys.before_read] {
    if (script.size() == 1) seen = Lines();  // before the last Down
    feed();
  };
  Run();
  EXPECT_EQ(seen, (Text{"ab", "cd  ", "ef"}));
  EXPECT_EQ(line, 2u);
  EXPECT_EQ(column, 1);
}

// The store at the end of each command trims the line under the cursor, also
// a line of blanks, which is stored empty. The history records that store: a
// trim is no step to undo, and undoing a change after it gives the line back
// without its blanks.
TEST_F(Undo, TheStoreOfTheCursorLineIsRecordedTrimIncluded) {
  const struct Case {
    const char* what;
    Text lines;
    Keys keys;
    Text before_last_key, after;
    int bells;
  } cases[] = {
      {"a line of blanks", {"   ", "cd"}, Keys{{kRight}} + kUndo, {"", "cd"}, {"", "cd"}, 1},
      {"trailing blanks", {"ab  "}, Keys{{kRight}} + kUndo, {"ab"}, {"ab"}, 1},
      {"a change after the trim", {"ab  ", "cd"}, Keys{{kRight}} + Typed("x") + kUndo,
       {"axb", "cd"}, {"ab", "cd"}, 0},
  };
  const auto feed = keys.before_read;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLines(c.lines);
    ResetSession();
    position = editor::EditorPosition{};
    Text seen;
    keys.before_read = [this, &seen, &feed] {
      if (script.size() == 1) seen = Lines();
      feed();
    };
    const auto bells = screen.bells;
    Script(c.keys);
    Run();
    ui::CloseWindow(ui);
    keys.before_read = feed;
    EXPECT_EQ(seen, c.before_last_key);
    EXPECT_EQ(Lines(), c.after);
    EXPECT_EQ(screen.bells - bells, static_cast<unsigned>(c.bells));
  }
}

// Any mix of edits taken back step by step gives the text exactly as it was,
// and made again gives the text as the edits left it.
TEST_F(Undo, RandomEditsUndoneAndRedone) {
  std::mt19937 rng(2026);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::vector<Keys> moves = {{{::kLeft}}, {{kRight}}, {{kUp}}, {{kDown}}, {{kCtrlQ}, {'s'}},
                                   {{kCtrlQ}, {'d'}}, {{3}},  {{18}}, {{9}}};
  const std::vector<Keys> edits = {
      {{'a'}},   {{'b'}},          {{' '}},          {{kEnter}},        {{kDel}},
      {{kBackspace}}, {{kCtrlY}},  {{kCtrlT}},       {{kCtrlN}},        {{kCtrlQ}, {'y'}},
      {{kCtrlQ}, {'l'}}, {{22}},   {{kCtrlP}, {'b'}}, Block('y'),       Block('c'),
      Block('v'),  {{kCtrlQ}, {'a'}, {'a'}, {'\r'}, {'Q'}, {'\r'}, {'g'}, {'\r'}, {'j'}, {'n'}, {'j'}},
  };
  int changed = 0;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    Text original;
    for (std::size_t n = 1 + pick(6); n > 0; --n) {
      std::string l;
      for (std::size_t w = pick(4); w > 0; --w) l += std::string(1 + pick(3), static_cast<char>('a' + pick(3))) + " ";
      l.erase(l.find_last_not_of(' ') + 1);
      original.push_back(l);
    }
    SetLines(original);
    ResetSession();
    position = editor::EditorPosition{};
    const bool mixed = round % 2 == 1;  // with undo and redo among the edits
    Keys keys_;
    for (int k = 0; k < 30; ++k) {
      const std::size_t r = pick(10);
      if (mixed && r == 0) keys_ = keys_ + kUndo;
      else if (mixed && r == 1) keys_ = keys_ + kRedo;
      else if (r < 5) keys_ = keys_ + moves[pick(moves.size())];
      else keys_ = keys_ + edits[pick(edits.size())];
    }
    Script(keys_ + Keys{{kEnter}, {kEnter}, {kEnter}});  // ends a block command still asking
    Run();
    ui::CloseWindow(ui);
    const Text edited = Lines();
    if (edited != original) ++changed;
    Script(Repeat(kCtrlU, 60));
    Run();
    ui::CloseWindow(ui);
    ASSERT_EQ(Lines(), original);
    if (mixed) continue;
    Keys redoAll;
    for (int i = 0; i < 60; ++i) redoAll = redoAll + kRedo;
    Script(redoAll);
    Run();
    ui::CloseWindow(ui);
    ASSERT_EQ(Lines(), edited);
  }
  // The edits did change the texts.
  EXPECT_GT(changed, 150);
}

// Undo n times, then redo n times with nothing between: the text is again as
// it was stored before the first undo, byte for byte. Lines may end in blanks
// (as a file gives them, as the tail of a split keeps them) until the cursor
// comes by and they are stored; redo brings back no blanks that were gone.
TEST_F(Undo, UndoThenRedoGivesTheTextBackByteForByte) {
  std::mt19937 rng(5328);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  // (::kLeft: the fixture's kLeft is a screen column.)
  const std::vector<Keys> moves = {{{::kLeft}},        {{kRight}}, {{kUp}},  {{kDown}},
                                   {{kCtrlQ}, {'s'}}, {{kCtrlQ}, {'d'}}, {{3}}, {{18}},
                                   {{9}},             {{kCtrlQ}, {'r'}}, {{kCtrlQ}, {'c'}}};
  // Ctrl+N twice: splits are what this is about.
  const std::vector<Keys> edits = {
      {{'a'}},          {{'b'}},          {{' '}},           {{' '}, {' '}},   {{kEnter}},
      {{kCtrlN}},       {{kCtrlN}},       {{kDel}},          {{kBackspace}},   {{kCtrlY}},
      {{kCtrlT}},       {{kCtrlQ}, {'y'}}, {{kCtrlQ}, {'l'}}, {{22}},          {{kCtrlP}, {'b'}},
      Block('y'),       Block('c'),       Block('v'),
  };
  const Keys end_block{{kEnter}, {kEnter}, {kEnter}};  // ends a block command still asking
  int redone = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Text original;
    for (std::size_t n = 1 + pick(6); n > 0; --n) {
      std::string l;
      for (std::size_t w = pick(4); w > 0; --w)
        l += std::string(1 + pick(3), static_cast<char>('a' + pick(3))) + " ";
      if (pick(3) != 0) l.erase(l.find_last_not_of(' ') + 1);  // else it ends in a blank
      original.push_back(l);
    }
    SetLines(original);
    ResetSession();
    position = editor::EditorPosition{};
    Keys edit_keys;
    for (int k = 0; k < 40; ++k)
      edit_keys =
          edit_keys + (pick(2) == 0 ? moves[pick(moves.size())] : edits[pick(edits.size())]);
    const int n = 1 + static_cast<int>(pick(25));
    Keys redos;
    for (int i = 0; i < n; ++i) redos = redos + kRedo;
    Text before_undos;
    const std::size_t undo_keys = static_cast<std::size_t>(n) + redos.size();
    AtEachKey([&] {
      if (script.size() == undo_keys) before_undos = Lines();
    });
    Script(edit_keys + end_block + Repeat(kCtrlU, n) + redos);
    Run();
    ui::CloseWindow(ui);
    ASSERT_EQ(Lines(), before_undos);
    if (before_undos != original) ++redone;
  }
  // The edits did change the texts.
  EXPECT_GT(redone, 250);
}

// Lines put in place of the whole text outside the editor (a journal taken
// instead of its source's text) are one step: the editor's Ctrl+U gives the
// text before back, Ctrl+Q U these lines again.
TEST_F(Undo, LinesPutInPlaceOfTheWholeTextAreOneStep) {
  const auto chain = [this](const Text& lines) {
    editor::LineNode* first = nullptr;
    editor::LineNode* last = nullptr;
    for (const std::string& l : lines) {
      editor::InsertNodeAfter(heap, last, platform::NewHeapString(heap, l));
      if (first == nullptr) first = last;
    }
    return first;
  };
  const struct Case {
    const char* what;
    Text before, put, undone;
  } cases[] = {
      {"a text", {"lade 1", "ende  "}, {"xyz", "lade 1", "ende", "mehr"}, {"lade 1", "ende  "}},
      {"one line for one line", {"a"}, {"b"}, {"a"}},
      {"a text without lines", {}, {"neu"}, {""}},
      {"no lines put", {"a", "b"}, {}, {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLines({"older", "text"});
    ResetSession();
    position = editor::EditorPosition{};
    // A history of the text before: it does not reach past the new text.
    Script(Typed("x"));
    Run();
    ui::CloseWindow(ui);
    SetLines(c.before);
    editor::ReplaceAllLines(session.history, text, chain(c.put));
    EXPECT_EQ(Lines(), c.put.empty() ? Text{""} : c.put);
    line = 3;
    Script(kUndo + kUndo);
    const auto bells = screen.bells;
    Run();
    ui::CloseWindow(ui);
    EXPECT_EQ(Lines(), c.undone);
    EXPECT_EQ(line, 1u);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(screen.bells - bells, 1u) << "one step, and nothing before it";
    Script(kRedo);
    Run();
    ui::CloseWindow(ui);
    EXPECT_EQ(Lines(), c.put.empty() ? Text{""} : c.put);
    EXPECT_EQ(heap.blocks, 2 * Lines().size());
  }
}

// A block moved away and taken back: the cursor goes where the block is back,
// and the window shows it there.
TEST_F(Undo, UndoingAMoveShowsTheBlockInItsPlace) {
  Text demo = Numbered(24);
  demo.push_back("");
  SetLines(demo);
  line = 7;
  row = 7;
  // Lines 7-9 to the end of the text.
  Script(Block('v') + Keys{{kEnter}} + Repeat(kDown, 3) +
         Keys{{kEnter}, {kCtrlQ}, {'c'}, {kEnter}});
  Run();
  ASSERT_EQ(Lines()[6], "line10");
  ASSERT_EQ(Lines()[21], "line07");
  ASSERT_EQ(Lines()[23], "line09");
  EXPECT_EQ(line, 22u);
  Script(kUndo);
  Run();
  EXPECT_EQ(Lines(), demo);
  EXPECT_EQ(line, 7u);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(StatusRow(14), "   Zeile 7    ");
  // Line 7 on the cursor's row, the lines of the block under it.
  EXPECT_EQ(Trim(TextRow(row)), "line07");
  EXPECT_EQ(Trim(TextRow(row + 1)), "line08");
  EXPECT_EQ(Trim(TextRow(row + 2)), "line09");
  EXPECT_EQ(Trim(TextRow(row + 3)), "line10");
}

}  // namespace
