// The keyboard as the PC reports it: an ordinary key is its CP437 code, an
// extended key is 0 followed, on the next read, by its scan code.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/cp437.h"

namespace platform {

// One key as the keyboard gave it: a character (its CP437 code) or an
// extended key (its scan code), and whether it came as part of a paste.
// A character 0 is a lone 0 whose scan code never came.
struct KeyEvent {
  enum class Kind : std::uint8_t { kChar, kExtended };
  Kind kind = Kind::kChar;
  std::uint8_t code = 0;  // the character, or the extended key's scan code
  bool pasted = false;
  // A pasted character that code page 437 lacks, which comes as
  // kCp437Replacement (platform/cp437.h).
  bool replaced = false;

  static constexpr KeyEvent Char(std::uint8_t c, bool pasted = false) {
    return {Kind::kChar, c, pasted};
  }
  static constexpr KeyEvent PastedReplacement() { return {Kind::kChar, kCp437Replacement, true, true}; }
  static constexpr KeyEvent Extended(std::uint8_t scan, bool pasted = false) {
    return {Kind::kExtended, scan, pasted};
  }
  bool extended() const { return kind == Kind::kExtended; }
  // The first byte of the PC's form: the character, or 0.
  std::uint8_t first_byte() const { return extended() ? 0 : code; }
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Where key events come from: the terminal, a script in a test, or a source
// that wraps another (the mouse emulation). A source only hands out what has
// come; waiting for it is the waiter's (platform/wait.h), and the PC's form of
// an extended key (0, then the scan code) is the keyboard's (Keyboard below).
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Never blocks: takes what input has come. True when a key event waits, and
  // once the end is requested.
  virtual bool KeyPressed() = 0;
  // Takes the key event that waits; without one (the end requested, a script
  // that has run out) Esc.
  virtual KeyEvent ReadKeyEvent() = 0;
  // Never blocks. True when the next key waiting came from a paste.
  virtual bool PastedKeyWaiting() { return false; }
  // True once the program is to end (its terminal has gone, or it was told
  // to end). Every read then answers Esc at once, so that each dialog closes
  // as Esc closes it; a loop that Esc does not leave asks this as well.
  virtual bool EndRequested() { return false; }
};

class Waiter;

// Something a wait watches besides the keys the program reads: an input with
// a descriptor (the terminal), work due at a time (the mouse's tick), or a
// key held past the key source (the keyboard's owed scan code).
class WaitSource {
 public:
  virtual ~WaitSource() = default;
  // Readable when input has come; -1: nothing to wait on.
  virtual int WaitFd() const { return -1; }
  // Takes what has come, without waiting for more than lag_ms (-1: the
  // source's own delay) for the rest of what began (a key's sequence).
  // hung_up: the descriptor reported its end.
  virtual void TakeInput(bool hung_up, int lag_ms) {
    (void)hung_up;
    (void)lag_ms;
  }
  // A key waits here, past the key source: a wait for a key ends at once.
  virtual bool HoldsKey() const { return false; }
  // Milliseconds until RunDue has something to do; -1: nothing.
  virtual int MsUntilDue() { return -1; }
  // Runs what is due now; called after every wake-up.
  virtual void RunDue() {}
};

// The keys as the program reads them: a key whole, or in the PC's form, where
// an extended key gives 0 and, on the next read, its scan code. That form is
// made here only: the key reader translates it (ui::ReadKeyCode), the byte
// terminal reads it as it is. A read waits through the waiter for a key; a
// waiter with nothing to wait on (scripted keys) reads at once.
class Keyboard : public WaitSource {
 public:
  // Watched by the waiter while it lives: an owed scan code is a key waiting.
  explicit Keyboard(Waiter& waiter);
  ~Keyboard() override;
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // Never blocks. True also while the scan code of an extended key is owed.
  bool KeyPressed() { return owed_.has_value() || source_.KeyPressed(); }
  // Between an extended key's 0 and its scan code.
  bool ScanCodeOwed() const { return owed_.has_value(); }
  // Never blocks. True when the next key came from a paste (never while a
  // scan code is owed).
  bool PastedKeyWaiting() { return !owed_ && source_.PastedKeyWaiting(); }
  bool EndRequested() { return source_.EndRequested(); }
  bool HoldsKey() const override { return owed_.has_value(); }
  // Waits for a key, in the PC's form: an extended key gives 0, and its scan
  // code on the next read, without waiting.
  std::uint8_t ReadKey();
  // The same for a typed key: pasted keys before it are passed over.
  std::uint8_t ReadTypedKey();
  // Waits for a key and takes it whole; after ReadKey gave an extended key's
  // 0, the rest of that key, not the next one.
  KeyEvent ReadKeyEvent();
  // For the readers of raw keys that a paste must not act on (a one-key
  // question, a pause, the file picker): pasted keys are passed over.
  // True when a typed key waits, after the pasted ones before it are dropped.
  bool TypedKeyPressed();
  // Waits for a typed key and takes it whole.
  KeyEvent ReadTypedKeyEvent();

