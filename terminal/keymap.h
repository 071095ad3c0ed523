// Translation of what the terminal reports (bytes and the key codes of the
// sequences it sends for its keys) into the PC's key events (KeyEvent): an ordinary key as its CP437 code, an
// extended key as its PC scan code.
//
// The translator is a small state machine so that it can be tested without a
// terminal: an Esc is held until the next event tells whether it began an
// Alt combination or an escape sequence the terminal type's key table does not name,
// or until the input decoder finds that nothing followed in time (EndOfBurst).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "terminal/charset.h"
#include "terminal/mouse_report.h"

namespace terminal {

// The key codes of the sequences the terminal type names (terminfo), and
// the first code handed out at run time to sequences bound by hand.
namespace termkey {
enum : std::uint32_t {
  kUp = 0x100, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kA1, kA3, kB2, kC1, kC3, kFind, kSelect,
  kShiftUp, kShiftDown, kShiftLeft, kShiftRight, kShiftHome, kShiftEnd,
  kShiftPgUp, kShiftPgDn, kShiftIns, kShiftDel,
  kBackTab, kBackspace, kEnter,
  kMouse,  // no key: mouse reports are decoded from their bytes
  kF0 = 0x140,
  kFirstBound = 0x200,
};
// Function key n (1..kLastFunction), as terminfo numbers them (kf1-kf63);
// what each is depends on the terminal type (FunctionKeyOf).
constexpr int kLastFunction = 63;
constexpr std::uint32_t F(int n) { return kF0 + static_cast<std::uint32_t>(n); }
}  // namespace termkey

// One input event from the terminal: a byte of input, a whole
// character (a Unicode code point), or one of the key codes above.
struct TermEvent {
  enum class Kind { kByte, kChar, kKey } kind = Kind::kChar;
  std::uint32_t value = 0;
  static TermEvent Byte(std::uint8_t b) { return {Kind::kByte, b}; }
  static TermEvent Char(std::uint32_t c) { return {Kind::kChar, c}; }
  static TermEvent Key(std::uint32_t k) { return {Kind::kKey, k}; }
};

// The keys that have modified forms, with their PC scan codes (the tables
// are in terminal/key_codes.cpp).
enum class NavKey { kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel };
enum class Modifier { kNone, kShift, kAlt, kCtrl };
// xterm's modifier parameter, 1 + (1 shift, 2 alt, 4 ctrl), as the one
// modifier the PC's scan codes tell apart (Ctrl before Alt before Shift).
Modifier ModifierOf(int param);
std::uint8_t NavScan(NavKey key, Modifier mod);
// Function keys 1..12 with a modifier.
std::uint8_t FunctionScan(int n, Modifier mod);

// A function key as the terminal reports it: the PC's F1-F12 (n) with the
// modifiers held, in xterm's bits; n 0: a key the PC does not have.
inline constexpr int kShiftBit = 1, kAltBit = 2, kCtrlBit = 4;
struct FunctionKey {
  int n = 0;
  int mods = 0;
};
// xterm's modifier parameter (1 + the bits) as the bits; 0 where none is given.
int ModifierBits(int param);
// The PC's scan code of the key, or 0 for none. Of several modifiers held
// the PC's keyboard tells one: Alt before Ctrl before Shift.
std::uint8_t PcFunctionScan(FunctionKey key);
// The number of the F-key (1-20) that a CSI n ~ sequence carries in the
// VT220's numbering (11-15, 17-21, 23-26, 28, 29, 31-34), or 0.
int VtFunctionNumber(int code);

// How a terminal type numbers its F-keys beyond F12 where the sequence
// carries no modifier.
enum class FunctionNumbering {
  kXterm,    // terminfo's kf13-kf24 are Shift+F1-F12, kf25-kf36 Ctrl+F1-F12,
             // kf37-kf48 Ctrl+Shift, kf49-kf60 Alt, kf61-kf63 Alt+Shift
  kRxvt,     // Shift+F1-F10 are its F11-F20; ^, $ and @ in place of ~ add
             // Ctrl, Shift and Ctrl+Shift
  kConsole,  // the linux console: Shift+F1-F10 are its F11-F20
  kVt220,    // F11-F20 are keys of its own; F13-F20 the PC lacks
};
// By the name of the type; every type not of the rxvt, linux console or
// VT220 family numbers them as xterm.
FunctionNumbering FunctionNumberingOf(const std::string& type_name);
// What a function key sequence is on a type that numbers its keys so: the
// modifiers where the sequence carries them (xterm's ;m, rxvt's ^, $ and @),
// the type's numbering where it does not. index: terminfo's kf<index> the
// sequence is (0: none); by it go the sequences of a form not known here.
// Where one sequence is two keys (rxvt's and the console's ESC [ 2 3 ~ is F11
// and Shift+F1) it is the one terminfo names (F11).
FunctionKey FunctionKeyOf(FunctionNumbering numbering, int index, const std::string& seq);
// The F-key sequences a type sends that its terminfo entry may lack (rxvt's
// Ctrl and Ctrl+Shift forms, Shift+F11 and F12).
std::vector<std::string> FunctionSequencesBeyondTerminfo(FunctionNumbering numbering);
// The Alt+key scan code of a letter, digit, '-' or '=', or 0 when it has none.
std::uint8_t AltScan(std::uint32_t c);

// A terminfo key capability that carries a modified key, with the sequence
// xterm sends for it (bound by hand where the terminal type lacks the name).
struct ModifiedKeyCap {
  const char* name;      // e.g. "kLFT5"
  const char* xterm;     // e.g. "\033[1;5D"
  std::uint8_t scan;     // PC scan code
};
const std::vector<ModifiedKeyCap>& ModifiedKeyCaps();

// Every sequence by which terminals send Home and End.
extern const char* const kHomeSequences[3];
extern const char* const kEndSequences[3];

class KeyTranslator {
 public:
  // Knows the standard key codes (termkey).
  KeyTranslator();

