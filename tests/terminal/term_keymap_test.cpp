#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "terminal/keymap.h"
#include "tests/support/print.h"

namespace platform {
void PrintTo(const KeyEvent& e, std::ostream* os) {
  *os << (e.extended() ? "ext " : "chr ") << int(e.code) << (e.pasted ? " pasted" : "");
}
}  // namespace platform

namespace {

using platform::KeyEvent;
using terminal::KeyTranslator;
using terminal::TermEvent;
using Bytes = std::vector<int>;
using Events = std::deque<KeyEvent>;

// The keys in the PC's form: a character as its code, an extended key as 0
// and its scan code.
Bytes BytesOf(const Events& events) {
  Bytes b;
  for (const KeyEvent& e : events) {
    b.push_back(e.first_byte());
    if (e.extended()) b.push_back(e.code);
  }
  return b;
}
// The keys that PC form stands for.
std::vector<KeyEvent> EventsOf(const Bytes& bytes) {
  std::vector<KeyEvent> v;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == 0 && i + 1 < bytes.size())
      v.push_back(KeyEvent::Extended(static_cast<std::uint8_t>(bytes[++i])));
    else
      v.push_back(KeyEvent::Char(static_cast<std::uint8_t>(bytes[i])));
  }
  return v;
}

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
    // Ordinary keys and the control keys the environment must not swallow.
    {"letter", Text("a"), {97}},
    {"enter", Text("\r"), {13}},
    {"ctrl_j", Text("\n"), {10}},
    {"del_is_backspace", Text("\x7f"), {8}},
    {"ctrl_h_is_backspace", Text("\b"), {8}},
    {"tab", Text("\t"), {9}},
    {"ctrl_c_s_q_z_backslash", Text("\x03\x13\x11\x1a\x1c"), {3, 19, 17, 26, 28}},
    {"ctrl_at_is_extended_3", Text(std::string(1, '\0')), {0, 3}},
    // Letters of code page 437.
    {"umlauts", Text("äöüÄÖÜß"), {0x84, 0x94, 0x81, 0x8E, 0x99, 0x9A, 0xE1}},
    {"accents_and_signs", Text("éàñ£±°"), {0x82, 0x85, 0xA4, 0x9C, 0xF1, 0xF8}},
    {"nbsp", Text("\u00a0"), {0xFF}},
    {"no_cp437_code_dropped", Text("€a✓"), {97}},
    {"picture_glyphs_not_control_keys", Text("☺⌂♥"), {}},
    {"c1_controls_dropped", Text("\u0085\u009b"), {}},
    {"invalid_code_point_dropped", CodePoints({0x110000, 0xFFFFFFFF, 0xD800}), {}},
    {"whole_characters", CodePoints({0xE4, 'a', 0x2500}), {0x84, 'a', 0xC4}},
    // UTF-8 as bytes: broken input loses only itself.
    {"box_drawing_bytes", Text("\xe2\x94\x80"), {0xC4}},
    {"not_utf8_then_letter", Text("\xff\xfe\x80" "a"), {'a'}},
    {"cut_off_character", Text("\xc3"), {}},
    {"cut_off_then_letter", Text("\xc3" "a"), {'a'}},
    {"cut_off_then_umlaut", Text("\xe2\x94\xc3\xa4"), {0x84}},
    {"overlong_dropped", Text("\xc0\x80\xe0\x80\x80"), {}},
    {"surrogate_dropped", Text("\xed\xa0\x80"), {}},
    {"beyond_unicode_dropped", Text("\xf4\x90\x80\x80\xf5\x80"), {}},
    {"emoji_dropped", Text("\xf0\x9f\x98\x80" "b"), {'b'}},
    {"replacement_char_dropped", Text("\ufffd"), {}},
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
    // Esc alone and Alt as an Esc prefix.
    {"lone_esc", Text("\x1b"), {27}},
    {"esc_esc", Text("\x1b\x1b"), {27, 27}},
    {"alt_b", Text("\x1b" "b"), {0, 48}},
    {"alt_shift_b", Text("\x1b" "B"), {0, 48}},
    {"alt_letters", Text("\x1bq\x1bp\x1b" "a\x1bl\x1bz\x1bm"), {0, 16, 0, 25, 0, 30, 0, 38, 0, 44, 0, 50}},
    {"alt_digits", Text("\x1b" "1\x1b" "9\x1b" "0"), {0, 120, 0, 128, 0, 129}},
    {"alt_minus_equals", Text("\x1b-\x1b="), {0, 130, 0, 131}},
    {"esc_then_punctuation", Text("\x1b,"), {27, ','}},
    {"esc_then_umlaut", Text("\x1bä"), {27, 0x84}},
    {"esc_then_enter", Text("\x1b\r"), {27, 13}},
    {"alt_up_as_esc_up", Text("\x1b") + Key(terminal::termkey::kUp), {0, 152}},
    {"alt_f1_as_esc_f1", Text("\x1b") + Key(terminal::termkey::F(1)), {0, 104}},
    {"esc_then_unknown_key", Text("\x1b") + Key(terminal::termkey::kMouse), {27}},
    {"esc_then_backspace", Text("\x1b") + Key(terminal::termkey::kBackspace), {27, 8}},
    // Sequences the terminal type's key table does not name, decoded here.
    {"csi_ctrl_left_right", Text("\x1b[1;5D\x1b[1;5C"), {0, 115, 0, 116}},
    {"csi_ctrl_home_end", Text("\x1b[1;5H\x1b[1;5F"), {0, 119, 0, 117}},
    {"csi_ctrl_pages", Text("\x1b[5;5~\x1b[6;5~"), {0, 132, 0, 118}},
    {"csi_ctrl_up_down", Text("\x1b[1;5A\x1b[1;5B"), {0, 141, 0, 145}},
    {"csi_plain_and_shift", Text("\x1b[A\x1b[1;2B"), {0, 72, 0, 80}},
    {"csi_alt_and_ctrl_shift", Text("\x1b[1;3D\x1b[1;6D"), {0, 155, 0, 115}},
    {"csi_tilde_keys", Text("\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[7~\x1b[8~"),
     {0, 71, 0, 82, 0, 83, 0, 79, 0, 71, 0, 79}},
    {"csi_function_keys", Text("\x1b[15~\x1b[21~\x1b[23~\x1b[24~"), {0, 63, 0, 68, 0, 133, 0, 134}},
    {"csi_modified_function_keys", Text("\x1b[15;2~\x1b[1;5P\x1b[24;3~"), {0, 88, 0, 94, 0, 140}},
    {"csi_back_tab", Text("\x1b[Z"), {0, 15}},
    {"ss3_keys", Text("\x1bOA\x1bOH\x1bOF\x1bOP\x1bOS\x1bOM"), {0, 72, 0, 71, 0, 79, 0, 59, 0, 62, 13}},
    // Broken and stray sequences draw nothing and type nothing.
    {"unknown_csi_dropped", Text("\x1b[99~a"), {97}},
    {"device_answer_dropped", Text("\x1b[?1;2c"), {}},
    {"mouse_report_dropped", Text("\x1b[<0;12;5M"), {}},
    {"focus_report_dropped", Text("\x1b[I\x1b[O"), {}},
    {"csi_cut_off", Text("\x1b[1;"), {}},
    {"csi_broken_by_control", Text("\x1b[1\r"), {13}},
    {"csi_broken_by_umlaut", Text("\x1b[1ä"), {0x84}},
    {"csi_broken_by_key", Text("\x1b[1") + Key(terminal::termkey::kUp), {0, 72}},
    {"endless_parameters", Text(std::string("\x1b[") + std::string(500, '1') + "~x"), {'x'}},
    {"alt_bracket", Text("\x1b["), {0, 26}},
    {"alt_o", Text("\x1bO"), {0, 24}},
    {"alt_o_then_char", Text("\x1bO\r"), {0, 24, 13}},
};