 private:
  std::uint8_t FirstByte(const KeyEvent& e);  // owes an extended key's scan code
  Waiter& waiter_;
  KeySource& source_;
  std::optional<KeyEvent> owed_;  // the extended key whose 0 ReadKey gave
};

// Keys for tests: a script of keys written in the PC's form (an extended key
// is 0 and its scan code), filled in advance and read as key events. Reading past the end gives Esc, so a
// dialog under test cannot wait for ever; exhausted() tells that it happened.
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys& Key(std::uint8_t code) {
    queue_.push_back(KeyEvent::Char(code));
    return *this;
  }
  ScriptedKeys& Type(std::string_view cp437) {
    for (char c : cp437) queue_.push_back(KeyEvent::Char(static_cast<std::uint8_t>(c)));
    return *this;
  }
  ScriptedKeys& Extended(std::uint8_t scan) {
    queue_.push_back(KeyEvent::Char(0));
    queue_.push_back(KeyEvent::Char(scan));
    return *this;
  }
  // Characters (CP437) that come as one paste.
  ScriptedKeys& Paste(std::string_view cp437) {
    for (char c : cp437) queue_.push_back(KeyEvent::Char(static_cast<std::uint8_t>(c), true));
    return *this;
  }
  // A pasted character that the code page lacks, as the terminal gives it.
  ScriptedKeys& PasteReplacement() {
    queue_.push_back(KeyEvent::PastedReplacement());
    return *this;
  }
  // The end is requested once the script has been read (the terminal goes
  // after the last key), or at once.
  ScriptedKeys& EndWhenDone() {
    end_when_done_ = true;
    return *this;
  }
  void RequestEnd() { end_now_ = true; }
  // Called on every read (before the key is taken), e.g. to add keys while a
  // test runs.
  std::function<void()> before_read;
  // Called at every look for a key, so that a test can see the screen as the
  // terminal would show it (with platform::ScriptedPresenter's frame_due).
  std::function<void()> on_look;

  bool KeyPressed() override {
    if (on_look) on_look();
    return end_now_ || !queue_.empty();
  }
  KeyEvent ReadKeyEvent() override;
  bool PastedKeyWaiting() override { return !end_now_ && !queue_.empty() && queue_.front().pasted; }
  bool EndRequested() override { return end_now_ || (end_when_done_ && queue_.empty()); }
  std::size_t pending() const { return queue_.size(); }
  std::size_t reads() const { return reads_; }
  bool exhausted() const { return exhausted_ > 0; }

 private:
  std::uint8_t ReadCode();  // the next code of the script, after before_read
  std::uint8_t Take();  // the next code, without before_read
  std::deque<KeyEvent> queue_;  // characters only: the PC's form, the pasted ones marked
  std::size_t reads_ = 0;
  std::size_t exhausted_ = 0;
  bool end_when_done_ = false;
  bool end_now_ = false;
};