  // The character set the terminal's bytes are read in (UTF-8 unless told).
  void SetCharset(const Charset& charset) { charset_ = charset; }

  // A key code that the terminal assigned at run time (a terminfo extended
  // key, or a sequence bound by hand) and the scan code it stands for.
  void Bind(std::uint32_t key_code, std::uint8_t scan);
  // A key code that is a function key (after an Esc: Alt with that key), or
  // no key at all where the PC lacks the key.
  void BindFunction(std::uint32_t key_code, FunctionKey key);

  // Translates one event; the keys it completes are appended to out.
  void Feed(TermEvent e, std::deque<platform::KeyEvent>& out);
  // Nothing more arrived at once: a held Esc is a plain Esc, an unfinished
  // character is dropped.
  void EndOfBurst(std::deque<platform::KeyEvent>& out);
  // True while an Esc, the start of an escape sequence or part of a
  // character is held, and while a paste runs.
  bool Holding() const {
    return pasting_ || state_ != State::kNone || HoldingCharacter() || InReportRest();
  }
  // True while a bracketed paste runs: its characters come as pasted
  // characters until its end mark. A burst that ends first (the rest did not
  // come within the wait for it) ends the paste too, so that a lost end mark
  // cannot turn every key typed afterwards into text.
  bool Pasting() const { return pasting_; }
  // True while part of a character (of more than one byte) is held.
  bool HoldingCharacter() const { return utf8_need_ > 0 || !held_.empty(); }
  // True while part of a mouse report is held (its rest may lag a little).
  bool HoldingReport() const {
    return state_ == State::kX10 || InReportRest() ||
           (state_ == State::kCsi && !params_.empty() && params_[0] == '<');
  }

  // Mouse reports (SGR "Esc [ < b ; col ; row M/m" and X10 "Esc [ M b col
  // row") are no keys: they are decoded into this, in arrival order, and a
  // broken or cut-off report is dropped whole.
  std::deque<MouseReport>& mouse_reports() { return reports_; }

 private:
  enum class State { kNone, kEsc, kCsi, kSs3, kX10 };
  void FeedX10(std::uint32_t c);
  void DecodeSgr(char final_byte);
  void FeedByte(std::uint8_t b, std::deque<platform::KeyEvent>& out);
  void FeedSetByte(std::uint8_t b, std::deque<platform::KeyEvent>& out);  // not UTF-8
  void FeedChar(std::uint32_t c, std::deque<platform::KeyEvent>& out);
  void FeedKey(std::uint32_t k, std::deque<platform::KeyEvent>& out);
  void FinishCsi(char final_byte, std::deque<platform::KeyEvent>& out);
  void FinishSs3(char final_byte, std::deque<platform::KeyEvent>& out);
  void FeedPasted(std::uint32_t c, std::deque<platform::KeyEvent>& out);
  void EmitPasted(std::uint32_t c, std::deque<platform::KeyEvent>& out);
  void EndPaste(std::deque<platform::KeyEvent>& out);

  bool pasting_ = false;
  int paste_end_seen_ = 0;  // characters of the end mark seen so far

  std::map<std::uint32_t, std::uint8_t> scans_;  // key code -> scan
  std::map<std::uint32_t, std::uint8_t> alt_;    // key code -> scan after an Esc
  std::map<std::uint32_t, std::uint8_t> chars_;  // key code -> plain character
  State state_ = State::kNone;
  std::string params_;  // of a held CSI sequence
  static constexpr std::size_t kMaxParams = 32;
  bool params_overflow_ = false;
  std::uint8_t x10_[3] = {0, 0, 0};  // the bytes of an X10 report so far
  int x10_have_ = 0;
  std::deque<MouseReport> reports_;
  // The rest of a report that the end of a burst cut off, dropped when it
  // follows: an SGR report's digits up to its final letter, or an X10
  // report's remaining bytes.
  // The first input after the cut decides: a byte of the rest makes the rest
  // held (until its end or the end of that read), anything else ends it.
  bool skip_sgr_ = false;
  int skip_x10_ = 0;
  bool skip_seen_ = false;
  bool SkipReportRest(std::uint32_t c);
  void EndSkip() {
    skip_sgr_ = false;
    skip_x10_ = 0;
    skip_seen_ = false;
  }
  bool InReportRest() const { return skip_seen_ && (skip_sgr_ || skip_x10_ > 0); }

  // A UTF-8 character being assembled: bytes still needed, bits so far, the
  // smallest code point its length may carry.
  int utf8_need_ = 0;
  std::uint32_t utf8_code_ = 0;
  std::uint32_t utf8_min_ = 0;
  // In a set other than UTF-8: the bytes of a character being read.
  Charset charset_;
  std::string held_;
  void DropHeldCharacter() {
    utf8_need_ = 0;
    held_.clear();
  }
};

// Appends an extended key.
inline void PushExtended(std::deque<platform::KeyEvent>& out, std::uint8_t scan) {
  out.push_back(platform::KeyEvent::Extended(scan));
}

}  // namespace terminal
