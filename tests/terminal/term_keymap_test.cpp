#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "terminal/keymap.h"
#include "tests/support/print.h"
#include "tests/terminal/term_test.h"

// The key translator on its own: key codes, whole characters and the bytes
// between them, as the input decoder feeds it. (Bytes as the terminal sends
// them, with their times: the input decoder's tables.)
namespace {

using platform::KeyEvent;
using terminal::KeyTranslator;
using terminal::TermEvent;
using term_test::Bytes;
using term_test::BytesOf;
using term_test::EventsOf;
using Events = std::deque<KeyEvent>;

// Events written compactly: a string of characters (UTF-8 decoded by the
// test into code points) or key codes, then the end of the burst.
struct Ev {
  TermEvent::Kind kind;
  std::uint32_t value;
};
// Typed bytes, as the terminal delivers them (this source file is UTF-8).
std::vector<Ev> Text(std::string s) {
  std::vector<Ev> v;
  for (char c : s) v.push_back({TermEvent::Kind::kByte, static_cast<std::uint8_t>(c)});
  return v;
}
std::vector<Ev> CodePoints(std::vector<std::uint32_t> cps) {
  std::vector<Ev> v;
  for (std::uint32_t c : cps) v.push_back({TermEvent::Kind::kChar, c});
  return v;
}
std::vector<Ev> Key(int k) { return {{TermEvent::Kind::kKey, static_cast<std::uint32_t>(k)}}; }
std::vector<Ev> operator+(std::vector<Ev> a, const std::vector<Ev>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<KeyEvent> TranslateEvents(KeyTranslator& t, const std::vector<Ev>& events) {
  Events out;
  for (const Ev& e : events) t.Feed(TermEvent{e.kind, e.value}, out);
  t.EndOfBurst(out);
  return {out.begin(), out.end()};
}
Bytes Translate(KeyTranslator& t, const std::vector<Ev>& events) {
  const std::vector<KeyEvent> v = TranslateEvents(t, events);
  return BytesOf(Events(v.begin(), v.end()));
}

struct Case {
  const char* name;
  std::vector<Ev> events;
  Bytes expected;
};
void PrintTo(const Case& c, std::ostream* os) { test_support::PrintName(c, os); }

class KeyTranslation : public testing::TestWithParam<Case> {};

// Each key comes whole: an extended key is one event with its scan code
// (which the PC's form gives as 0 and the scan code), and nothing typed is
// taken for pasted.
TEST_P(KeyTranslation, GivesPcKeyEvents) {
  KeyTranslator t;
  EXPECT_EQ(TranslateEvents(t, GetParam().events), EventsOf(GetParam().expected));
  EXPECT_FALSE(t.Holding());
}

const Case kCases[] = {
    // Whole characters (code points).
    {"invalid_code_point_dropped", CodePoints({0x110000, 0xFFFFFFFF, 0xD800}), {}},
    {"whole_characters", CodePoints({0xE4, 'a', 0x2500}), {0x84, 'a', 0xC4}},
    // Key codes of the sequences the terminal type names for its keys.
    {"arrows", Key(terminal::termkey::kUp) + Key(terminal::termkey::kDown) + Key(terminal::termkey::kLeft) + Key(terminal::termkey::kRight),
     {0, 72, 0, 80, 0, 75, 0, 77}},
    {"home_end_pages", Key(terminal::termkey::kHome) + Key(terminal::termkey::kEnd) + Key(terminal::termkey::kPgUp) + Key(terminal::termkey::kPgDn),
     {0, 71, 0, 79, 0, 73, 0, 81}},
    {"ins_del", Key(terminal::termkey::kIns) + Key(terminal::termkey::kDel), {0, 82, 0, 83}},
    {"keypad_corners", Key(terminal::termkey::kA1) + Key(terminal::termkey::kA3) + Key(terminal::termkey::kC1) + Key(terminal::termkey::kC3) + Key(terminal::termkey::kB2),
     {0, 71, 0, 73, 0, 79, 0, 81, 0, 76}},
    {"find_select_are_home_end", Key(terminal::termkey::kFind) + Key(terminal::termkey::kSelect), {0, 71, 0, 79}},
    {"shifted_arrows_are_arrows", Key(terminal::termkey::kShiftLeft) + Key(terminal::termkey::kShiftUp), {0, 75, 0, 72}},
    {"f1_f10", Key(terminal::termkey::F(1)) + Key(terminal::termkey::F(10)), {0, 59, 0, 68}},
    {"f11_f12", Key(terminal::termkey::F(11)) + Key(terminal::termkey::F(12)), {0, 133, 0, 134}},
    {"shift_ctrl_alt_f1", Key(terminal::termkey::F(13)) + Key(terminal::termkey::F(25)) + Key(terminal::termkey::F(49)), {0, 84, 0, 94, 0, 104}},
    {"shift_ctrl_alt_f12", Key(terminal::termkey::F(24)) + Key(terminal::termkey::F(36)) + Key(terminal::termkey::F(60)),
     {0, 136, 0, 138, 0, 140}},
    {"shift_tab", Key(terminal::termkey::kBackTab), {0, 15}},
    {"key_backspace", Key(terminal::termkey::kBackspace), {8}},
    {"keypad_enter", Key(terminal::termkey::kEnter), {13}},
    {"mouse_and_unknown_dropped", Key(terminal::termkey::kMouse) + Key(terminal::termkey::kFirstBound + 7), {}},
    // Esc before a key code: Alt with that key, where it has one.
    {"alt_up_as_esc_up", Text("\x1b") + Key(terminal::termkey::kUp), {0, 152}},
    {"alt_f1_as_esc_f1", Text("\x1b") + Key(terminal::termkey::F(1)), {0, 104}},
    {"alt_over_shift_and_ctrl_after_esc",
     Text("\x1b") + Key(terminal::termkey::F(13)) + Text("\x1b") + Key(terminal::termkey::F(36)),
     {0, 104, 0, 140}},
    {"esc_then_unknown_key", Text("\x1b") + Key(terminal::termkey::kMouse), {27}},
    {"esc_then_backspace", Text("\x1b") + Key(terminal::termkey::kBackspace), {27, 8}},
    // A key code breaks off a sequence the translator holds.
    {"csi_broken_by_key", Text("\x1b[1") + Key(terminal::termkey::kUp), {0, 72}},
};

INSTANTIATE_TEST_SUITE_P(Table, KeyTranslation, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Mouse reports among key codes: decoded beside the keys, never typed, and
// broken off by a key.
using terminal::MouseReport;
using MK = MouseReport::Kind;
MouseReport Rep(MK kind, int button, int col, int row) { return {kind, button, col, row}; }

struct MouseCase {
  const char* name;
  std::vector<Ev> events;
  Bytes keys;
  std::vector<MouseReport> reports;
};

void PrintTo(const MouseCase& c, std::ostream* os) { test_support::PrintName(c, os); }

class MouseReports : public testing::TestWithParam<MouseCase> {};

TEST_P(MouseReports, AreDecodedAndTypeNothing) {
  KeyTranslator t;
  Events out;
  for (const Ev& e : GetParam().events) t.Feed(TermEvent{e.kind, e.value}, out);
  t.EndOfBurst(out);
  EXPECT_EQ(BytesOf(out), GetParam().keys);
  const std::vector<MouseReport> got(t.mouse_reports().begin(), t.mouse_reports().end());
  EXPECT_EQ(got, GetParam().reports);
  EXPECT_FALSE(t.Holding());
}

const MouseCase kMouseCases[] = {
    {"keys_around_reports", Text("a\x1b[<35;2;2Mb\x1b[MC!!c") + Key(terminal::termkey::kUp) + Text("\x1b[<0;2;2M"),
     {'a', 'b', 'c', 0, 72},
     {Rep(MK::kMove, 0, 2, 2), Rep(MK::kMove, 0, 1, 1), Rep(MK::kPress, 0, 2, 2)}},
    {"sgr_broken_by_key", Text("\x1b[<35;1") + Key(terminal::termkey::kUp), {0, 72}, {}},
    {"x10_broken_by_key", Text("\x1b[MC") + Key(terminal::termkey::kDown), {0, 80}, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, MouseReports, testing::ValuesIn(kMouseCases),
                         [](const testing::TestParamInfo<MouseCase>& i) { return std::string(i.param.name); });

// Inside a bracketed paste everything is text: a key code that the paste's
// bytes spelled is dropped. (The paste's text: the input decoder's tables.)
TEST(KeyTranslator, KeysInsideAPasteAreDropped) {
  KeyTranslator t;
  Events out;
  for (const Ev& e : Text("\x1b[200~a") + Key(terminal::termkey::kUp) + Text("b\x1b[201~"))
    t.Feed(TermEvent{e.kind, e.value}, out);
  t.EndOfBurst(out);
  EXPECT_FALSE(t.Pasting());
  EXPECT_EQ(std::vector<KeyEvent>(out.begin(), out.end()),
            (std::vector<KeyEvent>{KeyEvent::Char('a', true), KeyEvent::Char('b', true)}));
}

TEST(KeyTranslator, HeldEscWaitsForTheNextEvent) {
  KeyTranslator t;
  Events out;
  t.Feed(TermEvent::Char(27), out);
  EXPECT_TRUE(t.Holding());
  EXPECT_TRUE(out.empty());
  t.Feed(TermEvent::Char('x'), out);
  EXPECT_FALSE(t.Holding());
  EXPECT_EQ(BytesOf(out), (Bytes{0, 45}));
}

TEST(KeyTranslator, BoundCodeGivesItsScan) {
  KeyTranslator t;
  t.Bind(terminal::termkey::kFirstBound + 600, 115);
  t.Bind(terminal::termkey::kBackspace, 83);  // a binding replaces a plain-character meaning
  EXPECT_EQ(Translate(t, Key(terminal::termkey::kFirstBound + 600) + Key(terminal::termkey::kBackspace)), (Bytes{0, 115, 0, 83}));
}

// A function key bound as the terminal type numbers it: its scan code, Alt
// with it after an Esc; a key the PC lacks gives nothing.
TEST(KeyTranslator, BoundFunctionKeyGivesItsScanOrNothing) {
  using terminal::FunctionKey;
  KeyTranslator t;
  const std::uint32_t shift_f3 = terminal::termkey::F(13), none = terminal::termkey::F(14);
  t.BindFunction(shift_f3, FunctionKey{3, terminal::kShiftBit});
  t.BindFunction(none, FunctionKey{});
  EXPECT_EQ(Translate(t, Key(shift_f3) + Text("\x1b") + Key(shift_f3)), (Bytes{0, 86, 0, 106}));
  EXPECT_EQ(Translate(t, Key(none) + Text("a")), (Bytes{'a'}));
  t.BindFunction(terminal::termkey::kFirstBound,
                 FunctionKey{9, terminal::kCtrlBit | terminal::kAltBit});
  EXPECT_EQ(Translate(t, Key(terminal::termkey::kFirstBound)), (Bytes{0, 112}));
}

TEST(KeyTranslator, RandomInputNeverBreaksTheExtendedKeyPairs) {
  std::mt19937 rng(1234);
  KeyTranslator t;
  Events out;
  std::uniform_int_distribution<int> kind(0, 9);
  for (int i = 0; i < 10000; ++i) {
    const int k = kind(rng);
    if (k == 0) {
      t.Feed(TermEvent::Key(static_cast<std::uint32_t>(rng() % (terminal::termkey::kFirstBound + 100))), out);
    } else if (k == 1) {
      t.EndOfBurst(out);
    } else if (k < 5) {
      t.Feed(TermEvent::Char(static_cast<std::uint32_t>("\x1b[O;1~5"[rng() % 7])), out);
    } else if (k < 8) {
      t.Feed(TermEvent::Byte(static_cast<std::uint8_t>(rng())), out);
    } else {
      t.Feed(TermEvent::Char(rng() % 0x3000), out);
    }
  }
  t.EndOfBurst(out);
  EXPECT_FALSE(t.Holding());
  // No lone 0 (it would be read as half a key), and every extended key has
  // a scan code.
  for (const KeyEvent& e : out) {
    EXPECT_NE(e, KeyEvent::Char(0));
    EXPECT_TRUE(!e.extended() || e.code != 0);
    EXPECT_FALSE(e.pasted);
  }
}

TEST(ScanCodes, ModifiedKeyCapsCarryXtermSequences) {
  struct Want {
    const char* name;
    const char* seq;
    int scan;
  };
  const Want wants[] = {{"kLFT5", "\033[1;5D", 115}, {"kRIT5", "\033[1;5C", 116},
                        {"kHOM5", "\033[1;5H", 119}, {"kEND5", "\033[1;5F", 117},
                        {"kPRV5", "\033[5;5~", 132}, {"kNXT5", "\033[6;5~", 118}};
  for (const Want& w : wants) {
    bool found = false;
    for (const auto& cap : terminal::ModifiedKeyCaps()) {
      if (std::string(cap.name) != w.name) continue;
      found = true;
      EXPECT_EQ(std::string(cap.xterm), w.seq) << w.name;
      EXPECT_EQ(cap.scan, w.scan) << w.name;
    }
    EXPECT_TRUE(found) << w.name;
  }
}

TEST(ScanCodes, AltScanCoversLettersAndDigitsOnly) {
  EXPECT_EQ(terminal::AltScan('b'), 48);
  EXPECT_EQ(terminal::AltScan('X'), 45);
  EXPECT_EQ(terminal::AltScan('5'), 124);
  EXPECT_EQ(terminal::AltScan('['), 0);
  EXPECT_EQ(terminal::AltScan(0xE4), 0);
}

}  // namespace
