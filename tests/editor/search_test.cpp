#include <string>
#include <vector>

#include "editor/search.h"
#include "platform/keys.h"
#include "recording_fixture.h"

namespace {

using editor_test::Bytes;
using editor_test::EditCase;
using editor_test::Keys;
using editor_test::RecordingFixture;
using editor_test::Typed;
using editor_test::operator+;
namespace scan = platform::scan;

constexpr std::uint8_t kEnter = 13, kEsc = 27, kCtrlL = 12, kCtrlQ = 17, kCtrlR = 18,
                       kCtrlU = 21, kBackspace = 8;

// A prompt answered with `s` and Enter; an empty s is Enter alone.
void Answer(Keys& k, std::string_view s) { k = k + Typed(s) + Keys{{kEnter}}; }
Keys Find(std::string_view text, std::string_view options) {
  Keys k{{kCtrlQ}, {'f'}};
  Answer(k, text);
  Answer(k, options);
  return k;
}
Keys Replace(std::string_view text, std::string_view with, std::string_view options) {
  Keys k{{kCtrlQ}, {'a'}};
  Answer(k, text);
  Answer(k, with);
  Answer(k, options);
  return k;
}

// ---------------------------------------------------------------------------
// Matching within a line.

TEST(SearchMatching, FindForwardAndBackward) {
  struct Case {
    const char* what;
    std::string p, t;
    int from;
    bool fold;
    int forward, backward;  // FindForward from `from`; FindBackward with limit `from`
  };
  const Case cases[] = {
      {"at the start column", "ab", "xxab", 3, false, 3, 0},
      {"after the start column", "ab", "abab", 2, false, 3, 1},
      {"ending at the limit", "ab", "abab", 4, false, 0, 3},
      {"ending one before the limit", "ab", "abab", 3, false, 3, 1},
      {"limit 0", "ab", "abab", 0, false, 1, 0},
      {"limit past the end", "ab", "ab", 255, false, 0, 1},
      {"overlapping, backward", "aa", "aaa", 3, false, 0, 2},
      {"overlapping, backward before", "aa", "aaa", 2, false, 2, 1},
      {"pattern longer than the line", "abc", "ab", 1, false, 0, 0},
      {"case matters", "ABC", "xabc", 1, false, 0, 0},
      {"case folded", "ABC", "xabc", 1, true, 2, 0},
      {"case folded, backward", "abc", "xABC", 4, true, 0, 2},
      {"umlauts are not folded", "\x84", "\x8E", 1, true, 0, 0},
      {"umlauts match themselves", "\x84", "a\x84", 2, true, 2, 2},
      {"empty pattern", "", "abc", 1, false, 0, 0},
      {"start past the end", "a", "a", 2, false, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(editor::FindForward(c.p, c.t, c.from, c.fold), c.forward);
    EXPECT_EQ(editor::FindBackward(c.p, c.t, c.from, c.fold), c.backward);
  }
}

TEST(SearchMatching, OptionLetters) {
  EXPECT_EQ(editor::ParseSearchOptions("gNuWb"), (editor::SearchOptions{true, true, true, true, true}));
  EXPECT_EQ(editor::ParseSearchOptions("xyz 1"), editor::SearchOptions{});
  editor::SearchOptions g;
  g.global = true;
  EXPECT_EQ(editor::ParseSearchOptions("Gg"), g);
}

// ---------------------------------------------------------------------------
// Find.

using Search = RecordingFixture;

// A find changes no text: each case's `want` is empty.
const std::string kNotFound = "Suchbegriff nicht gefunden <ESC> ";

const EditCase kFindCases[] = {
    {"a match at the cursor, cursor after it", {"xx ab ab"}, 4, 1, Find("ab", ""), {}, 6, 1},
    {"ctrl+l finds the next", {"xx ab ab"}, 4, 1, Find("ab", "") + Keys{{kCtrlL}}, {}, 9, 1},
    {"on to a later line", {"x", "y ab"}, 1, 1, Find("ab", ""), {}, 5, 2},
    {"backward from just after a match", {"ab ab"}, 6, 1, Find("ab", "b"), {}, 4, 1},
    {"backward, ctrl+l finds the one before", {"ab ab"}, 6, 1, Find("ab", "B") + Keys{{kCtrlL}}, {}, 1, 1},
    {"backward skips a match ending under the cursor", {"ab ab"}, 5, 1, Find("ab", "b"), {}, 1, 1},
    {"backward on to an earlier line", {"ab", "x"}, 1, 2, Find("ab", "b"), {}, 1, 1},
    {"u finds upper case", {"xx ABC"}, 1, 1, Find("abc", "u"), {}, 7, 1},
    {"u finds mixed case", {"aBc"}, 1, 1, Find("abc", "U"), {}, 4, 1},
    {"without u case matters", {"ABC abc"}, 1, 1, Find("abc", ""), {}, 8, 1},
    {"u does not fold umlauts", {"\x8E"}, 1, 1, Find("\x84", "u") + Keys{{kEsc}}, {}, 1, 1},
    {"without w inside a word", {"xabc"}, 1, 1, Find("ab", ""), {}, 4, 1},
    {"w skips abc and xab in the same line", {"abc xab ab"}, 1, 1, Find("ab", "w"), {}, 11, 1},
    {"w before a comma", {"xabc ab,c"}, 1, 1, Find("ab", "w"), {}, 8, 1},
    {"w at the start of a line", {"ab x"}, 1, 1, Find("ab", "w"), {}, 3, 1},
    {"w at the end of a line", {"x ab"}, 1, 1, Find("ab", "W"), {}, 5, 1},
    {"w goes on in later lines", {"abc", "xab", "ab"}, 1, 1, Find("ab", "w"), {}, 3, 3},
    {"w backward", {"ab xab"}, 7, 1, Find("ab", "bw"), {}, 1, 1},
    {"w with umlauts as letters", {"\x84" "ab ab"}, 1, 1, Find("ab", "w"), {}, 7, 1},
    {"not found: nothing moves", {"abc"}, 2, 1, Find("zz", "") + Keys{{kEsc}}, {}, 2, 1},
};

TEST_F(Search, FindCases) {
  for (const EditCase& c : kFindCases) RunCase(c, [&] { ExpectAnswered(); });
}

TEST_F(Search, NotFoundMessageStaysUntilEsc) {
  Start({"abc"}, 2, 1);
  Script(Find("zz", "") + Keys{{'x'}, {kEnter}, {0, scan::kF1}, {kEsc}, {'y'}});
  Run();
  // The keys before Esc went nowhere; the one after it is typed.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"aybc"}));
  // The reads of x, Enter, F1 and Esc all saw the message.
  ASSERT_EQ(first_rows.size(), 11u);
  for (std::size_t i = 6; i <= 9; ++i)
    EXPECT_EQ(first_rows[i], kNotFound + std::string(78 - kNotFound.size(), ' ')) << i;
  EXPECT_EQ(StatusRow(8), "   Zeile");
}

TEST_F(Search, PromptsShowWhatIsTyped) {
  Start({"xx ab"}, 1, 1);
  Script(Find("ab", "u"));
  Run();
  ASSERT_GE(first_rows.size(), 6u);
  EXPECT_EQ(first_rows[3].substr(0, 12), "Suchen: a   ");  // at the read of b
  EXPECT_EQ(first_rows[4].substr(0, 12), "Suchen: ab  ");  // at the read of Enter
  EXPECT_EQ(first_rows[5].substr(0, 12), "Options:    ");
  EXPECT_EQ(session.search.OptionText, "u");
  EXPECT_TRUE(session.search.Options.ignore_case);
}

TEST_F(Search, EmptyingFirstKeysEndAtOnce) {
  for (std::uint8_t first : {kEnter, kBackspace, std::uint8_t{7}, std::uint8_t{10}, std::uint8_t{26}}) {
    SCOPED_TRACE(int(first));
    Start({"ab ab"}, 1, 1);
    session.search.SearchText = "ab";
    // What follows the first key is typed into the text, not into a prompt.
    Script({{kCtrlQ}, {'f'}, {first}, {'q'}});
    Run();
    EXPECT_EQ(session.search.SearchText, "");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"qab ab"}));
    EXPECT_EQ(StatusRow(8), "   Zeile");
    ui::CloseWindow(ui);
  }
}

