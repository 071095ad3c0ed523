#include "terminal/keymap.h"

#include <string_view>
#include <utility>

#include "platform/cp437.h"
#include "platform/keys.h"

namespace terminal {

namespace {

std::vector<int> SplitParams(const std::string& p) {
  std::vector<int> v;
  int n = 0;
  bool any = false;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      if (n < 10000) n = n * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      v.push_back(any ? n : -1);
      n = 0;
      any = false;
    } else {
      return {};  // private or intermediate bytes: not a key
    }
  }
  v.push_back(any ? n : -1);
  return v;
}

bool NavOfLetter(char c, NavKey& k) {
  switch (c) {
    case 'A': k = NavKey::kUp; return true;
    case 'B': k = NavKey::kDown; return true;
    case 'C': k = NavKey::kRight; return true;
    case 'D': k = NavKey::kLeft; return true;
    case 'H': k = NavKey::kHome; return true;
    case 'F': k = NavKey::kEnd; return true;
    default: return false;
  }
}

int FunctionOfLetter(char c) {  // SS3 P..S and CSI 1;m P..S are F1..F4
  return c >= 'P' && c <= 'S' ? c - 'P' + 1 : 0;
}

// A mouse report's button code: bits 0-1 the button (3: released, in X10),
// 4, 8, 16 the modifiers, 32 motion, 64 the wheel, 128 further buttons.
bool ReportOf(int b, bool released, int col, int row, MouseReport& r) {
  if (b < 0 || b > 255 || (b & 128) != 0) return false;
  if (col < 1 || row < 1 || col > 9999 || row > 9999) return false;
  static constexpr int kButtonOf[3] = {0, 2, 1};  // left, middle, right
  r.col = col;
  r.row = row;
  r.button = 0;
  const int low = b & 3;
  if (b & 64) {
    if (released || low > 1) return false;  // horizontal wheel: no key
    r.kind = low == 0 ? MouseReport::Kind::kWheelUp : MouseReport::Kind::kWheelDown;
  } else if (b & 32) {
    r.kind = MouseReport::Kind::kMove;
  } else if (low == 3) {
    r.kind = MouseReport::Kind::kRelease;
    r.button = -1;
  } else {
    r.kind = released ? MouseReport::Kind::kRelease : MouseReport::Kind::kPress;
    r.button = kButtonOf[low];
  }
  return true;
}

}  // namespace

KeyTranslator::KeyTranslator() {
  struct Std {
    std::uint32_t code;
    NavKey key;
    bool shifted;
  };
  const Std kStd[] = {
      {termkey::kUp, NavKey::kUp, false},         {termkey::kDown, NavKey::kDown, false},
      {termkey::kLeft, NavKey::kLeft, false},     {termkey::kRight, NavKey::kRight, false},
      {termkey::kHome, NavKey::kHome, false},     {termkey::kEnd, NavKey::kEnd, false},
      {termkey::kPgUp, NavKey::kPgUp, false},    {termkey::kPgDn, NavKey::kPgDn, false},
      {termkey::kIns, NavKey::kIns, false},        {termkey::kDel, NavKey::kDel, false},
      {termkey::kA1, NavKey::kHome, false},       {termkey::kA3, NavKey::kPgUp, false},
      {termkey::kC1, NavKey::kEnd, false},        {termkey::kC3, NavKey::kPgDn, false},
      {termkey::kFind, NavKey::kHome, false},     {termkey::kSelect, NavKey::kEnd, false},
      {termkey::kShiftUp, NavKey::kUp, true},          {termkey::kShiftDown, NavKey::kDown, true},
      {termkey::kShiftLeft, NavKey::kLeft, true},     {termkey::kShiftRight, NavKey::kRight, true},
      {termkey::kShiftHome, NavKey::kHome, true},     {termkey::kShiftEnd, NavKey::kEnd, true},
      {termkey::kShiftPgUp, NavKey::kPgUp, true}, {termkey::kShiftPgDn, NavKey::kPgDn, true},
      {termkey::kShiftIns, NavKey::kIns, true},        {termkey::kShiftDel, NavKey::kDel, true},
  };
  for (const Std& s : kStd) {
    scans_[static_cast<std::uint32_t>(s.code)] = NavScan(s.key, Modifier::kNone);
    // Terminals that send Alt as an Esc prefix send Alt+Up as Esc, Up.
    if (!s.shifted)
      alt_[static_cast<std::uint32_t>(s.code)] = NavScan(s.key, Modifier::kAlt);
  }
  scans_[termkey::kB2] = platform::scan::kPadCentre;
  scans_[termkey::kBackTab] = platform::scan::kShiftTab;
  // Function keys as xterm numbers them (the terminal binds them again as
  // its type numbers them).
  for (int n = 1; n <= termkey::kLastFunction; ++n)
    BindFunction(termkey::F(n), FunctionKeyOf(FunctionNumbering::kXterm, n, ""));
  chars_[termkey::kBackspace] = platform::key::kBackspace;
  chars_[termkey::kEnter] = platform::key::kEnter;
}