INSTANTIATE_TEST_SUITE_P(Table, KeyTranslation, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Mouse reports: decoded beside the keys, never typed.
using terminal::MouseReport;
using MK = MouseReport::Kind;
MouseReport Rep(MK kind, int button, int col, int row) { return {kind, button, col, row}; }
std::vector<Ev> Burst() { return {{TermEvent::Kind::kKey, 0xFFFFFFFFu}}; }  // marks an end of burst

struct MouseCase {
  const char* name;
  std::vector<Ev> events;  // Burst() between two reads
  Bytes keys;
  std::vector<MouseReport> reports;
};

void PrintTo(const MouseCase& c, std::ostream* os) { test_support::PrintName(c, os); }

class MouseReports : public testing::TestWithParam<MouseCase> {};

TEST_P(MouseReports, AreDecodedAndTypeNothing) {
  KeyTranslator t;
  Events out;
  for (const Ev& e : GetParam().events) {
    if (e.kind == TermEvent::Kind::kKey && e.value == 0xFFFFFFFFu)
      t.EndOfBurst(out);
    else
      t.Feed(TermEvent{e.kind, e.value}, out);
  }
  t.EndOfBurst(out);
  EXPECT_EQ(BytesOf(out), GetParam().keys);
  const std::vector<MouseReport> got(t.mouse_reports().begin(), t.mouse_reports().end());
  EXPECT_EQ(got, GetParam().reports);
  EXPECT_FALSE(t.Holding());
}

const MouseCase kMouseCases[] = {
    // SGR: button code; column; row; M pressed or moved, m released.
    {"sgr_motion", Text("\x1b[<35;12;5M"), {}, {Rep(MK::kMove, 0, 12, 5)}},
    {"sgr_drag_with_modifiers", Text("\x1b[<48;80;25M"), {}, {Rep(MK::kMove, 0, 80, 25)}},
    {"sgr_left_press_release", Text("\x1b[<0;3;4M\x1b[<0;3;4m"), {},
     {Rep(MK::kPress, 0, 3, 4), Rep(MK::kRelease, 0, 3, 4)}},
    {"sgr_right_and_middle", Text("\x1b[<2;1;1M\x1b[<1;1;1M\x1b[<2;1;1m"), {},
     {Rep(MK::kPress, 1, 1, 1), Rep(MK::kPress, 2, 1, 1), Rep(MK::kRelease, 1, 1, 1)}},
    {"sgr_wheel", Text("\x1b[<64;7;8M\x1b[<65;7;8M"), {},
     {Rep(MK::kWheelUp, 0, 7, 8), Rep(MK::kWheelDown, 0, 7, 8)}},
    {"sgr_horizontal_wheel_dropped", Text("\x1b[<66;7;8M\x1b[<67;7;8M"), {}, {}},
    {"sgr_large_position", Text("\x1b[<35;300;120M"), {}, {Rep(MK::kMove, 0, 300, 120)}},
    // X10: Esc [ M, then button, column and row, each plus 32.
    {"x10_motion", Text("\x1b[MC+*"), {}, {Rep(MK::kMove, 0, 11, 10)}},
    {"x10_press_release", Text("\x1b[M !!\x1b[M#!!"), {},
     {Rep(MK::kPress, 0, 1, 1), Rep(MK::kRelease, -1, 1, 1)}},
    {"x10_right_press", Text("\x1b[M\"pp"), {}, {Rep(MK::kPress, 1, 80, 80)}},
    {"x10_wheel", Text("\x1b[M`!!\x1b[Ma!!"), {},
     {Rep(MK::kWheelUp, 0, 1, 1), Rep(MK::kWheelDown, 0, 1, 1)}},
    {"x10_position_beyond_95", Text("\x1b[MC\xf0\x80"), {}, {Rep(MK::kMove, 0, 208, 96)}},
    // Mixed with keys, in their order.
    {"keys_around_reports", Text("a\x1b[<35;2;2Mb\x1b[MC!!c") + Key(terminal::termkey::kUp) + Text("\x1b[<0;2;2M"),
     {'a', 'b', 'c', 0, 72},
     {Rep(MK::kMove, 0, 2, 2), Rep(MK::kMove, 0, 1, 1), Rep(MK::kPress, 0, 2, 2)}},
    {"esc_before_a_report", Text("\x1b\x1b[<35;2;2M"), {27}, {Rep(MK::kMove, 0, 2, 2)}},
    {"umlaut_after_x10", Text("\x1b[MC!!ä"), {0x84}, {Rep(MK::kMove, 0, 1, 1)}},
    // Split across reads: the rest follows in the next burst.
    {"sgr_split", Text("\x1b[<35;1") + Burst() + Text("2;5Mx"), {'x'}, {}},
    {"x10_split", Text("\x1b[MC") + Burst() + Text("+*x"), {'x'}, {}},
    {"sgr_split_after_esc_bracket", Text("\x1b[<") + Burst() + Text("35;3;3M"), {}, {}},
    // Broken and cut-off reports are dropped whole; no stray keys.
    {"sgr_two_numbers", Text("\x1b[<35;12M"), {}, {}},
    {"sgr_four_numbers", Text("\x1b[<35;12;5;1M"), {}, {}},
    {"sgr_empty_number", Text("\x1b[<35;;5M"), {}, {}},
    {"sgr_row_zero", Text("\x1b[<0;5;0M"), {}, {}},
    {"sgr_wrong_final", Text("\x1b[<35;12;5~z"), {'z'}, {}},
    {"sgr_extra_buttons", Text("\x1b[<128;5;5M"), {}, {}},
    {"sgr_overlong", Text("\x1b[<" + std::string(40, '1') + ";5;5Mz"), {'z'}, {}},
    {"sgr_cut_off", Text("\x1b[<35;12;5"), {}, {}},
    {"sgr_cut_off_then_keys", Text("\x1b[<35;12") + Burst() + Text("x5"), {'x', '5'}, {}},
    {"x10_cut_off_then_control_key", Text("\x1b[MC") + Burst() + Text("\r5"), {13, '5'}, {}},
    {"rest_in_the_first_read_with_input", Text("\x1b[<35;12") + Burst() + Burst() + Text("5Mx"),
     {'x'}, {}},
    {"rest_only_in_the_next_read", Text("\x1b[<35;12") + Burst() + Text("5") + Burst() + Text("5"),
     {'5'}, {}},
    {"sgr_broken_by_key", Text("\x1b[<35;1") + Key(terminal::termkey::kUp), {0, 72}, {}},
    {"x10_cut_off", Text("\x1b[MC+"), {}, {}},
    {"x10_position_zero", Text("\x1b[MC !x"), {'x'}, {}},
    {"x10_broken_by_key", Text("\x1b[MC") + Key(terminal::termkey::kDown), {0, 80}, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, MouseReports, testing::ValuesIn(kMouseCases),
                         [](const testing::TestParamInfo<MouseCase>& i) { return std::string(i.param.name); });

// Whatever the reads the same input is split into, the keys come out the same
// and a report cut in two is dropped, never typed. (A cut right after the Esc
// or the "[" is the input reader's to bridge: it waits for the rest of
// an escape sequence, and the Esc alone is the Esc key.)
TEST(MouseReports, SameEventsWhateverTheSplits) {
  const std::string input =
      "a\x1b[<35;12;5M\x1b[M#++b\x1b[<0;12;5M\x1b[<0;12;5mc\x1b[<65;1;1M\x1b[MC!!d";
  Bytes want_keys;
  std::vector<MouseReport> want_reports;
  {
    KeyTranslator t;
    Events out;
    for (char c : input) t.Feed(TermEvent::Byte(static_cast<std::uint8_t>(c)), out);
    t.EndOfBurst(out);
    want_keys = BytesOf(out);
    want_reports.assign(t.mouse_reports().begin(), t.mouse_reports().end());
  }
  ASSERT_EQ(want_keys, (Bytes{'a', 'b', 'c', 'd'}));
  ASSERT_EQ(want_reports.size(), 6u);
  for (std::size_t cut = 1; cut < input.size(); ++cut) {
    if (input[cut - 1] == '\x1b' || (cut >= 2 && input[cut - 2] == '\x1b')) continue;
    KeyTranslator t;
    Events out;
    for (std::size_t i = 0; i < input.size(); ++i) {
      if (i == cut) t.EndOfBurst(out);
      t.Feed(TermEvent::Byte(static_cast<std::uint8_t>(input[i])), out);
    }
    t.EndOfBurst(out);
    const std::vector<MouseReport> got(t.mouse_reports().begin(), t.mouse_reports().end());
    EXPECT_EQ(BytesOf(out), want_keys) << "cut at " << cut;
    EXPECT_GE(got.size(), want_reports.size() - 1) << "cut at " << cut;
  }
}

// Bracketed paste: between its marks everything is text, each character a
// pasted one; after the end mark keys are typed again. A burst that ends
// inside a paste (the rest did not come in time) ends the paste.
struct PasteCase {
  const char* name;
  std::vector<Ev> events;  // Key(kBurstEnd) ends a burst
  std::string pasted;      // the pasted characters (CP437), in order
  Bytes typed;             // the typed keys after them, in the PC's form
};
void PrintTo(const PasteCase& c, std::ostream* os) { test_support::PrintName(c, os); }
constexpr int kBurstEnd = -1;
const std::string kStart = "\x1b[200~", kEnd = "\x1b[201~";

class PasteTranslation : public testing::TestWithParam<PasteCase> {};

TEST_P(PasteTranslation, GivesPastedCharacters) {
  KeyTranslator t;
  Events out;
  for (const Ev& e : GetParam().events) {
    if (e.kind == TermEvent::Kind::kKey && e.value == static_cast<std::uint32_t>(kBurstEnd))
      t.EndOfBurst(out);
    else
      t.Feed(TermEvent{e.kind, e.value}, out);
  }
  t.EndOfBurst(out);
  EXPECT_FALSE(t.Holding());
  EXPECT_FALSE(t.Pasting());
  std::string pasted;
  Events typed;
  for (const KeyEvent& e : out) {
    if (e.pasted) {
      EXPECT_FALSE(e.extended());
      EXPECT_TRUE(typed.empty()) << "a pasted character after the typed ones";
      pasted.push_back(static_cast<char>(e.code));
    } else {
      typed.push_back(e);
    }
  }
  EXPECT_EQ(pasted, GetParam().pasted);
  EXPECT_EQ(BytesOf(typed), GetParam().typed);
}

const PasteCase kPasteCases[] = {
    {"text_and_line_ends", Text(kStart + "ab\r\ncd\ref\n" + kEnd), "ab\r\ncd\ref\n", {}},
    {"control_characters_stay", Text(kStart + "\t\x19\x0b\x1a\x7f" + kEnd), "\t\x19\x0b\x1a\x7f", {}},
    {"nul_dropped", Text(kStart + std::string("a\0b", 3) + kEnd), "ab", {}},
    {"esc_and_sequences_are_text", Text(kStart + "\x1b[A\x1bq" + kEnd), "\x1b[A\x1bq", {}},
    {"begun_end_mark_is_text", Text(kStart + "\x1b[20x\x1b[201\x1b[201~"), "\x1b[20x\x1b[201", {}},
    {"code_page_letters", Text(kStart + "äß€☺" + kEnd), "\x84\xe1", {}},
    {"typed_after_the_paste", Text(kStart + "x" + kEnd + "y\x1b[A"), "x", {'y', 0, 72}},
    {"keys_inside_a_paste_dropped", Text(kStart + "a") + Key(terminal::termkey::kUp) + Text("b" + kEnd), "ab", {}},
    {"reads_of_one_paste", Text(kStart + "ab") + Text("c" + kEnd + "d"), "abc", {'d'}},
    {"burst_ends_a_cut_off_paste", Text(kStart + "ab\x1b[20") + Key(kBurstEnd) + Text("c"),
     "ab\x1b[20", {'c'}},
    {"empty_paste", Text(kStart + kEnd + "z"), "", {'z'}},
    {"stray_end_mark", Text(kEnd + "z"), "", {'z'}},
};
INSTANTIATE_TEST_SUITE_P(Table, PasteTranslation, testing::ValuesIn(kPasteCases),
                         [](const auto& i) { return std::string(i.param.name); });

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