TEST_F(Search, EscAsTheFirstKeyStartsTheText) {
  Start({"q" + Bytes({27}) + "a"}, 1, 1);
  Script({{kCtrlQ}, {'f'}, {kEsc}, {'a'}, {kEnter}, {kEnter}});
  Run();
  EXPECT_EQ(session.search.SearchText, Bytes({27}) + "a");
  EXPECT_EQ(column, 4);
}

TEST_F(Search, CtrlRExtendsThePreviousText) {
  Start({"ab abc"}, 1, 1);
  session.search.SearchText = "ab";
  Script({{kCtrlQ}, {'f'}, {kCtrlR}, {'c'}, {kEnter}, {kEnter}});
  Run();
  EXPECT_EQ(session.search.SearchText, "abc");
  EXPECT_EQ(column, 7);
  EXPECT_EQ(first_rows[3].substr(0, 12), "Suchen: ab  ");  // at the read of c
}

TEST_F(Search, BackspaceAndTheLengthLimit) {
  Start({"ab"}, 1, 1);
  Script({{kCtrlQ}, {'f'}, {'a'}, {'x'}, {kBackspace}, {'b'}, {kEnter}, {kEnter}});
  Run();
  EXPECT_EQ(session.search.SearchText, "ab");
  EXPECT_EQ(column, 3);

  // The 32nd character ends the input: the next key is the options' first.
  Script(Keys{{kCtrlQ}, {'f'}} + Typed(std::string(33, 'z')) + Keys{{kEnter}, {kEsc}});
  Run();
  EXPECT_EQ(session.search.SearchText, std::string(32, 'z'));
  EXPECT_EQ(session.search.OptionText, "z");
}

