#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui_fixture.h"

using namespace ui;
namespace scan = platform::scan;

namespace {

struct KeyReaderTest : ui_test::UiFixture {
  std::vector<int> ReadAll() {
    std::vector<int> out;
    while (keys.pending() > 0 || !ui.reader.PendingKeys.empty()) {
      out.push_back(ReadKeyCode(ui));
      EXPECT_EQ(ui.reader.LastKey, out.back());
    }
    return out;
  }
};

TEST_F(KeyReaderTest, ExtendedKeysFollowTheTable) {
  struct Case {
    std::uint8_t scan;
    std::vector<int> codes;
  } cases[] = {
      {scan::kHome, {17, 19}},     {scan::kUp, {5}},          {scan::kPgUp, {18}},
      {scan::kLeft, {19}},         {scan::kRight, {4}},       {scan::kEnd, {17, 4}},
      {scan::kDown, {24}},         {scan::kPgDn, {3}},        {scan::kIns, {22}},
      {scan::kDel, {7}},           {scan::kCtrlLeft, {1}},    {scan::kCtrlRight, {6}},
      {scan::kCtrlEnd, {17, 24}},  {scan::kCtrlPgDn, {17, 3}}, {scan::kCtrlHome, {17, 5}},
      {scan::kCtrlPgUp, {17, 18}}, {scan::kF1, {0, 59}},      {scan::kF10, {0, 68}},
      {scan::kAltX, {0, 45}},      {scan::kF12, {0, 134}},
  };
  for (const auto& c : cases) {
    keys.Extended(c.scan);
    EXPECT_EQ(ReadAll(), c.codes) << int(c.scan);
  }
}

TEST_F(KeyReaderTest, PairsAndScanCodesWaitInPendingKeys) {
  keys.Extended(scan::kHome).Extended(scan::kF1).Type("a");
  EXPECT_EQ(ReadKeyCode(ui), 17);
  EXPECT_EQ(ui.reader.PendingKeys, "\x13");
  EXPECT_EQ(ReadKeyCode(ui), 19);
  EXPECT_EQ(ui.reader.LastKey, 19);
  EXPECT_TRUE(ui.reader.PendingKeys.empty());
  EXPECT_EQ(ReadKeyCode(ui), 0);
  EXPECT_EQ(ui.reader.PendingKeys, ";");
  const auto reads = keys.reads();
  EXPECT_EQ(ReadKeyCode(ui), 59);  // from PendingKeys, without reading the keyboard
  EXPECT_EQ(keys.reads(), reads);
  EXPECT_EQ(ReadKeyCode(ui), 'a');
}

TEST_F(KeyReaderTest, OrdinaryKeysAndControlKeysPassUnchanged) {
  keys.Type("\x05xZ\x84\r\x1b\x08");
  keys.Extended(scan::kUp);
  EXPECT_EQ(ReadAll(), (std::vector<int>{5, 'x', 'Z', 0x84, 13, 27, 8, 5}));
}

// The reader translates the keyboard's PC form: a scan code the keyboard
// still owes (its 0 read raw, as the byte terminal reads it) is a key waiting
// for every reader, and the next code read.
TEST_F(KeyReaderTest, AScanCodeTheKeyboardOwesIsAKeyWaiting) {
  keys.Extended(scan::kF3);
  EXPECT_EQ(ui.keys.ReadKey(), 0);
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_FALSE(CodesPending(ui));
  EXPECT_TRUE(KeyWaiting(ui));
  EXPECT_TRUE(TypedKeyWaiting(ui));
  EXPECT_TRUE(ui.waiter.WaitForKey(1000));
  EXPECT_TRUE(clock.delays().empty());
  EXPECT_FALSE(TakeCodeIfNext(ui, 'x'));
  EXPECT_EQ(ReadKeyCode(ui), scan::kF3);
  EXPECT_FALSE(KeyWaiting(ui));
  EXPECT_FALSE(keys.exhausted());
}

TEST_F(KeyReaderTest, LoneZeroWithNothingAfterItIsZero) {
  keys.Key(0);
  EXPECT_EQ(ReadKeyCode(ui), 0);
  EXPECT_TRUE(ui.reader.PendingKeys.empty());
  EXPECT_EQ(ui.reader.LastKey, 0);
}

// A key read whole leaves nothing of itself for the next read.
TEST_F(KeyReaderTest, WholeKeysLeaveNothingBehind) {
  keys.Extended(scan::kHome).Extended(scan::kF9).Type("a").Extended(scan::kUp);
  EXPECT_EQ(ReadWholeKey(ui), 17);
  EXPECT_FALSE(CodesPending(ui));
  EXPECT_EQ(ReadWholeKey(ui), 0);
  EXPECT_FALSE(CodesPending(ui));
  EXPECT_EQ(ui.reader.LastKey, 0);
  EXPECT_EQ(ReadWholeKey(ui), 'a');
  EXPECT_EQ(ReadWholeKey(ui), 5);
}

// After a 0 the scan code is taken out; with none held back there is none.
TEST_F(KeyReaderTest, TheScanCodeAfterAZeroIsTakenOut) {
  keys.Extended(scan::kF1).Type("b");
  EXPECT_EQ(TakeScanCode(ui), 0);
  EXPECT_EQ(ReadKeyCode(ui), 0);
  EXPECT_TRUE(CodesPending(ui));
  EXPECT_EQ(TakeScanCode(ui), scan::kF1);
  EXPECT_FALSE(CodesPending(ui));
  EXPECT_EQ(ReadKeyCode(ui), 'b');
}

// The next code is taken only when it is the one asked for; any other stays
// first in line, ahead of what its read held back, and LastKey is kept.
TEST_F(KeyReaderTest, ACodeIsTakenOnlyWhenItComesNext) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> typed;  // raw keys waiting
    std::uint8_t asked;
    bool taken;
    std::vector<int> after;  // what ReadKeyCode gives afterwards
  } cases[] = {
      {"nothing waits", {}, 25, false, {}},
      {"the code", {25, 'x'}, 25, true, {'x'}},
      {"another code", {'x', 25}, 25, false, {'x', 25}},
      {"a pair's first code", {0, scan::kHome}, 17, true, {19}},
      {"not a pair's first code", {0, scan::kHome}, 25, false, {17, 19}},
      {"an extended key", {0, scan::kF1}, 25, false, {0, 59}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::uint8_t k : c.typed) keys.Key(k);
    ui.reader.LastKey = 'L';
    EXPECT_EQ(TakeCodeIfNext(ui, c.asked), c.taken);
    if (!c.taken) {
      EXPECT_EQ(ui.reader.LastKey, 'L');
    }
    EXPECT_EQ(ReadAll(), c.after);
  }
  // Held back already: decided without reading the keyboard.
  keys.Extended(scan::kEnd).Type("z");
  EXPECT_EQ(ReadKeyCode(ui), 17);
  EXPECT_FALSE(TakeCodeIfNext(ui, 25));
  EXPECT_TRUE(TakeCodeIfNext(ui, 4));
  EXPECT_EQ(keys.pending(), 1u);
}

