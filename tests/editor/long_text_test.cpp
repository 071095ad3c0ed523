// Texts longer than a 16-bit count: the line number in the status line and
// the block commands' order of positions past line 65 535.
#include <string>
#include <string_view>
#include <vector>

#include "editor_fixture.h"
#include "platform/cp437.h"
#include "platform/keys.h"

namespace {

using editor_test::EditorFixture;
using Keys = std::vector<std::vector<std::uint8_t>>;
using Text = std::vector<std::string>;
namespace key = platform::key;

constexpr int kLongText = 65540;

Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Keys Repeat(std::uint8_t k, int n) { return Keys(static_cast<std::size_t>(n), {k}); }
const Keys kTextEnd{{key::kCtrlQ}, {'c'}};
const Keys kTextStart{{key::kCtrlQ}, {'r'}};
const Keys kEnter{{key::kEnter}};
Keys Block(char command) { return Keys{{key::kCtrlK}, {static_cast<std::uint8_t>(command)}}; }

// L1 .. Ln
Text Numbered(int n) {
  Text v;
  v.reserve(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) v.push_back("L" + std::to_string(i));
  return v;
}

struct LongText : EditorFixture {
  const Text numbered = Numbered(kLongText);
  void Script(const Keys& k) {
    for (const auto& s : k) script.push_back(s);
  }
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
  keys.before_read = [this, &shown] {
    if (keys.pending() == 0 && !script.empty()) {
      shown.push_back(StatusNumber());
      for (auto k : script.front()) keys.Key(k);
      script.pop_front();
    }
  };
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
  keys.before_read = [this, &shown] {
    if (keys.pending() == 0 && !script.empty()) {
      shown.push_back(StatusNumber());
      for (auto k : script.front()) keys.Key(k);
      script.pop_front();
    }
  };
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
  keys.before_read = [this, &rows] {
    if (keys.pending() == 0 && !script.empty()) {
      rows.push_back(Trim(StatusRow(45)));
      for (auto k : script.front()) keys.Key(k);
      script.pop_front();
    }
  };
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