// A paste puts its printable characters into a prompt, up to its length, and
// the prompt stays for Enter even when full: a long paste never spills into
// the next prompt.
TEST_F(Search, APasteFillsThePromptAndLeavesItOpen) {
  Start({"xx abcd yy"}, 1, 1);
  keys.Key(kCtrlQ).Type("f").Paste("ab\r\ncd").Key(kEnter).Key(kEnter);
  Run();
  EXPECT_EQ(session.search.SearchText, "abcd");
  EXPECT_EQ(column, 8);

  Start({"ab"}, 1, 1);
  keys.Key(kCtrlQ).Type("f").Paste(std::string(40, 'z')).Key(kEnter).Paste("\x1bw\r").Key(kEnter);
  Run();
  EXPECT_EQ(session.search.SearchText, std::string(32, 'z'));
  EXPECT_EQ(session.search.OptionText, "w");
  EXPECT_EQ(keys.pending(), 0u);
}

TEST_F(Search, AnUntranslatedExtendedKeyIsNoCharacter) {
  Start({"ab"}, 1, 1);
  Script({{kCtrlQ}, {'f'}, {0, scan::kF2}, {'a'}, {0, scan::kF1}, {'b'}, {kEnter}, {kEnter}});
  Run();
  EXPECT_EQ(session.search.SearchText, "ab");
  EXPECT_EQ(column, 3);
}

TEST_F(Search, ValuesLastFromOneEditingRunToTheNext) {
  Start({"ab ab ab"}, 1, 1);
  Script(Find("ab", ""));
  Run();
  EXPECT_EQ(column, 3);
  ui::CloseWindow(ui);
  Script({{kCtrlL}});
  Run();
  EXPECT_EQ(column, 6);
  ui::CloseWindow(ui);
  column = 9;
  Script({{kCtrlQ}, {'f'}, {kCtrlR}, {kEnter}, {kCtrlR}, {'b'}, {kEnter}});
  Run();
  EXPECT_EQ(session.search.OptionText, "b");
  EXPECT_EQ(column, 7);
}

TEST_F(Search, MatchBelowTheWindowIsOnTheLastRowAboveOnTheFirst) {
  std::vector<std::string> lines(39, "x");
  lines.push_back("target");
  Start(lines, 1, 1);
  Script(Find("target", ""));
  Run();
  EXPECT_EQ(line, 40);
  EXPECT_EQ(row, 16);
  EXPECT_EQ(Trim(TextRow(16)), "target");
  ui::CloseWindow(ui);

  lines.back() = "x";
  lines.front() = "target";
  Start(lines, 1, 40);
  Script(Find("target", "b"));
  Run();
  EXPECT_EQ(line, 1);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(Trim(TextRow(1)), "target");
}

