#include "terminal/keymap.h"

#include <iterator>
#include <string>
#include <string_view>

#include "platform/keys.h"

namespace terminal {

namespace {

struct NavScans {
  std::uint8_t plain, ctrl, alt;
};
// In the order of NavKey.
constexpr NavScans kNav[] = {
    {platform::scan::kUp, platform::scan::kCtrlUp, platform::scan::kAltUp},
    {platform::scan::kDown, platform::scan::kCtrlDown, platform::scan::kAltDown},
    {platform::scan::kLeft, platform::scan::kCtrlLeft, platform::scan::kAltLeft},
    {platform::scan::kRight, platform::scan::kCtrlRight, platform::scan::kAltRight},
    {platform::scan::kHome, platform::scan::kCtrlHome, platform::scan::kAltHome},
    {platform::scan::kEnd, platform::scan::kCtrlEnd, platform::scan::kAltEnd},
    {platform::scan::kPgUp, platform::scan::kCtrlPgUp, platform::scan::kAltPgUp},
    {platform::scan::kPgDn, platform::scan::kCtrlPgDn, platform::scan::kAltPgDn},
    {platform::scan::kIns, platform::scan::kCtrlIns, platform::scan::kAltIns},
    {platform::scan::kDel, platform::scan::kCtrlDel, platform::scan::kAltDel},
};

}  // namespace

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl).
Modifier ModifierOf(int param) {
  if (param < 2) return Modifier::kNone;
  const int bits = param - 1;
  if (bits & 4) return Modifier::kCtrl;
  if (bits & 2) return Modifier::kAlt;
  if (bits & 1) return Modifier::kShift;
  return Modifier::kNone;
}

std::uint8_t NavScan(NavKey key, Modifier mod) {
  const NavScans& s = kNav[static_cast<int>(key)];
  switch (mod) {
    case Modifier::kCtrl: return s.ctrl;
    case Modifier::kAlt: return s.alt;
    default: return s.plain;
  }
}

std::uint8_t FunctionScan(int n, Modifier mod) {
  if (n < 1 || n > 12) return 0;
  // In the order of Modifier: none, shift, alt, ctrl.
  static constexpr std::uint8_t kBase[4] = {platform::scan::kF1, platform::scan::kShiftF1, platform::scan::kAltF1, platform::scan::kCtrlF1};
  static constexpr std::uint8_t kHigh[4] = {platform::scan::kF11, platform::scan::kShiftF11, platform::scan::kAltF11,
                                            platform::scan::kCtrlF11};
  const int m = static_cast<int>(mod);
  return n <= 10 ? static_cast<std::uint8_t>(kBase[m] + n - 1)
                 : static_cast<std::uint8_t>(kHigh[m] + n - 11);
}

int ModifierBits(int param) {
  return param >= 2 ? (param - 1) & (kShiftBit | kAltBit | kCtrlBit) : 0;
}

std::uint8_t PcFunctionScan(FunctionKey key) {
  const Modifier mod = (key.mods & kAltBit)    ? Modifier::kAlt
                       : (key.mods & kCtrlBit)  ? Modifier::kCtrl
                       : (key.mods & kShiftBit) ? Modifier::kShift
                                                : Modifier::kNone;
  return FunctionScan(key.n, mod);
}

int VtFunctionNumber(int code) {
  static constexpr int kCodes[20] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21,
                                     23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  for (int k = 0; k < 20; ++k)
    if (kCodes[k] == code) return k + 1;
  return 0;
}

