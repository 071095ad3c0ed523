// The function keys of every terminal type the tests use, as each type
// numbers them: the bytes the type sends for F1-F12 and their Shift, Ctrl
// and Alt forms, to the PC's key (0 and its scan code), or to no key where
// the type's key is none of the PC's.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "terminal/input_decoder.h"
#include "tests/platform/e2e_harness.h"
#include "tests/terminal/term_test.h"

namespace {

using term_test::Bytes;
using term_test::BytesOf;

// The PC's scan codes of F1-F12 alone and with the one modifier the PC
// tells apart.
constexpr int kPlain[12] = {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134};
constexpr int kShift[12] = {84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 135, 136};
constexpr int kCtrl[12] = {94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 137, 138};
constexpr int kAlt[12] = {104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 139, 140};

Bytes F(int n) { return {0, kPlain[n - 1]}; }
Bytes ShiftF(int n) { return {0, kShift[n - 1]}; }
Bytes CtrlF(int n) { return {0, kCtrl[n - 1]}; }
Bytes AltF(int n) { return {0, kAlt[n - 1]}; }
const Bytes kNoKey = {};

struct Form {
  std::string what;  // the key as the terminal's user presses it
  std::string bytes;
  Bytes pc;
};
using Forms = std::vector<Form>;

std::string N(int n) { return std::to_string(n); }

// The forms of one type. Alt as an Esc prefix: before a form of F-key n it
// gives Alt+Fn, whatever other modifiers the form carries.
struct FormList {
  Forms v;
  void Add(const std::string& what, const std::string& bytes, const Bytes& pc) {
    v.push_back({what, bytes, pc});
  }
  void AddWithAlt(int n, const std::string& what, const std::string& bytes, const Bytes& pc) {
    Add(what, bytes, pc);
    Add("Alt+" + what + " as Esc, " + what, "\x1b" + bytes, AltF(n));
  }
};

// xterm's F-keys: SS3 P-S and CSI n ~, with a modifier CSI 1;m P-S and
// CSI n;m ~ (m = 1 + 1 Shift + 2 Alt + 4 Ctrl). With more than one modifier
// the PC gives Alt before Ctrl before Shift.
const char* const kXtermPlain[12] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",
                                     "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                                     "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"};
Forms XtermForms() {
  FormList l;
  const struct {
    int m;
    const char* what;
    Bytes (*pc)(int);
  } kMods[] = {{2, "Shift", ShiftF},       {3, "Alt", AltF},         {4, "Alt+Shift", AltF},
               {5, "Ctrl", CtrlF},         {6, "Ctrl+Shift", CtrlF}, {7, "Ctrl+Alt", AltF},
               {8, "Ctrl+Alt+Shift", AltF}};
  for (int n = 1; n <= 12; ++n) {
    l.AddWithAlt(n, "F" + N(n), kXtermPlain[n - 1], F(n));
    for (const auto& mod : kMods) {
      const std::string m = N(mod.m);
      std::string seq = n <= 4 ? std::string("\x1b[1;") + m + static_cast<char>('P' + n - 1)
                               : std::string(kXtermPlain[n - 1]);
      if (n > 4) seq.insert(seq.size() - 1, ";" + m);
      l.Add(std::string(mod.what) + "+F" + N(n), seq, mod.pc(n));
    }
  }
  return l.v;
}

// The VT220's numbering of its F-keys F1-F20 in CSI n ~ (F1-F5 are local
// keys there; rxvt sends them as 11-15).
constexpr int kVtCode[21] = {0,  11, 12, 13, 14, 15, 17, 18, 19, 20, 21,
                             23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
std::string Vt(int k, char final_byte = '~') { return "\x1b[" + N(kVtCode[k]) + final_byte; }

// rxvt: Shift+F1-F10 are its F11-F20, Shift+F11 and F12 CSI 23 $ and 24 $;
// Ctrl gives ^ in place of ~, Ctrl with Shift @ in place of $. Alt is an Esc
// before any of them.
Forms RxvtForms() {
  FormList l;
  for (int n = 1; n <= 12; ++n) l.AddWithAlt(n, "F" + N(n), Vt(n), F(n));
  // Shift+F1 and F2 send what F11 and F12 send: they are F11 and F12.
  l.AddWithAlt(11, "Shift+F1", Vt(11), F(11));
  l.AddWithAlt(12, "Shift+F2", Vt(12), F(12));
  for (int n = 3; n <= 10; ++n) l.AddWithAlt(n, "Shift+F" + N(n), Vt(n + 10), ShiftF(n));
  for (int n = 11; n <= 12; ++n) l.AddWithAlt(n, "Shift+F" + N(n), Vt(n, '$'), ShiftF(n));
  for (int n = 1; n <= 12; ++n) l.AddWithAlt(n, "Ctrl+F" + N(n), Vt(n, '^'), CtrlF(n));
  l.AddWithAlt(11, "Ctrl+Shift+F1", Vt(11, '^'), CtrlF(11));
  l.AddWithAlt(12, "Ctrl+Shift+F2", Vt(12, '^'), CtrlF(12));
  for (int n = 3; n <= 10; ++n) l.AddWithAlt(n, "Ctrl+Shift+F" + N(n), Vt(n + 10, '^'), CtrlF(n));
  for (int n = 11; n <= 12; ++n) l.AddWithAlt(n, "Ctrl+Shift+F" + N(n), Vt(n, '@'), CtrlF(n));
  return l.v;
}

// The linux console: F1-F5 CSI [ A-E, Shift+F1-F10 its F11-F20 (Shift+F11
// and F12 and Ctrl send nothing of their own, Alt switches consoles; an Esc
// prefix where the key map gives one).
Forms LinuxForms() {
  FormList l;
  for (int n = 1; n <= 5; ++n)
    l.AddWithAlt(n, "F" + N(n), std::string("\x1b[[") + static_cast<char>('A' + n - 1), F(n));
  for (int n = 6; n <= 12; ++n) l.AddWithAlt(n, "F" + N(n), Vt(n), F(n));
  l.Add("Shift+F1", Vt(11), F(11));
  l.Add("Shift+F2", Vt(12), F(12));
  for (int n = 3; n <= 10; ++n) l.AddWithAlt(n, "Shift+F" + N(n), Vt(n + 10), ShiftF(n));
  return l.v;
}

// The VT220: PF1-PF4 as F1-F4, F6-F20 its own keys; F13-F20 are keys the PC
// lacks.
Forms Vt220Forms() {
  FormList l;
  for (int n = 1; n <= 4; ++n) l.AddWithAlt(n, "F" + N(n), kXtermPlain[n - 1], F(n));
  for (int n = 6; n <= 12; ++n) l.AddWithAlt(n, "F" + N(n), Vt(n), F(n));
  for (int k = 13; k <= 20; ++k) l.Add("F" + N(k), Vt(k), kNoKey);
  return l.v;
}

struct TypeForms {
  const char* term;
  Forms (*forms)();
};
void PrintTo(const TypeForms& t, std::ostream* os) { *os << t.term; }

const TypeForms kTypeForms[] = {
    {"xterm-256color", XtermForms}, {"xterm", XtermForms},       {"screen-256color", XtermForms},
    {"tmux-256color", XtermForms},  {"linux", LinuxForms},       {"vt220", Vt220Forms},
    {"rxvt-unicode", RxvtForms},
    // rxvt's own entry names its Ctrl forms and Shift+F11 and F12 as kf21-kf44.
    {"rxvt", RxvtForms},
};

// The bytes read at `now`, and what they give once nothing more has come.
std::vector<platform::KeyEvent> Decode(terminal::InputDecoder& d, const std::string& bytes,
                                       std::uint64_t& now) {
  d.Push(bytes, now);
  while (const std::optional<std::uint64_t> due = d.Deadline()) d.Expire(now = *due);
  now += 1000;
  std::vector<platform::KeyEvent> keys(d.keys().begin(), d.keys().end());
  d.keys().clear();
  return keys;
}

class FunctionKeys : public testing::TestWithParam<TypeForms> {};
INSTANTIATE_TEST_SUITE_P(Terms, FunctionKeys, testing::ValuesIn(kTypeForms),
                         [](const auto& i) { return e2e::TermTestName(i.param.term); });

// Each form gives its key and nothing more: a letter after it is typed as
// it is, whether the form comes in one piece or byte by byte.
TEST_P(FunctionKeys, EachFormGivesThePcKeyOfItsType) {
  const term_test::CurrentType type(GetParam().term);
  if (!type.known()) GTEST_SKIP() << "no terminfo entry for " << GetParam().term;
  terminal::InputDecoder d;
  d.BindKeys();
  std::uint64_t now = 1000;
  for (const Form& f : GetParam().forms()) {
    SCOPED_TRACE(f.what + " " + testing::PrintToString(f.bytes));
    Bytes want = f.pc;
    want.push_back('x');
    EXPECT_EQ(BytesOf(Decode(d, f.bytes + "x", now)), want);
    std::vector<platform::KeyEvent> lagging;
    for (char c : f.bytes) {
      d.Push(std::string(1, c), now += 10);
      lagging.insert(lagging.end(), d.keys().begin(), d.keys().end());
      d.keys().clear();
    }
    now += 10;
    for (const platform::KeyEvent& e : Decode(d, "x", now)) lagging.push_back(e);
    EXPECT_EQ(BytesOf(lagging), want) << "byte by byte";
  }
}

// Which types number their F-keys as which terminal does.
TEST(FunctionKeys, TheTypeNameTellsTheNumbering) {
  using terminal::FunctionNumbering;
  const struct {
    const char* name;
    FunctionNumbering numbering;
  } cases[] = {
      {"rxvt-unicode", FunctionNumbering::kRxvt},
      {"rxvt-unicode-256color", FunctionNumbering::kRxvt},
      {"rxvt", FunctionNumbering::kRxvt},
      {"linux", FunctionNumbering::kConsole},
      {"linux-16color", FunctionNumbering::kConsole},
      {"vt220", FunctionNumbering::kVt220},
      {"vt220-8bit", FunctionNumbering::kVt220},
      {"vt320", FunctionNumbering::kVt220},
      {"vt520", FunctionNumbering::kVt220},
      {"vt100", FunctionNumbering::kXterm},
      {"vt102", FunctionNumbering::kXterm},
      {"vt52", FunctionNumbering::kXterm},
      {"xterm-vt220", FunctionNumbering::kXterm},
      {"xterm-256color", FunctionNumbering::kXterm},
      {"tmux-256color", FunctionNumbering::kXterm},
      {"screen", FunctionNumbering::kXterm},
      {"", FunctionNumbering::kXterm},
  };
  for (const auto& c : cases)
    EXPECT_EQ(terminal::FunctionNumberingOf(c.name), c.numbering) << c.name;
}

// The keys users met wrongly: rxvt's and the console's Shift+F3 and a
// VT220's F13 (ESC [ 2 5 ~) came as Shift+F1, which at the bar runs
// Terminal; rxvt's Ctrl+F9 (ESC [ 2 0 ^) came as nothing.
TEST(FunctionKeys, TheSequencesOnceTakenWrongly) {
  const struct {
    const char* term;
    const char* bytes;
    Bytes pc;
  } cases[] = {
      {"rxvt-unicode", "\x1b[25~", {0, 86}},
      {"linux", "\x1b[25~", {0, 86}},
      {"vt220", "\x1b[25~", {}},
      {"rxvt-unicode", "\x1b[20^", {0, 102}},
  };
  for (const auto& c : cases) {
    const term_test::CurrentType type(c.term);
    if (!type.known()) continue;
    terminal::InputDecoder d;
    d.BindKeys();
    std::uint64_t now = 0;
    EXPECT_EQ(BytesOf(Decode(d, c.bytes, now)), c.pc) << c.term << " " << c.bytes + 1;
  }
}

}  // namespace