TEST_F(Search, MatchRightOfTheWindowScrollsTheText) {
  Start({std::string(99, 'x') + "ab"}, 1, 1);
  Script(Find("ab", ""));
  Run();
  EXPECT_EQ(column, 102);
  // Columns 28 to 102 are shown.
  EXPECT_EQ(TextRow(1).substr(72), "ab ");
}

TEST_F(Search, WithoutTheStatusLineTheFirstTextRowComesBack) {
  Start({"first", "ab"}, 1, 1);
  Script(Find("ab", ""));
  Run(75, 18, false);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(Trim(TextRow(1, 75, false)), "first");
}

TEST_F(Search, CtrlLWithoutAnySearchDoesNothing) {
  Start({"abc"}, 2, 1);
  Script({{kCtrlL}, {'x'}});
  Run();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"axbc"}));
}

// ---------------------------------------------------------------------------
// Replace.

const std::string A254(254, 'a');

const EditCase kReplaceCases[] = {
    {"gn replaces all, cursor at the end", {"ab x ab", "ab"}, 4, 1, Replace("ab", "cd", "gn"),
     {"cd x cd", "cd"}, 3, 2},
    {"gnb replaces all, cursor at the start", {"ab x ab", "ab"}, 4, 1, Replace("ab", "cd", "gnb"),
     {"cd x cd", "cd"}, 1, 1},
    {"without g only the first match from the cursor", {"ab ab ab"}, 2, 1,
     Replace("ab", "X", "n"), {"ab X ab"}, 5, 1},
    {"without g backward", {"ab ab ab"}, 6, 1, Replace("ab", "X", "nb"), {"ab X ab"}, 4, 1},
    {"answers j, n, j", {"ab ab ab"}, 1, 1, Replace("ab", "X", "g") + Keys{{'j'}, {'n'}, {'J'}},
     {"X ab X"}, 7, 1},
    {"answers n, j backward", {"ab ab"}, 1, 1, Replace("ab", "X", "gb") + Keys{{'N'}, {'j'}},
     {"X ab"}, 1, 1},
    {"other keys do not answer", {"ab"}, 1, 1,
     Replace("ab", "X", "") + Keys{{'x'}, {kEnter}, {kEsc}, {'j'}}, {"X"}, 2, 1},
    {"ctrl+u keeps what was replaced", {"ab ab ab"}, 1, 1,
     Replace("ab", "X", "g") + Keys{{'j'}, {kCtrlU}}, {"X ab ab"}, 3, 1},
    {"replacement holding the search text", {"a a", "a"}, 1, 1, Replace("a", "aa", "gn"),
     {"aa aa", "aa"}, 3, 2},
    {"replacement holding the search text, backward", {"a a", "a"}, 1, 1,
     Replace("a", "aa", "gnb"), {"aa aa", "aa"}, 1, 1},
    // The blank left in the first line goes as the line is stored.
    {"empty replacement", {"abab ab", "ab"}, 1, 1, Replace("ab", "", "gn"), {"", ""}, 1, 2},
    {"matches at line ends", {"xab", "ab"}, 1, 1, Replace("ab", "abab", "gn"),
     {"xabab", "abab"}, 5, 2},
    {"backward with matches in column 1", {"ab", "ab ab"}, 1, 1, Replace("ab", "xab", "gnb"),
     {"xab", "xab xab"}, 1, 1},
    {"backward with an empty replacement", {"abab", "ab"}, 1, 1, Replace("ab", "", "gnb"),
     {"", ""}, 1, 1},
    {"w and u", {"AB abc xab ab"}, 1, 1, Replace("ab", "X", "gnwu"), {"X abc xab X"}, 12, 1},
    {"a line that would grow past 255 keeps its text", {A254 + "b", "b"}, 1, 1,
     Replace("b", "cc", "gn"), {A254 + "b", "cc"}, 3, 2, 1},
    {"refusals go on to the next match in the line", {"b" + std::string(253, 'a') + "b"}, 1, 1,
     Replace("b", "cc", "gn"), {"b" + std::string(253, 'a') + "b"}, 256, 1, 2},
    {"a line emptied match by match", {"b" + A254}, 1, 1, Replace("a", "", "gn"), {"b"}, 2, 1},
    {"not found with g: to the end all the same", {"abc", "de"}, 1, 1,
     Replace("zz", "y", "gn") + Keys{{kEsc}}, {"abc", "de"}, 3, 2},
    {"empty search text replaces nothing", {"abc"}, 1, 1, Keys{{kCtrlQ}, {'a'}, {kEnter}, {'x'}},
     {"xabc"}, 2, 1},
};

