// The keyboard as the PC reports it: an ordinary key is its CP437 code, an
// extended key is 0 followed, on the next read, by its scan code.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string_view>

namespace platform {

// One key as the keyboard gave it: a character (its CP437 code) or an
// extended key (its scan code), and whether it came as part of a paste.
// A character 0 is a lone 0 whose scan code never came.
struct KeyEvent {
  enum class Kind : std::uint8_t { kChar, kExtended };
  Kind kind = Kind::kChar;
  std::uint8_t code = 0;  // the character, or the extended key's scan code
  bool pasted = false;

  static constexpr KeyEvent Char(std::uint8_t c, bool pasted = false) {
    return {Kind::kChar, c, pasted};
  }
  static constexpr KeyEvent Extended(std::uint8_t scan, bool pasted = false) {
    return {Kind::kExtended, scan, pasted};
  }
  bool extended() const { return kind == Kind::kExtended; }
  // The first byte of the PC's form: the character, or 0.
  std::uint8_t first_byte() const { return extended() ? 0 : code; }
  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Never blocks. True also while the second half of an extended key waits.
  virtual bool KeyPressed() = 0;
  // Waits for a key, in the PC's form: an extended key gives 0, and its scan
  // code on the next read.
  virtual std::uint8_t ReadKey() = 0;
  // Waits for a key and takes it whole. A caller reads a key either whole or
  // in the PC's form, never half of each.
  virtual KeyEvent ReadKeyEvent();
  // Never blocks. True when the next key waiting came from a paste.
  virtual bool PastedKeyWaiting() { return false; }
  // Waits at most timeout_ms for a key; true when one is waiting.
  virtual bool WaitForKey(int timeout_ms) {
    (void)timeout_ms;
    return KeyPressed();
  }
  // A descriptor that becomes readable when input arrives, or -1 when there is
  // none to poll (scripted keys).
  virtual int PollFd() const { return -1; }
  // Waits at most timeout_ms (-1: no limit) until a key is waiting or `fd`, a
  // second input such as the serial line, is readable; true when a key is
  // waiting, or when the key descriptor reports its end. Asks KeyPressed()
  // first, so a source that draws before waiting draws. With nothing to poll
  // it returns at once.
  virtual bool WaitForKeyOrFd(int fd, int timeout_ms);
  // True once the program is to end (its terminal has gone, or it was told
  // to end). Every read then answers Esc at once, so that each dialog closes
  // as Esc closes it; a loop that Esc does not leave asks this as well.
  virtual bool EndRequested() { return false; }
  // Whether the next look for a key would bring the terminal up to date. Work
  // that runs without waiting may let its screen lag behind (rows owed
  // instead of drawn at every step) and draws what it owes when this says
  // so. A source without a terminal behind it shows every change.
  virtual bool FrameDue() { return true; }
  // Brings the terminal up to date at once, between two pieces of work that
  // wait for no key (the bar is shown before the line is opened). A source
  // without a terminal behind it has nothing to do.
  virtual void ShowNow() {}
};

// For the readers of raw keys that a paste must not act on (a one-key
// question, a pause, the file picker): pasted keys are passed over.
// True when a typed key waits, after the pasted ones before it are dropped.
bool TypedKeyPressed(KeySource& keys);
// Waits for a typed key and takes it whole.
KeyEvent ReadTypedKey(KeySource& keys);

// Keys for tests: a queue of keys in the PC's form (an extended key is 0 and
// its scan code), filled in advance. Reading past the end gives Esc, so a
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
  // Called at every look for a key, and asked whether a frame is due (unset:
  // always), so that a test can see the screen as the terminal would show it.
  std::function<void()> on_look;
  std::function<bool()> frame_due;
  // Called where the terminal would be brought up to date at once.
  std::function<void()> on_show;

  bool KeyPressed() override {
    if (on_look) on_look();
    return end_now_ || !queue_.empty();
  }
  KeyEvent ReadKeyEvent() override;
  bool PastedKeyWaiting() override { return !end_now_ && !queue_.empty() && queue_.front().pasted; }
  bool EndRequested() override { return end_now_ || (end_when_done_ && queue_.empty()); }
  bool FrameDue() override { return !frame_due || frame_due(); }
  void ShowNow() override {
    if (on_show) on_show();
  }
  std::uint8_t ReadKey() override;
  std::size_t pending() const { return queue_.size(); }
  std::size_t reads() const { return reads_; }
  bool exhausted() const { return exhausted_ > 0; }

 private:
  std::uint8_t Take();  // the next code, without before_read
  std::deque<KeyEvent> queue_;  // characters only: the PC's form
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
