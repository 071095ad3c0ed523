#include "terminal/keymap.h"

#include <iterator>
#include <string>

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
