// Texts longer than a 16-bit count: the line number in the status line and
// the block commands' order of positions past line 65 535.
#include <string>
#include <string_view>
#include <vector>

#include "editor_fixture.h"
#include "platform/cp437.h"
#include "platform/keys.h"

namespace {

using editor_test::Block;
using editor_test::EditorFixture;
using editor_test::Keys;
using editor_test::Numbered;
using editor_test::Repeat;
using editor_test::Text;
using editor_test::operator+;
namespace key = platform::key;

constexpr int kLongText = 65540;

const Keys kTextEnd{{key::kCtrlQ}, {'c'}};
const Keys kTextStart{{key::kCtrlQ}, {'r'}};
const Keys kEnter{{key::kEnter}};

struct LongText : EditorFixture {
  const Text numbered = Numbered(kLongText);  // L1 .. L65540
  // The status line's number field: the digits from window column 10 up to
  // the label after them.
  std::string StatusNumber() {
    const std::string s = StatusRow(40);
    return Trim(s.substr(9, s.find("Spalte") - 9));
  }
};

TEST_F(LongText, StatusLineCountsPast65535) {
  SetLines(numbered);
  // At each stop, the line number shown while the editor waits for the next key.
  std::vector<std::string> shown;
  Script(kTextEnd + Keys{{key::kCtrlE}} + Repeat(key::kCtrlE, 4) + Repeat(key::kCtrlX, 2));
  AtEachKey([this, &shown] { shown.push_back(StatusNumber()); });
  Run();
  // The first entry is the start; the one after Ctrl+Q is the second key's wait.
  const std::vector<std::string> want = {"1",     "1",     "65540", "65539", "65538",
                                         "65537", "65536", "65535", "65536"};
  EXPECT_EQ(shown, want);
  EXPECT_EQ(StatusNumber(), "65537");
  EXPECT_EQ(StatusRow(25), "   Zeile 65537Spalte 7   ");
}

// Where the editor stood is kept between editing runs in full, also past
// line 65 535.
TEST_F(LongText, PositionPast65535SurvivesLeavingTheEditor) {
  SetLines(Numbered(70000));
  Script(kTextEnd);
  Run();
  EXPECT_EQ(position.line, 70000u);
  EXPECT_EQ(position.row, 16);
  Run();
  EXPECT_EQ(StatusNumber(), "70000");
  EXPECT_EQ(Trim(TextRow(16)), "L70000");
  EXPECT_EQ(position.line, 70000u);
}

TEST_F(LongText, PagesAndQuickMovesPast65535) {
  SetLines(Numbered(70000));
  position.line = 65530;
  position.row = 10;
  std::vector<std::string> shown;
  const Keys keys_ = {{key::kCtrlC}, {key::kCtrlC}, {key::kCtrlQ}, {'x'}, {key::kCtrlR},
                      {key::kCtrlQ}, {'e'},         {key::kCtrlQ}, {'r'}};
  Script(keys_);
  AtEachKey([this, &shown] { shown.push_back(StatusNumber()); });
  Run();
  const std::vector<std::string> want = {"65530", "65545", "65560", "65560", "65566",
                                         "65551", "65551", "65536", "65536"};
  EXPECT_EQ(shown, want);
  EXPECT_EQ(StatusNumber(), "1");
}

// From 100 000 lines on the number takes more than its five places: the
// labels after it move right, and back when the number is short again.
TEST_F(LongText, SixDigitLineNumbersMoveTheRestOfTheStatusLine) {
  SetLines(Numbered(100001));
  std::vector<std::string> rows;
  Script(kTextEnd + Keys{{key::kCtrlV}, {key::kCtrlE}, {key::kCtrlE}, {key::kCtrlV}});
  AtEachKey([this, &rows] { rows.push_back(Trim(StatusRow(45))); });
  Run();
  using namespace platform::literals;
  const auto Row = [](std::string_view a, std::string_view b) { return std::string(a) + std::string(b); };
  const std::vector<std::string> want = {
      Row("   Zeile 1    Spalte 1   ", "Einfügen"_cp),
      Row("^Q Zeile 1    Spalte 1   ", "Einfügen"_cp),
      Row("   Zeile 100001Spalte 8   ", "Einfügen"_cp),
      Row("   Zeile 100001Spalte 8   ", "Überschreiben"_cp),
      Row("   Zeile 100000Spalte 8   ", "Überschreiben"_cp),
      Row("   Zeile 99999Spalte 8   ", "Überschreiben"_cp),
  };
  EXPECT_EQ(rows, want);
  EXPECT_EQ(Trim(StatusRow(45)), Row("   Zeile 99999Spalte 8   ", "Einfügen"_cp));
}

struct LongBlockCase {
  const char* what;
  Keys keys;
  // Lines of the text deleted by the command, from..to (none when to < from).
  int gone_from, gone_to;
};

// The start marked past line 65 536 and the end before it: an end before the
// start, which no block command takes as a block.
const LongBlockCase kLongBlockCases[] = {
    {"copy from line 65538 to line 10",
     Block('c') + kTextEnd + Repeat(key::kCtrlE, 2) + kEnter + kTextStart +
         Repeat(key::kCtrlX, 9) + kEnter + kEnter,
     1, 0},
    {"delete from line 65538 to line 3",
     Block('y') + kTextEnd + Repeat(key::kCtrlE, 2) + kEnter + kTextStart +
         Repeat(key::kCtrlX, 2) + kEnter,
     1, 0},
    {"move from line 65538 to line 10, new position at line 20",
     Block('v') + kTextEnd + Repeat(key::kCtrlE, 2) + kEnter + kTextStart +
         Repeat(key::kCtrlX, 9) + kEnter + Repeat(key::kCtrlX, 10) + kEnter,
     1, 0},
    // A block that really spans the 16-bit boundary is still one: from column 7
    // (past the end) of line 65535 to column 7 of line 65538.
    {"delete from line 65535 to line 65538",
     Block('y') + kTextEnd + Repeat(key::kCtrlE, 5) + kEnter + Repeat(key::kCtrlX, 3) + kEnter,
     65536, 65538},
};

TEST_F(LongText, BlockEndBeforeAStartPast65536IsNoBlock) {
  for (const LongBlockCase& c : kLongBlockCases) {
    SCOPED_TRACE(c.what);
    SetLines(numbered);
    position = editor::EditorPosition{};
    Script(c.keys);
    Run();
    Text want = numbered;
    if (c.gone_to >= c.gone_from)
      want.erase(want.begin() + (c.gone_from - 1), want.begin() + c.gone_to);
    EXPECT_EQ(Lines(), want);
    EXPECT_TRUE(session.EditingAllowed);
  }
}

}  // namespace