// The key codes the key reader delivers (one byte each): CP437 characters,
// the control codes, and the control codes that the cursor and editing keys
// arrive as, so that such a key and its control key act alike.
namespace key {
constexpr std::uint8_t kExtended = 0;  // an extended key: its scan code follows
constexpr std::uint8_t kCtrlA = 1, kCtrlB = 2, kCtrlC = 3, kCtrlD = 4, kCtrlE = 5, kCtrlF = 6,
                       kCtrlG = 7, kCtrlH = 8, kCtrlI = 9, kCtrlJ = 10, kCtrlK = 11, kCtrlL = 12,
                       kCtrlM = 13, kCtrlN = 14, kCtrlO = 15, kCtrlP = 16, kCtrlQ = 17,
                       kCtrlR = 18, kCtrlS = 19, kCtrlT = 20, kCtrlU = 21, kCtrlV = 22,
                       kCtrlW = 23, kCtrlX = 24, kCtrlY = 25, kCtrlZ = 26;
constexpr std::uint8_t kBackspace = kCtrlH, kTab = kCtrlI, kEnter = kCtrlM, kEsc = 27,
                       kSpace = 32;
// Cursor and editing keys.
constexpr std::uint8_t kUp = kCtrlE, kDown = kCtrlX, kLeft = kCtrlS, kRight = kCtrlD,
                       kPgUp = kCtrlR, kPgDn = kCtrlC, kIns = kCtrlV, kDel = kCtrlG,
                       kWordLeft = kCtrlA, kWordRight = kCtrlF;
// The first code of a two-code key (Home is Ctrl+Q then Ctrl+S).
constexpr std::uint8_t kQuickPrefix = kCtrlQ;
// "?" and, after an extended-key 0, F5's scan code: the help request of a menu.
constexpr std::uint8_t kHelpRequest = '?';
// CP437 21, the paragraph sign, typed as Ctrl+U.
constexpr std::uint8_t kParagraph = kCtrlU;
}  // namespace key

// PC scan codes of the extended keys the program knows by name.
namespace scan {
constexpr std::uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65,
                       kF8 = 66, kF9 = 67, kF10 = 68, kF11 = 133, kF12 = 134;
constexpr std::uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79,
                       kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
constexpr std::uint8_t kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117, kCtrlPgDn = 118,
                       kCtrlHome = 119, kCtrlPgUp = 132;
constexpr std::uint8_t kShiftTab = 15;
// Alt+letter: Q W E R T Y U I O P = 16..25, A..L = 30..38, Z..M = 44..50.
constexpr std::uint8_t kAltQ = 16, kAltW = 17, kAltE = 18, kAltR = 19, kAltT = 20, kAltY = 21,
                       kAltU = 22, kAltI = 23, kAltO = 24, kAltP = 25, kAltA = 30, kAltS = 31,
                       kAltD = 32, kAltF = 33, kAltG = 34, kAltH = 35, kAltJ = 36, kAltK = 37,
                       kAltL = 38, kAltZ = 44, kAltX = 45, kAltC = 46, kAltV = 47, kAltB = 48,
                       kAltN = 49, kAltM = 50;
// Alt+1 .. Alt+9, Alt+0, Alt+- and Alt+=.
constexpr std::uint8_t kAlt1 = 120, kAlt0 = 129, kAltMinus = 130, kAltEquals = 131;
// Ctrl+@ (Ctrl+Space), Alt+[ and the keypad centre.
constexpr std::uint8_t kCtrlAt = 3, kAltBracket = 26, kPadCentre = 76;
// The modified forms of the cursor and editing keys.
constexpr std::uint8_t kCtrlUp = 141, kCtrlDown = 145, kCtrlIns = 146, kCtrlDel = 147;
constexpr std::uint8_t kAltHome = 151, kAltUp = 152, kAltPgUp = 153, kAltLeft = 155,
                       kAltRight = 157, kAltEnd = 159, kAltDown = 160, kAltPgDn = 161,
                       kAltIns = 162, kAltDel = 163;
// The first of each modified row of function keys: F1..F10 run on from it,
// F11 and F12 run on from the second name.
constexpr std::uint8_t kShiftF1 = 84, kCtrlF1 = 94, kAltF1 = 104;
constexpr std::uint8_t kShiftF11 = 135, kCtrlF11 = 137, kAltF11 = 139;
}  // namespace scan

}  // namespace platform