void KeyTranslator::Bind(std::uint32_t key_code, std::uint8_t scan) {
  chars_.erase(key_code);
  scans_[key_code] = scan;
}

void KeyTranslator::BindFunction(std::uint32_t key_code, FunctionKey key) {
  chars_.erase(key_code);
  if (key.n == 0) {
    scans_.erase(key_code);
    alt_.erase(key_code);
    return;
  }
  scans_[key_code] = PcFunctionScan(key);
  alt_[key_code] = PcFunctionScan({key.n, key.mods | kAltBit});
}

namespace {
// A bracketed paste: the terminal sends its text between these two marks.
constexpr std::string_view kPasteStart = "200", kPasteEnd = "\033[201~";
}  // namespace

void KeyTranslator::Feed(TermEvent e, std::deque<platform::KeyEvent>& out) {
  if (pasting_ && e.kind == TermEvent::Kind::kKey) return;  // a key the paste's text spelled
  switch (e.kind) {
    case TermEvent::Kind::kByte: FeedByte(static_cast<std::uint8_t>(e.value), out); break;
    case TermEvent::Kind::kChar: DropHeldCharacter(); FeedChar(e.value, out); break;
    case TermEvent::Kind::kKey: DropHeldCharacter(); FeedKey(e.value, out); break;
  }
}

bool KeyTranslator::SkipReportRest(std::uint32_t c) {
  if (skip_x10_ > 0) {
    if (c >= 32 && c <= 0xFF) {
      skip_seen_ = --skip_x10_ > 0;
      if (!skip_seen_) EndSkip();
      return true;
    }
    EndSkip();
  }
  if (skip_sgr_) {
    if ((c >= '0' && c <= '9') || c == ';') {
      skip_seen_ = true;
      return true;
    }
    EndSkip();
    if (c == 'M' || c == 'm') return true;
  }
  return false;
}

void KeyTranslator::FeedByte(std::uint8_t b, std::deque<platform::KeyEvent>& out) {
  if (state_ == State::kX10 && !pasting_) {  // raw bytes, not UTF-8
    FeedX10(b);
    return;
  }
  if (!pasting_ && state_ == State::kNone && !HoldingCharacter() && SkipReportRest(b)) return;
  if (!charset_.utf8()) {
    FeedSetByte(b, out);
    return;
  }
  if (utf8_need_ > 0) {
    if ((b & 0xC0) == 0x80) {
      utf8_code_ = (utf8_code_ << 6) | (b & 0x3Fu);
      if (--utf8_need_ == 0) {
        const std::uint32_t c = utf8_code_;
        const bool valid = c >= utf8_min_ && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (valid) FeedChar(c, out);
      }
      return;
    }
    utf8_need_ = 0;  // an unfinished character is dropped; this byte starts afresh
  }
  if (b < 0x80) {
    FeedChar(b, out);
  } else if (b >= 0xC2 && b <= 0xDF) {
    utf8_need_ = 1, utf8_code_ = b & 0x1Fu, utf8_min_ = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    utf8_need_ = 2, utf8_code_ = b & 0x0Fu, utf8_min_ = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    utf8_need_ = 3, utf8_code_ = b & 0x07u, utf8_min_ = 0x10000;
  }
  // Stray continuation bytes and bytes that never occur in UTF-8 are dropped.
}