namespace {

bool StartsWith(const std::string& s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// terminfo's kf<index> in xterm's numbering: twelve keys to each set of
// modifiers.
FunctionKey ByIndex(int index) {
  static constexpr int kMods[6] = {0, kShiftBit, kCtrlBit, kCtrlBit | kShiftBit, kAltBit,
                                   kAltBit | kShiftBit};
  if (index < 1 || index > 6 * 12) return {};
  return {(index - 1) % 12 + 1, kMods[(index - 1) / 12]};
}

// A decimal number of up to four digits at s[at...] up to `end`; -1 for
// none.
int Number(const std::string& s, std::size_t at, std::size_t end) {
  if (at >= end || end - at > 4) return -1;
  int n = 0;
  for (std::size_t i = at; i < end; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    n = n * 10 + (s[i] - '0');
  }
  return n;
}

// The F-key a sequence's own form tells, with its terminal's number (1-20)
// in n; n 0 where the form is none of the F-key forms known here.
FunctionKey FormOf(const std::string& seq) {
  if (seq.size() < 3 || seq[0] != '\033') return {};
  const char final_byte = seq.back();
  const bool letter = final_byte >= 'P' && final_byte <= 'S';
  if (seq[1] == 'O') {  // SS3 P-S, with a modifier SS3 m P-S
    if (!letter) return {};
    const int m = seq.size() == 3 ? 1 : Number(seq, 2, seq.size() - 1);
    return m < 1 ? FunctionKey{} : FunctionKey{final_byte - 'P' + 1, ModifierBits(m)};
  }
  if (seq[1] != '[') return {};
  if (seq.size() == 4 && seq[2] == '[' && final_byte >= 'A' && final_byte <= 'E')
    return {final_byte - 'A' + 1, 0};  // the linux console's F1-F5
  const std::size_t semi = seq.find(';', 2);
  const std::size_t end = semi == std::string::npos ? seq.size() - 1 : semi;
  const int code = Number(seq, 2, end);
  int mods = 0;
  if (semi != std::string::npos) {
    const int m = Number(seq, semi + 1, seq.size() - 1);
    if (m < 1) return {};
    mods = ModifierBits(m);
  }
  if (letter) return code == 1 ? FunctionKey{final_byte - 'P' + 1, mods} : FunctionKey{};
  const int k = VtFunctionNumber(code);
  if (k == 0) return {};
  switch (final_byte) {
    case '~': return {k, mods};
    case '^': return semi == std::string::npos ? FunctionKey{k, kCtrlBit} : FunctionKey{};
    case '$': return semi == std::string::npos ? FunctionKey{k, kShiftBit} : FunctionKey{};
    case '@':
      return semi == std::string::npos ? FunctionKey{k, kCtrlBit | kShiftBit} : FunctionKey{};
    default: return {};
  }
}

}  // namespace

FunctionNumbering FunctionNumberingOf(const std::string& type_name) {
  if (StartsWith(type_name, "rxvt")) return FunctionNumbering::kRxvt;
  if (StartsWith(type_name, "linux")) return FunctionNumbering::kConsole;
  // vt220, vt320, vt420, vt520 and their kin.
  if (type_name.size() >= 5 && StartsWith(type_name, "vt") && type_name[2] >= '2' &&
      type_name[2] <= '5' && type_name[3] >= '0' && type_name[3] <= '9' && type_name[4] >= '0' &&
      type_name[4] <= '9')
    return FunctionNumbering::kVt220;
  return FunctionNumbering::kXterm;
}

FunctionKey FunctionKeyOf(FunctionNumbering numbering, int index, const std::string& seq) {
  const FunctionKey form = FormOf(seq);
  if (form.n == 0) return ByIndex(index);
  if (form.n <= 12) return form;
  switch (numbering) {  // its F13-F20
    case FunctionNumbering::kRxvt:
    case FunctionNumbering::kConsole: return {form.n - 10, form.mods | kShiftBit};
    case FunctionNumbering::kVt220: return {};
    case FunctionNumbering::kXterm: break;
  }
  return ByIndex(index);
}

std::vector<std::string> FunctionSequencesBeyondTerminfo(FunctionNumbering numbering) {
  std::vector<std::string> v;
  if (numbering != FunctionNumbering::kRxvt) return v;
  for (int code = 11; code <= 34; ++code)
    if (VtFunctionNumber(code) != 0) v.push_back("\033[" + std::to_string(code) + "^");
  for (const char* seq : {"\033[23$", "\033[24$", "\033[23@", "\033[24@"}) v.push_back(seq);
  return v;
}

std::uint8_t AltScan(std::uint32_t c) {
  using namespace platform::scan;
  static constexpr std::uint8_t kLetters[26] = {
      kAltA, kAltB, kAltC, kAltD, kAltE, kAltF, kAltG, kAltH, kAltI, kAltJ, kAltK, kAltL, kAltM,
      kAltN, kAltO, kAltP, kAltQ, kAltR, kAltS, kAltT, kAltU, kAltV, kAltW, kAltX, kAltY, kAltZ};
  if (c >= 'a' && c <= 'z') return kLetters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return kLetters[c - 'A'];
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(kAlt1 + (c - '1'));
  if (c == '0') return kAlt0;
  if (c == '-') return kAltMinus;
  if (c == '=') return kAltEquals;
  return 0;
}

const std::vector<ModifiedKeyCap>& ModifiedKeyCaps() {
  static const std::vector<ModifiedKeyCap> caps = [] {
    struct Base {
      const char* name;
      NavKey key;
      const char* prefix;  // CSI parameter before the modifier
      char final_byte;
    };
    static const Base kBases[] = {
        {"kLFT", NavKey::kLeft, "1", 'D'}, {"kRIT", NavKey::kRight, "1", 'C'},
        {"kUP", NavKey::kUp, "1", 'A'},    {"kDN", NavKey::kDown, "1", 'B'},
        {"kHOM", NavKey::kHome, "1", 'H'}, {"kEND", NavKey::kEnd, "1", 'F'},
        {"kPRV", NavKey::kPgUp, "5", '~'}, {"kNXT", NavKey::kPgDn, "6", '~'},
        {"kIC", NavKey::kIns, "2", '~'},   {"kDC", NavKey::kDel, "3", '~'},
    };
    // Names and sequences must outlive the table: keep them in static storage.
    static std::vector<std::string> names, seqs;
    std::vector<ModifiedKeyCap> v;
    const int kMods[] = {3, 5, 6};
    names.reserve(std::size(kBases) * std::size(kMods));
    seqs.reserve(std::size(kBases) * std::size(kMods));
    for (const Base& b : kBases) {
      for (int m : kMods) {
        names.push_back(std::string(b.name) + std::to_string(m));
        seqs.push_back(std::string("\033[") + b.prefix + ";" + std::to_string(m) + b.final_byte);
        v.push_back({names.back().c_str(), seqs.back().c_str(), NavScan(b.key, ModifierOf(m))});
      }
    }
    return v;
  }();
  return caps;
}

const char* const kHomeSequences[3] = {"\033[1~", "\033[H", "\033OH"};
const char* const kEndSequences[3] = {"\033[4~", "\033[F", "\033OF"};

}  // namespace terminal