TEST_F(Search, ReplaceCases) {
  for (const EditCase& c : kReplaceCases) RunCase(c, [&] {
    ExpectAnswered();
    EXPECT_TRUE(session.search.ShowSearchProgress);
  });
}

TEST_F(Search, TheQuestionBlinksByTheClock) {
  Start({"xx ab"}, 1, 1);
  Script(Replace("ab", "X", ""));
  Pause();
  Pause();
  Pause();
  K({'j'});
  Run();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"xx X"}));
  // The question's end (window column 17, row 1) and the match (column 4 of
  // text row 1) in turn, a quarter of a second each, starting at the question.
  const int qc = kLeft + 16, qr = kTop, mc = kLeft + 3, mr = kTop + 1;
  ASSERT_EQ(waits.size(), 4u);
  const int want[4][2] = {{qc, qr}, {mc, mr}, {qc, qr}, {mc, mr}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(waits[i].col, want[i][0]) << i;
    EXPECT_EQ(waits[i].row, want[i][1]) << i;
    EXPECT_EQ(waits[i].ms, editor::kReplaceBlinkMs) << i;
    EXPECT_EQ(waits[i].first_row.substr(0, 17), "Ersetzen (J/N)?  ") << i;
  }
}

TEST_F(Search, TheQuestionFollowsTheMatchAcrossTheText) {
  std::vector<std::string> lines(30, "x");
  lines[0] = "ab";
  lines[29] = "ab";
  Start(lines, 1, 1);
  Script(Replace("ab", "X", "g") + Keys{{'j'}});
  Pause();
  K({'j'});
  Run();
  EXPECT_EQ(Lines().front(), "X");
  EXPECT_EQ(Lines().back(), "X");
  // At the second question the match is on the last cursor row.
  ASSERT_EQ(waits.size(), 3u);
  EXPECT_EQ(waits[2].col, kLeft);
  EXPECT_EQ(waits[2].row, kTop + 16);
}

TEST_F(Search, EachQuestionShowsTheTextAsReplacedSoFar) {
  for (bool status : {true, false}) {
    SCOPED_TRACE(status);
    Start({"ab ab ab"}, 1, 1);
    Script(Replace("ab", "X", "g") + Keys{{'j'}, {'n'}, {'j'}});
    Run(75, 18, status);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"X ab X"}));
    ASSERT_EQ(waits.size(), 3u);
    if (status) {
      EXPECT_EQ(Trim(waits[0].text_row1), "ab ab ab");
      EXPECT_EQ(Trim(waits[1].text_row1), "X ab ab");
      EXPECT_EQ(Trim(waits[2].text_row1), "X ab ab");
    } else {
      // The question stands in the first row, over the text.
      for (const auto& w : waits) EXPECT_EQ(w.first_row.substr(0, 16), "Ersetzen (J/N)? ");
    }
    EXPECT_EQ(Trim(TextRow(1, 75, status)), "X ab X");
    waits.clear();
    ui::CloseWindow(ui);
  }
}