// A byte in the terminal's set: ASCII as it is, any other byte as the set
// reads it; a byte (or the start of a character) that is no character of
// the set is dropped, and the byte that showed it starts afresh.
void KeyTranslator::FeedSetByte(std::uint8_t b, std::deque<platform::KeyEvent>& out) {
  if (held_.empty() && b < 0x80) {
    FeedChar(b, out);
    return;
  }
  held_.push_back(static_cast<char>(b));
  char32_t c = 0;
  switch (charset_.Decode(held_, c)) {
    case Charset::Read::kChar:
      held_.clear();
      if (c >= 0x80) FeedChar(c, out);  // a byte above 0x7F is never an ASCII key
      return;
    case Charset::Read::kMore: return;
    case Charset::Read::kNone:
      if (held_.size() == 1) {
        held_.clear();
        return;
      }
      held_.clear();
      FeedSetByte(b, out);
      return;
  }
}

void KeyTranslator::EndOfBurst(std::deque<platform::KeyEvent>& out) {
  DropHeldCharacter();
  if (pasting_) EndPaste(out);
  if (InReportRest()) EndSkip();  // a rest not complete within its read never comes
  switch (state_) {
    case State::kEsc: out.push_back(platform::KeyEvent::Char(platform::key::kEsc)); break;
    case State::kCsi:
      if (params_.empty()) PushExtended(out, platform::scan::kAltBracket);
      if (HoldingReport()) {
        EndSkip();
        skip_sgr_ = true;
      }
      break;  // a sequence cut off: dropped
    case State::kSs3: PushExtended(out, platform::scan::kAltO); break;
    case State::kX10:  // a report cut off: dropped
      EndSkip();
      skip_x10_ = 3 - x10_have_;
      break;
    case State::kNone: break;
  }
  state_ = State::kNone;
  params_.clear();
}

void KeyTranslator::FeedKey(std::uint32_t k, std::deque<platform::KeyEvent>& out) {
  EndSkip();
  if (state_ == State::kEsc) {
    state_ = State::kNone;
    if (auto it = alt_.find(k); it != alt_.end()) {
      PushExtended(out, it->second);
      return;
    }
    out.push_back(platform::KeyEvent::Char(platform::key::kEsc));
  } else if (state_ != State::kNone) {
    EndOfBurst(out);  // a key breaks off a held sequence or report
  }
  if (auto it = chars_.find(k); it != chars_.end()) {
    out.push_back(platform::KeyEvent::Char(it->second));
  } else if (auto it2 = scans_.find(k); it2 != scans_.end()) {
    PushExtended(out, it2->second);
  }
  // Any other key code (mouse, resize, keys the PC has no code for) is dropped.
}