// A paste is no keys for ReadKeyCode; ReadKeyOrPaste gives it whole, after
// the codes held back before it.
TEST_F(KeyReaderTest, PastesArePassedOverOrReadWhole) {
  keys.Paste("ab\r\x1b").Type("c");
  EXPECT_EQ(ReadKeyCode(ui), 'c');
  EXPECT_EQ(keys.pending(), 0u);

  keys.Extended(scan::kHome).Paste("p\x19").Type("q");
  KeyInput in = ReadKeyOrPaste(ui);
  EXPECT_EQ(in.code, 17);
  EXPECT_FALSE(in.pasted());
  EXPECT_EQ(ReadKeyOrPaste(ui).code, 19);
  EXPECT_EQ(ui.reader.LastKey, 19);
  in = ReadKeyOrPaste(ui);
  EXPECT_EQ(in.paste, "p\x19");
  EXPECT_EQ(ui.reader.LastKey, 19) << "a paste is no key";
  in = ReadKeyOrPaste(ui);
  EXPECT_EQ(in.code, 'q');
  EXPECT_EQ(ui.reader.LastKey, 'q');
  keys.Extended(scan::kF1);
  EXPECT_EQ(ReadKeyOrPaste(ui).code, 0);
  EXPECT_EQ(ReadKeyOrPaste(ui).code, scan::kF1);
}

// A paste with characters the code page lacks (each a ¿ in it) says how
// many on the hint line until the next key, which gives the line its own
// text back, or the hint given meanwhile; a paste without any says nothing.
TEST_F(KeyReaderTest, APasteWithReplacementsTellsHowManyUntilTheNextKey) {
  using namespace platform::literals;
  const auto hint_row = [&] {
    std::string row = Row(25);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
  };
  const std::string told(" Zeichen durch ¿ ersetzt: nicht im Zeichensatz"_cp);
  ShowStatusLine(ui, "Ende <Esc>");
  keys.Paste("a").PasteReplacement().Paste("\xa8").PasteReplacement().PasteReplacement().Type("x");
  KeyInput in = ReadKeyOrPaste(ui);
  EXPECT_EQ(in.paste, "a\xa8\xa8\xa8\xa8");
  EXPECT_EQ(in.replaced, 3) << "a pasted ¿ is no replacement";
  EXPECT_EQ(hint_row(), "3" + told);
  EXPECT_EQ(ReadKeyOrPaste(ui).code, 'x');
  EXPECT_EQ(hint_row(), "Ende <Esc>");

  keys.PasteReplacement().Type("y");
  EXPECT_EQ(ReadKeyOrPaste(ui).replaced, 1);
  EXPECT_EQ(hint_row(), "1" + told);
  ShowHint(ui, "other");
  EXPECT_EQ(hint_row(), "1" + told);
  EXPECT_EQ(ReadKeyOrPaste(ui).code, 'y');
  EXPECT_EQ(hint_row(), "other");

  keys.Paste("plain");
  in = ReadKeyOrPaste(ui);
  EXPECT_EQ(in.replaced, 0);
  EXPECT_EQ(hint_row(), "other");
}