TEST_F(Search, AKeyDuringReplaceWithoutAskingSwitchesDrawingOff) {
  for (std::uint8_t pressed : {std::uint8_t{'N'}, std::uint8_t{'x'}, std::uint8_t{'j'}}) {
    SCOPED_TRACE(pressed);
    Start({"aaaa", "a", "a a"}, 1, 1);
    Keys k{{kCtrlQ}, {'a'}, {'a'}, {kEnter}, {'b'}, {kEnter}, {'g'}, {'n'}};
    Script(k);
    // The key is waiting when the replacing starts.
    script.push_back({kEnter, pressed});
    Run();
    // Every match replaced, none skipped, and the pressed key is gone.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"bbbb", "b", "b b"}));
    EXPECT_EQ(line, 3);
    EXPECT_EQ(column, 4);
    EXPECT_TRUE(session.search.ShowSearchProgress);
    EXPECT_EQ(Trim(TextRow(3)), "b b");
    ui::CloseWindow(ui);
    session.search = {};
  }
}

// A replace without asking lets its drawing lag behind the matches: whenever
// the terminal is about to show the screen, the text rows are what drawing at
// every match would have left, and so is the screen at the end.
TEST_F(Search, AReplaceShowsAtEachFrameWhatDrawingEveryMatchShows) {
  std::vector<std::string> lines;
  for (int i = 0; i < 60; ++i) {
    switch (i % 5) {
      case 0: lines.push_back("ab ab x ab"); break;  // three in a row
      case 1: lines.push_back("nothing here"); break;
      case 2: lines.push_back(std::string(100, '.') + "ab"); break;  // scrolls sideways
      case 3: lines.push_back("ab"); break;
      default: lines.push_back("x ab " + std::string(90, '-') + " ab"); break;
    }
  }
  struct Outcome {
    std::vector<std::string> frames;  // the text rows at each frame
    std::string end;
    std::vector<std::string> text;
  };
  const auto rows = [&] {
    std::string s;
    for (int r = 1; r <= 17; ++r) s += TextRow(r) + "\n";
    return s;
  };
  const auto run_with = [&](int every) {
    Outcome got;
    Start(lines, 1, 1);
    Script(Replace("ab", "XYZ", "gn"));
    int looks = 0;
    bool due = false;
    keys.frame_due = [&] {
      due = looks++ % every == 0;
      return due;
    };
    keys.on_look = [&] {
      got.frames.push_back(due ? rows() : std::string());
      due = false;
    };
    Run();
    keys.frame_due = {};
    keys.on_look = {};
    got.end = rows();
    got.text = Lines();
    ui::CloseWindow(ui);
    session.search = {};
    return got;
  };
  const Outcome every_match = run_with(1);
  ASSERT_EQ(every_match.frames.size(), 84u);  // one look per match
  for (int every : {2, 7, 40}) {
    SCOPED_TRACE(every);
    const Outcome lagging = run_with(every);
    ASSERT_EQ(lagging.frames.size(), every_match.frames.size());
    for (std::size_t i = 0; i < lagging.frames.size(); ++i) {
      if (!lagging.frames[i].empty()) {
        EXPECT_EQ(lagging.frames[i], every_match.frames[i]) << i;
      }
    }
    EXPECT_EQ(lagging.end, every_match.end);
    EXPECT_EQ(lagging.text, every_match.text);
  }
  EXPECT_EQ(every_match.text[0], "XYZ XYZ x XYZ");
}

TEST_F(Search, CtrlUDuringReplaceWithoutAskingStopsAtOnce) {
  Start({"x aa"}, 1, 1);
  Script({{kCtrlQ}, {'a'}, {'a'}, {kEnter}, {'b'}, {kEnter}, {'g'}, {'n'}});
  script.push_back({kEnter, kCtrlU});
  Run();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"x aa"}));
  EXPECT_EQ(column, 3);
}

TEST_F(Search, CtrlLRepeatsAReplaceFromTheStart) {
  Start({"ab"}, 1, 1);
  Script(Replace("b", "bb", "gn") + Keys{{kCtrlL}});
  Run();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"abbbb"}));
  EXPECT_EQ(column, 6);
}

TEST_F(Search, CtrlLAfterAnEmptiedSearchTextChangesNothing) {
  Start({"aaa"}, 1, 1);
  Script(Replace("a", "x", "gn") + Keys{{kCtrlQ}, {'a'}, {kEnter}, {kCtrlL}});
  Run();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"xxx"}));
  EXPECT_EQ(session.search.LastSearchKind, editor::SearchKind::kReplace);
}

}  // namespace