void KeyTranslator::FeedChar(std::uint32_t c, std::deque<platform::KeyEvent>& out) {
  if (pasting_) {
    FeedPasted(c, out);
    return;
  }
  switch (state_) {
    case State::kNone:
      if (SkipReportRest(c)) return;
      break;
    case State::kX10:
      if (c <= 0xFF) {
        FeedX10(c);
        return;
      }
      state_ = State::kNone;  // no report byte: the report is dropped
      break;
    case State::kEsc:
      state_ = State::kNone;
      if (c == '[') {
        state_ = State::kCsi;
        params_.clear();
        params_overflow_ = false;
        return;
      }
      if (c == 'O') {
        state_ = State::kSs3;
        return;
      }
      if (c == platform::key::kEsc) {  // Esc, Esc: the first is a plain Esc, the second is held
        out.push_back(platform::KeyEvent::Char(platform::key::kEsc));
        state_ = State::kEsc;
        return;
      }
      if (const std::uint8_t s = AltScan(c); s != 0) {
        PushExtended(out, s);
        return;
      }
      out.push_back(platform::KeyEvent::Char(platform::key::kEsc));
      break;  // the character itself follows
    case State::kCsi:
      if (c >= 0x20 && c <= 0x3F) {  // parameter and intermediate bytes
        if (params_.size() < kMaxParams) params_.push_back(static_cast<char>(c));
        else params_overflow_ = true;
        return;
      }
      if (c >= 0x40 && c <= 0x7E) {
        FinishCsi(static_cast<char>(c), out);
        return;
      }
      state_ = State::kNone;  // broken sequence: dropped, the character counts
      params_.clear();
      break;
    case State::kSs3:
      if (c >= 0x40 && c <= 0x7E) {
        FinishSs3(static_cast<char>(c), out);
        return;
      }
      state_ = State::kNone;
      PushExtended(out, platform::scan::kAltO);
      break;
  }

  if (c == platform::key::kEsc) {
    state_ = State::kEsc;
    return;
  }
  if (c == 0) {  // Ctrl+@ / Ctrl+Space: the PC reports it as an extended key
    PushExtended(out, platform::scan::kCtrlAt);
    return;
  }
  if (c == 0x7F) {
    out.push_back(platform::KeyEvent::Char(platform::key::kBackspace));
    return;
  }
  if (c < 0x80) {
    out.push_back(platform::KeyEvent::Char(static_cast<std::uint8_t>(c)));
    return;
  }
  if (c < 0xA0 || c > 0x10FFFF) return;  // C1 controls, invalid code points
  const int b = platform::UnicodeToCp437(static_cast<char32_t>(c));
  // Only the upper half: a typed or pasted picture glyph (☺, ⌂) must not act
  // as the control key that shares its byte.
  if (b >= 0x80) out.push_back(platform::KeyEvent::Char(static_cast<std::uint8_t>(b)));
}

void KeyTranslator::FeedX10(std::uint32_t c) {
  x10_[x10_have_++] = static_cast<std::uint8_t>(c);
  if (x10_have_ < 3) return;
  state_ = State::kNone;
  // Each byte is 32 more than its value; a position byte below 33 is broken.
  MouseReport r;
  if (x10_[0] >= 32 && x10_[1] > 32 && x10_[2] > 32 &&
      ReportOf(x10_[0] - 32, false, x10_[1] - 32, x10_[2] - 32, r))
    reports_.push_back(r);
}

void KeyTranslator::DecodeSgr(char final_byte) {
  const std::vector<int> p = SplitParams(params_.substr(1));
  MouseReport r;
  if (p.size() == 3 && p[0] >= 0 && p[1] >= 0 && p[2] >= 0 &&
      ReportOf(p[0], final_byte == 'm', p[1], p[2], r))
    reports_.push_back(r);
}