// A wait that a paste must not end drops it; the repeat key is never taken
// from a paste, and the paste stays for the editor.
TEST_F(KeyReaderTest, APasteEndsNoWaitAndIsNoRepeatedKey) {
  keys.Paste("xy");
  EXPECT_FALSE(TypedKeyWaiting(ui));
  EXPECT_EQ(keys.pending(), 0u);
  keys.Paste("x").Type("y");
  EXPECT_TRUE(TypedKeyWaiting(ui));
  EXPECT_EQ(ReadKeyCode(ui), 'y');

  keys.Paste("\x19\x19");
  EXPECT_TRUE(KeyWaiting(ui));
  EXPECT_FALSE(TakeCodeIfNext(ui, 25));
  EXPECT_EQ(ReadKeyOrPaste(ui).paste, "\x19\x19");
}

TEST_F(KeyReaderTest, PendingKeysPutThereByOthersComeFirst) {
  ui.reader.PendingKeys = std::string_view("ab");
  keys.Type("c");
  EXPECT_EQ(ReadAll(), (std::vector<int>{'a', 'b', 'c'}));
}


// A notice that stands on the hint line until the next key, and the hint
// given meanwhile that takes its place then.
enum class HintOp { kStand, kHint, kEnd, kRead, kReadOrPaste };
struct HintStep {
  HintOp op;
  std::string text;  // for kStand and kHint
  std::string row;   // the hint line after the step (trailing blanks left out)
};
struct HintCase {
  std::string name;
  bool pasted;  // the keys come as a paste
  std::vector<HintStep> steps;
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

struct StandingHintTest : ui_test::UiFixture, ::testing::WithParamInterface<HintCase> {};

TEST_P(StandingHintTest, TheNextKeyPutsTheHintGivenMeanwhile) {
  const HintCase& c = GetParam();
  if (c.pasted)
    keys.Paste("abc");
  else
    keys.Type("abc");
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const HintStep& step = c.steps[i];
    switch (step.op) {
      case HintOp::kStand: ShowStandingHint(ui, step.text); break;
      case HintOp::kHint: ShowHint(ui, step.text); break;
      case HintOp::kEnd: EndStandingHint(ui); break;
      case HintOp::kRead: ReadKeyCode(ui); break;
      case HintOp::kReadOrPaste: ReadKeyOrPaste(ui); break;
    }
    std::string row = Row(25);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    EXPECT_EQ(row, step.row) << "step " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StandingHintTest,
    ::testing::Values(
        HintCase{"WithoutANoticeAtOnce", false,
                 {{HintOp::kHint, "usual", "usual"}, {HintOp::kRead, "", "usual"}}},
        HintCase{"TheLastHintGivenComesAfterTheKey", false,
                 {{HintOp::kStand, "notice", "notice"},
                  {HintOp::kHint, "first", "notice"},
                  {HintOp::kHint, "usual", "notice"},
                  {HintOp::kRead, "", "usual"},
                  {HintOp::kRead, "", "usual"},
                  {HintOp::kHint, "other", "other"}}},
        HintCase{"AKeyWithoutAHintLeavesTheNotice", false,
                 {{HintOp::kStand, "notice", "notice"},
                  {HintOp::kRead, "", "notice"},
                  {HintOp::kHint, "usual", "usual"}}},
        HintCase{"EndedWithoutAKey", false,
                 {{HintOp::kStand, "notice", "notice"},
                  {HintOp::kHint, "usual", "notice"},
                  {HintOp::kEnd, "", "notice"},
                  {HintOp::kRead, "", "notice"},
                  {HintOp::kHint, "later", "later"}}},
        HintCase{"APasteReadWholeIsTheKey", true,
                 {{HintOp::kStand, "notice", "notice"},
                  {HintOp::kHint, "usual", "notice"},
                  {HintOp::kReadOrPaste, "", "usual"}}},
        HintCase{"ANewNoticeStandsAnew", false,
                 {{HintOp::kStand, "one", "one"},
                  {HintOp::kHint, "usual", "one"},
                  {HintOp::kStand, "two", "two"},
                  {HintOp::kRead, "", "two"}}}),
    [](const ::testing::TestParamInfo<HintCase>& info) { return info.param.name; });


}  // namespace
