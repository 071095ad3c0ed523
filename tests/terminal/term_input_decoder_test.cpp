// The input decoder without a terminal: bytes read at given times, for every
// terminal type, to the keys, pastes and mouse reports they stand for.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "terminal/charset.h"
#include "terminal/input_decoder.h"
#include "tests/platform/e2e_harness.h"
#include "tests/support/print.h"
#include "tests/terminal/term_test.h"

namespace {

using platform::KeyEvent;
using terminal::InputDecoder;
using terminal::MouseReport;
using term_test::Bytes;
using term_test::BytesOf;
using term_test::EventsOf;

// What the terminal sent, one read after another: each read comes after_ms
// after the one before it (0: together with it).
struct Read {
  std::uint64_t after_ms;
  std::string bytes;
};
using Reads = std::vector<Read>;
Reads Text(std::string s) { return {{0, std::move(s)}}; }
Reads Later(std::uint64_t ms, std::string s) { return {{ms, std::move(s)}}; }
// Nothing more comes in time, whatever is waited for.
Reads Burst() { return {{1000, ""}}; }
Reads operator+(Reads a, const Reads& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A decoder with the keys of a terminal type bound.
struct TypeDecoder {
  explicit TypeDecoder(const std::string& term) {
    const term_test::CurrentType type(term);
    known = type.known();
    if (known) decoder.BindKeys();
  }
  bool known = false;
  InputDecoder decoder;
};

struct Decoded {
  std::vector<KeyEvent> keys;
  std::vector<MouseReport> reports;
};

// Feeds the reads as the terminal does: what expires before a read has
// expired when it comes (a read at the deadline is in time), and after the
// last one nothing more comes.
Decoded Decode(InputDecoder& d, const Reads& reads) {
  std::uint64_t now = 0;
  for (const Read& r : reads) {
    now += r.after_ms;
    for (auto due = d.Deadline(); due && *due < now; due = d.Deadline()) d.Expire(*due);
    d.Push(r.bytes, now);
  }
  while (const std::optional<std::uint64_t> due = d.Deadline()) d.Expire(*due);
  Decoded out{{d.keys().begin(), d.keys().end()}, {d.mouse_reports().begin(), d.mouse_reports().end()}};
  d.keys().clear();
  d.mouse_reports().clear();
  return out;
}

// The same reads on every terminal type.
template <typename Check>
void OnEveryType(const Reads& reads, Check check) {
  for (const char* term : term_test::kTypes) {
    SCOPED_TRACE(term);
    TypeDecoder t(term);
    if (!t.known) continue;
    check(Decode(t.decoder, reads));
    EXPECT_FALSE(t.decoder.Deadline()) << "nothing held at the end";
  }
}

struct Case {
  const char* name;
  Reads reads;
  Bytes expected;
};
void PrintTo(const Case& c, std::ostream* os) { test_support::PrintName(c, os); }

class DecodedKeys : public testing::TestWithParam<Case> {};

// Each key comes whole: an extended key is one event with its scan code
// (which the PC's form gives as 0 and the scan code), and nothing typed is
// taken for pasted.
TEST_P(DecodedKeys, GivePcKeyEvents) {
  OnEveryType(GetParam().reads, [](const Decoded& got) {
    EXPECT_EQ(got.keys, EventsOf(GetParam().expected));
  });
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
    {"csi_function_keys_alt_over_ctrl_over_shift", Text("\x1b[1;7P\x1b[15;8~\x1b[24;6~"),
     {0, 104, 0, 108, 0, 138}},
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
    {"endless_parameters", Text(std::string("\x1b[") + std::string(500, '1') + "~x"), {'x'}},
    {"alt_bracket", Text("\x1b["), {0, 26}},
    {"alt_o", Text("\x1bO"), {0, 24}},
    {"alt_o_then_char", Text("\x1bO\r"), {0, 24, 13}},
    {"control_keys_stay_keys", Text("\x03\x13\x11\x1a\x1c\n\x16\x0f"), {3, 19, 17, 26, 28, 10, 22, 15}},
    {"alt_seven", Text("\x1b" "7"), {0, 126}},
    {"bad_input_types_nothing", Text("\xff\xfe\x80" "a\x1b[99~b\xc3" "c\x1b[1;") + Later(100, "d"),
     {'a', 'b', 'c', 'd'}},
    // The times: the rest of a key's sequence or a character may lag by
    // the escape delay; the wait starts again with each part. (Every type
    // has Esc [ 1 ~ as Home.)
    {"rest_of_a_key_in_time", Text("\x1b") + Later(20, "[") + Later(20, "1") + Later(20, "~"), {0, 71}},
    {"rest_of_a_key_at_the_deadline", Text("\x1b[1") + Later(25, "~"), {0, 71}},
    {"rest_of_a_key_too_late", Text("\x1b[1") + Later(26, "~x"), {'~', 'x'}},
    {"esc_then_letter_in_time_is_alt", Text("\x1b") + Later(10, "x"), {0, 45}},
    {"esc_then_letter_too_late", Text("\x1b") + Later(200, "x"), {27, 'x'}},
    {"rest_of_a_character_in_time", Text("\xc3") + Later(20, "\xa4"), {0x84}},
    {"rest_of_a_character_too_late", Text("\xc3") + Later(30, "\xa4" "a"), {'a'}},
};

INSTANTIATE_TEST_SUITE_P(Table, DecodedKeys, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Typed bytes in the character set of a locale other than UTF-8: a letter of
// the set is its code page 437 character, as under UTF-8; a byte (or the
// start of a character) that is no character of the set types nothing.
struct SetCase {
  const char* name;
  const char* codeset;
  Reads reads;
  Bytes expected;
};
void PrintTo(const SetCase& c, std::ostream* os) { test_support::PrintName(c, os); }

class DecodedSetKeys : public testing::TestWithParam<SetCase> {};

TEST_P(DecodedSetKeys, GiveTheSameCodePageCharacters) {
  const terminal::Charset set = terminal::Charset::Named(GetParam().codeset);
  for (const char* term : term_test::kTypes) {
    SCOPED_TRACE(term);
    TypeDecoder t(term);
    if (!t.known) continue;
    t.decoder.SetCharset(set);
    EXPECT_EQ(Decode(t.decoder, GetParam().reads).keys, EventsOf(GetParam().expected));
    EXPECT_FALSE(t.decoder.Deadline()) << "nothing held at the end";
  }
}

const SetCase kSetCases[] = {
    {"latin1_umlauts", "ISO-8859-1", Text("\xe4\xf6\xfc\xc4\xd6\xdc\xdf"), {0x84, 0x94, 0x81, 0x8E, 0x99, 0x9A, 0xE1}},
    {"latin1_accents_and_signs", "ISO-8859-1", Text("\xe9\xe0\xf1\xa3\xb1\xb0\xbd"),
     {0x82, 0x85, 0xA4, 0x9C, 0xF1, 0xF8, 0xAB}},
    {"latin1_nbsp", "ISO-8859-1", Text("\xa0"), {0xFF}},
    {"latin1_no_cp437_code_dropped", "ISO-8859-1", Text("\xa4" "a\xa9"), {'a'}},
    {"latin1_c1_controls_dropped", "ISO-8859-1", Text("\x85\x9b" "b"), {'b'}},
    {"latin1_utf8_bytes_are_two_characters", "ISO-8859-1", Text("\xc2\xb0"), {0xF8}},
    {"latin1_esc_then_umlaut", "ISO-8859-1", Text("\x1b\xe4"), {27, 0x84}},
    {"latin1_csi_broken_by_umlaut", "ISO-8859-1", Text("\x1b[1\xe4"), {0x84}},
    {"latin1_keys_around_umlauts", "ISO-8859-1", Text("\xe4\x1b[A\xfc\r"), {0x84, 0, 72, 0x81, 13}},
    {"latin1_umlaut_after_a_lag", "ISO-8859-1", Text("a") + Later(200, "\xe4"), {'a', 0x84}},
    {"latin9_euro_and_oe_dropped", "ISO-8859-15", Text("\xa4\xbd\xe4"), {0x84}},
    {"ascii_upper_bytes_dropped", "ANSI_X3.4-1968", Text("\xe4" "a\xc3\xa4\xff" "b"), {'a', 'b'}},
    {"ascii_keys_stay_keys", "ANSI_X3.4-1968", Text("\x80\x1b[A\x1b" "b"), {0, 72, 0, 48}},
    {"unknown_set_as_ascii", "no-such-set", Text("\xe4" "a"), {'a'}},
    // A set with characters of several bytes: the bytes of one character
    // may come apart, and a character without a code page 437 code (中)
    // types nothing, its second byte included.
    {"gb18030_four_bytes", "GB18030", Text("\x81\x30\x8a\x31" "c"), {0x84, 'c'}},
    {"gb18030_in_parts", "GB18030", Text("\x81") + Later(10, "\x30") + Later(10, "\x8a\x31"), {0x84}},
    {"gb18030_no_cp437_code", "GB18030", Text("\xd6\xd0" "a"), {'a'}},
    {"gb18030_cut_off", "GB18030", Text("\x81\x30") + Burst() + Text("a"), {'a'}},
    {"euc_jp_three_bytes", "EUC-JP", Text("\x8f\xab\xa3"), {0x84}},
};

INSTANTIATE_TEST_SUITE_P(Table, DecodedSetKeys, testing::ValuesIn(kSetCases),
                         [](const testing::TestParamInfo<SetCase>& i) { return std::string(i.param.name); });

class TypeKeys : public testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Terms, TypeKeys, testing::ValuesIn(term_test::kTypes),
                         [](const auto& i) { return e2e::TermTestName(i.param); });

// The keys as the terminal type sends them, read in one piece and with each
// byte lagging within the delay.
TEST_P(TypeKeys, KeysOfTheTerminalTypeGivePcKeys) {
  TypeDecoder t(GetParam());
  if (!t.known) GTEST_SKIP() << "no terminfo entry for " << GetParam();
  using e2e::Key;
  struct KeyCase {
    Key key;
    Bytes expected;
  };
  const KeyCase cases[] = {
      {Key::kUp, {0, 72}},        {Key::kDown, {0, 80}},      {Key::kLeft, {0, 75}},
      {Key::kRight, {0, 77}},     {Key::kHome, {0, 71}},      {Key::kEnd, {0, 79}},
      {Key::kPgUp, {0, 73}},      {Key::kPgDn, {0, 81}},      {Key::kIns, {0, 82}},
      {Key::kDel, {0, 83}},       {Key::kCtrlLeft, {0, 115}}, {Key::kCtrlRight, {0, 116}},
      {Key::kCtrlHome, {0, 119}}, {Key::kCtrlEnd, {0, 117}},  {Key::kCtrlPgUp, {0, 132}},
      {Key::kCtrlPgDn, {0, 118}}, {Key::kF1, {0, 59}},        {Key::kF2, {0, 60}},
      {Key::kF3, {0, 61}},        {Key::kF4, {0, 62}},        {Key::kF5, {0, 63}},
      {Key::kF6, {0, 64}},        {Key::kF7, {0, 65}},        {Key::kF8, {0, 66}},
      {Key::kF9, {0, 67}},        {Key::kF10, {0, 68}},       {Key::kF11, {0, 133}},
      {Key::kF12, {0, 134}},      {Key::kShiftTab, {0, 15}},  {Key::kBackspace, {8}},
      {Key::kEnter, {13}},        {Key::kTab, {9}},           {Key::kEsc, {27}},
  };
  for (const KeyCase& c : cases) {
    const std::string seq = e2e::KeySequence(GetParam(), c.key);
    SCOPED_TRACE(testing::PrintToString(seq));
    EXPECT_EQ(BytesOf(Decode(t.decoder, Text(seq)).keys), c.expected);
    // A sequence the type names may lag byte by byte within the delay.
    if (t.decoder.sequences().Defined(seq) > 0) {
      Reads lagging;
      for (char ch : seq) lagging = lagging + Later(lagging.empty() ? 0 : 20, std::string(1, ch));
      EXPECT_EQ(BytesOf(Decode(t.decoder, lagging).keys), c.expected) << "lagging";
    }
  }
  // An Esc before a key's sequence is Alt with that key, where it has one.
  const struct {
    Key key;
    Bytes expected;
  } after_esc[] = {{Key::kUp, {0, 152}}, {Key::kF1, {0, 104}}, {Key::kBackspace, {27, 8}}};
  for (const auto& c : after_esc) {
    const std::string seq = e2e::KeySequence(GetParam(), c.key);
    EXPECT_EQ(BytesOf(Decode(t.decoder, Text("\x1b" + seq)).keys), c.expected) << testing::PrintToString(seq);
  }
  EXPECT_FALSE(t.decoder.Deadline());
}

TEST_P(TypeKeys, HomeAndEndInAllTheirForms) {
  TypeDecoder t(GetParam());
  if (!t.known) GTEST_SKIP() << "no terminfo entry for " << GetParam();
  for (const char* seq : terminal::kHomeSequences)
    EXPECT_EQ(BytesOf(Decode(t.decoder, Text(seq)).keys), (Bytes{0, 71})) << seq + 1;
  for (const char* seq : terminal::kEndSequences)
    EXPECT_EQ(BytesOf(Decode(t.decoder, Text(seq)).keys), (Bytes{0, 79})) << seq + 1;
}

TEST_P(TypeKeys, XtermModifiedKeysEvenWhereTheTypeLacksThem) {
  TypeDecoder t(GetParam());
  if (!t.known) GTEST_SKIP() << "no terminfo entry for " << GetParam();
  EXPECT_EQ(BytesOf(Decode(t.decoder, Text("\033[1;5D")).keys), (Bytes{0, 115}));
  EXPECT_EQ(BytesOf(Decode(t.decoder, Text("\033[1;5C")).keys), (Bytes{0, 116}));
  EXPECT_EQ(BytesOf(Decode(t.decoder, Text("\033[5;5~")).keys), (Bytes{0, 132}));
  EXPECT_EQ(BytesOf(Decode(t.decoder, Text("\033[6;5~")).keys), (Bytes{0, 118}));
}

// The deadline: none while nothing is held; the escape delay after the start
// of a key's sequence, a character or a report; at once for an Esc that can
// only be followed by what came with it; half a second inside a paste.
TEST(InputDecoder, TellsOneDeadlineForWhatItHolds) {
  TypeDecoder t("xterm-256color");
  ASSERT_TRUE(t.known);
  InputDecoder& d = t.decoder;
  struct Step {
    const char* bytes;
    std::uint64_t at_ms;
    std::optional<std::uint64_t> deadline;
  };
  const Step steps[] = {
      {"a", 100, std::nullopt},  {"\x1b", 200, 225},  {"[1", 210, 235},      {";5D", 220, std::nullopt},
      {"\xc3", 300, 325},        {"\xa4", 301, std::nullopt},                {"\x1b[<35;1", 400, 425},
      {"2;5M", 401, std::nullopt}, {"\x1b[200~ab", 500, 1000},                {"c", 900, 1400},
      {"\x1b[201~", 950, std::nullopt},
  };
  for (const Step& s : steps) {
    d.Push(s.bytes, s.at_ms);
    EXPECT_EQ(d.Deadline(), s.deadline) << testing::PrintToString(std::string(s.bytes));
  }
  EXPECT_EQ(BytesOf(d.keys()), (Bytes{'a', 0, 115, 0x84, 'a', 'b', 'c'}));
  ASSERT_EQ(d.mouse_reports().size(), 1u);

  // An Esc taken alone at the end of the wait for a sequence, then held as a
  // possible Alt prefix with only what came with it to follow: due at once.
  d.keys().clear();
  d.Push("\x1b", 2000);
  d.Expire(2024);
  EXPECT_TRUE(d.keys().empty()) << "not yet due";
  d.Expire(2025);
  EXPECT_EQ(BytesOf(d.keys()), (Bytes{27}));
  EXPECT_FALSE(d.Deadline());
  d.Push("\x1b[9", 3000);  // a sequence no key has
  EXPECT_EQ(d.Deadline(), 3000u);
}

// A pause shorter than the escape delay shortens the wait for a sequence's
// rest.
TEST(InputDecoder, AShorterEscapeDelayEndsTheWaitSooner) {
  TypeDecoder t("xterm-256color");
  ASSERT_TRUE(t.known);
  t.decoder.set_escape_delay_ms(5);
  EXPECT_EQ(BytesOf(Decode(t.decoder, Text("\x1b") + Later(10, "x")).keys), (Bytes{27, 'x'}));
  EXPECT_EQ(BytesOf(Decode(t.decoder, Text("\x1b") + Later(5, "x")).keys), (Bytes{0, 45}));
  t.decoder.set_escape_delay_ms(InputDecoder::kEscapeDelayMs);
  EXPECT_EQ(BytesOf(Decode(t.decoder, Text("\x1b") + Later(10, "x")).keys), (Bytes{0, 45}));
}

// Mouse reports: decoded beside the keys, never typed.
using MK = MouseReport::Kind;
MouseReport Rep(MK kind, int button, int col, int row) { return {kind, button, col, row}; }

struct MouseCase {
  const char* name;
  Reads reads;
  Bytes keys;
  std::vector<MouseReport> reports;
};
void PrintTo(const MouseCase& c, std::ostream* os) { test_support::PrintName(c, os); }

class DecodedMouseReports : public testing::TestWithParam<MouseCase> {};

TEST_P(DecodedMouseReports, AreDecodedAndTypeNothing) {
  OnEveryType(GetParam().reads, [](const Decoded& got) {
    EXPECT_EQ(BytesOf(got.keys), GetParam().keys);
    EXPECT_EQ(got.reports, GetParam().reports);
  });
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
    {"x10_cut_off", Text("\x1b[MC+"), {}, {}},
    {"x10_position_zero", Text("\x1b[MC !x"), {'x'}, {}},
    // The rest of a report may lag by the escape delay.
    {"sgr_rest_in_time", Text("\x1b[<35;8;") + Later(5, "5Mb"), {'b'}, {Rep(MK::kMove, 0, 8, 5)}},
    {"sgr_rest_too_late", Text("\x1b[<35;9;") + Later(100, "5Mc"), {'c'}, {}},
};

INSTANTIATE_TEST_SUITE_P(Table, DecodedMouseReports, testing::ValuesIn(kMouseCases),
                         [](const testing::TestParamInfo<MouseCase>& i) { return std::string(i.param.name); });

// Whatever the reads the same input is split into, the keys come out the
// same; reads that come together or in time give every report, a rest that
// comes too late loses only the report it cuts. (A late cut right after the
// Esc or the "[" is the Esc key: the rest is then text.)
TEST(DecodedMouseReports, SameEventsWhateverTheSplits) {
  const std::string input =
      "a\x1b[<35;12;5M\x1b[M#++b\x1b[<0;12;5M\x1b[<0;12;5mc\x1b[<65;1;1M\x1b[MC!!d";
  TypeDecoder t("xterm-256color");
  ASSERT_TRUE(t.known);
  const Decoded whole = Decode(t.decoder, Text(input));
  ASSERT_EQ(BytesOf(whole.keys), (Bytes{'a', 'b', 'c', 'd'}));
  ASSERT_EQ(whole.reports.size(), 6u);
  for (std::size_t cut = 1; cut < input.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    for (std::uint64_t lag : {0, 1, 25}) {
      const Decoded got = Decode(t.decoder, Text(input.substr(0, cut)) + Later(lag, input.substr(cut)));
      EXPECT_EQ(BytesOf(got.keys), BytesOf(whole.keys)) << "lag " << lag;
      EXPECT_EQ(got.reports, whole.reports) << "lag " << lag;
    }
    if (input[cut - 1] == '\x1b' || (cut >= 2 && input[cut - 2] == '\x1b')) continue;
    const Decoded late = Decode(t.decoder, Text(input.substr(0, cut)) + Burst() + Text(input.substr(cut)));
    EXPECT_EQ(BytesOf(late.keys), BytesOf(whole.keys));
    EXPECT_GE(late.reports.size(), whole.reports.size() - 1);
  }
}

// Bracketed paste: between its marks everything is text, each character a
// pasted one; after the end mark keys are typed again. A paste whose rest
// does not come within half a second is taken as ended.
struct PasteCase {
  const char* name;
  Reads reads;
  std::string pasted;  // the pasted characters (CP437), in order
  Bytes typed;         // the typed keys after them, in the PC's form
  int replaced = 0;    // of the pasted, those that stand for characters the code page lacks
};
void PrintTo(const PasteCase& c, std::ostream* os) { test_support::PrintName(c, os); }
const std::string kStart = "\x1b[200~", kEnd = "\x1b[201~";

class DecodedPaste : public testing::TestWithParam<PasteCase> {};

TEST_P(DecodedPaste, GivesPastedCharacters) {
  OnEveryType(GetParam().reads, [](const Decoded& got) {
    std::string pasted;
    std::vector<KeyEvent> typed;
    int replaced = 0;
    for (const KeyEvent& e : got.keys) {
      if (e.pasted) {
        EXPECT_FALSE(e.extended());
        EXPECT_TRUE(typed.empty()) << "a pasted character after the typed ones";
        pasted.push_back(static_cast<char>(e.code));
        if (e.replaced) {
          ++replaced;
          EXPECT_EQ(e.code, platform::kCp437Replacement);
        }
      } else {
        EXPECT_FALSE(e.replaced);
        typed.push_back(e);
      }
    }
    EXPECT_EQ(pasted, GetParam().pasted);
    EXPECT_EQ(BytesOf(typed), GetParam().typed);
    EXPECT_EQ(replaced, GetParam().replaced);
  });
}

const PasteCase kPasteCases[] = {
    {"text_and_line_ends", Text(kStart + "ab\r\ncd\ref\n" + kEnd), "ab\r\ncd\ref\n", {}},
    {"control_characters_stay", Text(kStart + "\t\x19\x0b\x1a\x7f" + kEnd), "\t\x19\x0b\x1a\x7f", {}},
    {"nul_dropped", Text(kStart + std::string("a\0b", 3) + kEnd), "ab", {}},
    {"esc_and_sequences_are_text", Text(kStart + "\x1b[A\x1bq" + kEnd), "\x1b[A\x1bq", {}},
    {"begun_end_mark_is_text", Text(kStart + "\x1b[20x\x1b[201\x1b[201~"), "\x1b[20x\x1b[201", {}},
    {"code_page_letters", Text(kStart + "äß¿☺" + kEnd), "\x84\xe1\xa8", {}},
    // A character the code page lacks is one ¿, marked as a replacement.
    {"characters_the_code_page_lacks", Text(kStart + "end ä€😀 α" + kEnd), "end \x84\xa8\xa8 \xe0", {}, 2},
    {"c1_controls_and_broken_bytes_dropped", Text(kStart + "\u0085a\xff\xc3" + kEnd), "a", {}},
    {"typed_characters_the_code_page_lacks_dropped", Text("€" + kStart + "€" + kEnd + "€"), "\xa8", {}, 1},
    {"typed_after_the_paste", Text(kStart + "x" + kEnd + "y\x1b[A"), "x", {'y', 0, 72}},
    {"reads_of_one_paste", Text(kStart + "ab") + Text("c" + kEnd + "d"), "abc", {'d'}},
    {"burst_ends_a_cut_off_paste", Text(kStart + "ab\x1b[20") + Burst() + Text("c"),
     "ab\x1b[20", {'c'}},
    {"empty_paste", Text(kStart + kEnd + "z"), "", {'z'}},
    {"stray_end_mark", Text(kEnd + "z"), "", {'z'}},
    {"rest_within_half_a_second", Text(kStart + "ab") + Later(400, "c") + Later(500, kEnd + "d"), "abc", {'d'}},
    {"rest_after_half_a_second", Text(kStart + "ab") + Later(501, "c" + kEnd + "d"), "ab", {'c', 'd'}},
    {"typed_after_a_cut_off_paste", Text(kStart + "ab") + Later(600, "\x19"), "ab", {0x19}},
    {"key_sequences_inside_are_text", Text(kStart + "\x1bOA\x1b[1;5D" + kEnd), "\x1bOA\x1b[1;5D", {}},
};
INSTANTIATE_TEST_SUITE_P(Table, DecodedPaste, testing::ValuesIn(kPasteCases),
                         [](const auto& i) { return std::string(i.param.name); });

// Random bytes in random reads: every extended key comes whole, nothing
// stays held once the deadlines have passed, and reads that come together
// give the keys of the bytes read at once.
TEST(InputDecoder, RandomInputInAnySplitGivesWholeKeys) {
  std::mt19937 rng(4321);
  const char pieces[] = "\x1b[O;1~5<Mm\xc3\xa4" "ab\r";
  for (int round = 0; round < 200; ++round) {
    std::string input;
    for (int i = 0; i < 60; ++i)
      input.push_back(rng() % 4 == 0 ? static_cast<char>(rng()) : pieces[rng() % (sizeof pieces - 1)]);
    TypeDecoder t("xterm-256color");
    ASSERT_TRUE(t.known);
    const Decoded whole = Decode(t.decoder, Text(input));
    Reads together, spread;
    for (std::size_t at = 0; at < input.size();) {
      const std::size_t n = 1 + rng() % 8;
      together = together + Text(input.substr(at, n));
      spread = spread + Later(rng() % 40, input.substr(at, n));
      at += n;
    }
    EXPECT_EQ(Decode(t.decoder, together).keys, whole.keys) << testing::PrintToString(input);
    for (const KeyEvent& e : Decode(t.decoder, spread).keys) {
      EXPECT_NE(e, KeyEvent::Char(0));
      EXPECT_TRUE(!e.extended() || e.code != 0);
    }
    EXPECT_FALSE(t.decoder.Deadline());
  }
}

}  // namespace