void KeyTranslator::FinishCsi(char final_byte, std::deque<platform::KeyEvent>& out) {
  if (std::exchange(params_overflow_, false)) {  // no key or report is that long
    state_ = State::kNone;
    params_.clear();
    return;
  }
  if (!params_.empty() && params_[0] == '<') {
    if (final_byte == 'M' || final_byte == 'm') DecodeSgr(final_byte);
    state_ = State::kNone;
    params_.clear();
    return;
  }
  if (params_.empty() && final_byte == 'M') {
    state_ = State::kX10;
    x10_have_ = 0;
    return;
  }
  if (final_byte == '~' && params_ == kPasteStart) {
    state_ = State::kNone;
    params_.clear();
    pasting_ = true;
    paste_end_seen_ = 0;
    return;
  }
  const std::vector<int> p = SplitParams(params_);
  state_ = State::kNone;
  params_.clear();
  if (p.empty()) return;  // private sequences (mouse reports, ...) are dropped
  const Modifier mod = p.size() >= 2 ? ModifierOf(p[1]) : Modifier::kNone;
  NavKey nav;
  if (NavOfLetter(final_byte, nav)) {
    PushExtended(out, NavScan(nav, mod));
    return;
  }
  if (final_byte == 'Z') {
    PushExtended(out, platform::scan::kShiftTab);
    return;
  }
  // F-keys in xterm's forms: their modifiers are the PC's combination.
  const int mods = p.size() >= 2 ? ModifierBits(p[1]) : 0;
  if (const int f = FunctionOfLetter(final_byte); f != 0) {
    PushExtended(out, PcFunctionScan({f, mods}));
    return;
  }
  if (final_byte != '~') return;
  switch (p[0]) {
    case 1: case 7: PushExtended(out, NavScan(NavKey::kHome, mod)); return;
    case 2: PushExtended(out, NavScan(NavKey::kIns, mod)); return;
    case 3: PushExtended(out, NavScan(NavKey::kDel, mod)); return;
    case 4: case 8: PushExtended(out, NavScan(NavKey::kEnd, mod)); return;
    case 5: PushExtended(out, NavScan(NavKey::kPgUp, mod)); return;
    case 6: PushExtended(out, NavScan(NavKey::kPgDn, mod)); return;
    default: break;
  }
  // F13-F20 mean what the terminal type says (its key table), not guessed here.
  if (const int f = VtFunctionNumber(p[0]); f >= 1 && f <= 12)
    PushExtended(out, PcFunctionScan({f, mods}));
}

// Inside a paste everything is text up to the end mark; what began like the
// mark and then differed is text as well.
void KeyTranslator::FeedPasted(std::uint32_t c, std::deque<platform::KeyEvent>& out) {
  const auto seen = static_cast<std::size_t>(paste_end_seen_);
  if (c == static_cast<unsigned char>(kPasteEnd[seen])) {
    if (seen + 1 == kPasteEnd.size()) {
      pasting_ = false;
      paste_end_seen_ = 0;
    } else {
      ++paste_end_seen_;
    }
    return;
  }
  for (std::size_t i = 0; i < seen; ++i) EmitPasted(static_cast<unsigned char>(kPasteEnd[i]), out);
  paste_end_seen_ = 0;
  if (c == static_cast<unsigned char>(kPasteEnd[0])) {
    paste_end_seen_ = 1;
    return;
  }
  EmitPasted(c, out);
}

// A pasted character: control characters and Del stay what they are (the
// reader decides what they mean in a paste); other characters as typed ones,
// and one that code page 437 lacks as its replacement, marked as such.
void KeyTranslator::EmitPasted(std::uint32_t c, std::deque<platform::KeyEvent>& out) {
  if (c == 0) return;
  if (c < 0x80) {
    out.push_back(platform::KeyEvent::Char(static_cast<std::uint8_t>(c), true));
    return;
  }
  if (c < 0xA0 || c > 0x10FFFF) return;
  const int b = platform::UnicodeToCp437(static_cast<char32_t>(c));
  if (b >= 0x80)
    out.push_back(platform::KeyEvent::Char(static_cast<std::uint8_t>(b), true));
  else if (b < 0)
    out.push_back(platform::KeyEvent::PastedReplacement());
}

void KeyTranslator::EndPaste(std::deque<platform::KeyEvent>& out) {
  for (int i = 0; i < paste_end_seen_; ++i)
    EmitPasted(static_cast<unsigned char>(kPasteEnd[static_cast<std::size_t>(i)]), out);
  paste_end_seen_ = 0;
  pasting_ = false;
}

void KeyTranslator::FinishSs3(char final_byte, std::deque<platform::KeyEvent>& out) {
  state_ = State::kNone;
  NavKey nav;
  if (NavOfLetter(final_byte, nav)) {
    PushExtended(out, NavScan(nav, Modifier::kNone));
  } else if (const int f = FunctionOfLetter(final_byte); f != 0) {
    PushExtended(out, FunctionScan(f, Modifier::kNone));
  } else if (final_byte == 'M') {
    out.push_back(platform::KeyEvent::Char(platform::key::kEnter));  // keypad Enter
  }
}

}  // namespace terminal
