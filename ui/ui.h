// The text-mode toolkit: one stack of overlapping windows over the screen, the
// key reader, the cursor shape and the menu engine. All of it works on a `Ui`,
// which bundles the screen, the console and the key and time sources with the
// toolkit's own state, so a test builds a fresh one for each case.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/short_string.h"
#include "platform/wait.h"

namespace ui {

struct WindowLook {
  std::uint8_t text_attr = 0x07;
  std::uint8_t frame_attr = 0x0F;
  std::array<std::uint8_t, 8> frame{};  // tl, tr, bl, br, top, bottom, left, right
  platform::String255 title;
};

struct MenuLook {
  std::uint8_t normal = 0x17;
  std::uint8_t selected = 0x70;
  std::uint8_t hot_letters = 1;  // non-zero: first character in the other intensity
};

struct ColourScheme {
  WindowLook window;
  MenuLook menu;
};
ColourScheme ColourVariant();
ColourScheme MonochromeVariant();

// The double-line frame "╔╗╚╝══║║".
extern const std::array<std::uint8_t, 8> kDoubleFrame;

struct Window;  // defined in window.cpp

struct WindowStack {
  WindowStack();
  ~WindowStack();
  WindowStack(const WindowStack&) = delete;
  WindowStack& operator=(const WindowStack&) = delete;
  std::array<std::unique_ptr<Window>, 256> slots;  // slot 0 is the whole screen
  std::uint8_t count = 0;
  std::uint8_t current = 0;
};

struct KeyReader {
  platform::String80 PendingKeys;
  std::uint8_t LastKey = 0;
};

// A notice that stands on the hint line (ShowStatusLine's row) until the next
// key is read, and the hint that takes its place then.
struct StandingHint {
  bool standing = false;
  std::optional<std::string> next;
};

struct CursorShape {
  std::uint8_t start = 6;
  std::uint8_t end = 7;
};

struct Ui {
  // Waits through a waiter of its own over k, which has nothing to poll (a
  // test's scripted keys), and draws through p (nullptr: nothing to draw).
  Ui(platform::Screen& s, platform::Console& c, platform::KeySource& k, platform::Clock& t,
     platform::Presenter* p = nullptr);
  // Waits through the program's waiter, with its keys, clock and presenter.
  Ui(platform::Screen& s, platform::Console& c, platform::Waiter& w);
  platform::Screen& screen;
  platform::Console& console;
  std::unique_ptr<platform::Waiter> own_waiter;  // set by the first constructor
  platform::Waiter& waiter;
  platform::Clock& clock;
  platform::Presenter& presenter;
  platform::Keyboard keys;
  WindowStack windows;
  KeyReader reader;
  CursorShape cursor;
  ColourScheme scheme = ColourVariant();
  std::uint8_t screen_attribute = 0x17;  // of the whole-screen window: the hint line
  // The help file the start-up bound (BindHelpFile in ui/help.h); empty: none.
  platform::String255 help_file;
  // A hint that stands on the hint line until the next key (ShowStandingHint).
  StandingHint standing_hint;
};

// Windows. Coordinates are the outer rectangle, 1-based and clamped to the
// screen. An open beyond 255 windows is refused (returns false).
bool OpenWindow(Ui& ui, int left, int top, int right, int bottom, std::uint8_t text_attr,
                std::uint8_t frame_attr, const std::array<std::uint8_t, 8>& frame,
                std::string_view title);
bool OpenPlainWindow(Ui& ui, int left, int top, int right, int bottom, const WindowLook& look);
bool OpenTitledWindow(Ui& ui, int left, int top, int right, int bottom, std::string_view title);
bool OpenBox(Ui& ui, int left, int top, int right, int bottom);
void CloseWindow(Ui& ui);
void SelectWindow(Ui& ui, int n);
void RaiseWindow(Ui& ui, int n);
// A new title for window n (1..count), drawn at once: for a window that no
// other covers.
void SetWindowTitle(Ui& ui, int n, std::string_view title);
void ShowStatusLine(Ui& ui, std::string_view text);
void CloseAllWindows(Ui& ui);  // at program end

// The cells of a screen rectangle, rows top to bottom, and their way back.
std::vector<platform::Cell> SaveCells(const platform::Screen& screen, int left, int top, int right,
                                      int bottom);
void RestoreCells(platform::Screen& screen, int left, int top, int right, int bottom,
                  const std::vector<platform::Cell>& saved);

// Keys: cursor and editing keys arrive as their control codes. A paste is no
// keys: pasted characters are passed over (a menu, a question or a pause
// takes nothing from a paste), unless the reader takes pastes (ReadKeyOrPaste).
std::uint8_t ReadKeyCode(Ui& ui);
// A key, or a paste, for the readers that take pasted text.
struct KeyInput {
  std::uint8_t code = 0;  // as ReadKeyCode gives it, when no paste came first
  std::string paste;      // the pasted characters (CP437) when a paste came first
  int replaced = 0;       // of them, the replacements of characters the code page lacks
  bool pasted() const { return !paste.empty(); }
};
// A paste with characters that code page 437 lacks (each one
// platform::kCp437Replacement in it) says how many on the hint line, until
// the next key gives the line its own text back.
KeyInput ReadKeyOrPaste(Ui& ui);
// The characters of a paste that a name field takes: the printable ones (no
// line ends or other control characters).
bool IsPrintable(std::uint8_t c);
// One key whole: its first code as ReadKeyCode gives it, and nothing of the
// key is left for the next read (neither the second code of a pair nor the
// scan code after a 0), so that no part of it acts on what comes next.
std::uint8_t ReadWholeKey(Ui& ui);
// After ReadKeyCode gave 0: the extended key's scan code, taken from the
// codes held back; 0 when none is held.
std::uint8_t TakeScanCode(Ui& ui);
// Codes are held back for the next reads.
bool CodesPending(const Ui& ui);
// A key can be read without waiting: held back, or at the keyboard (a
// pasted one too).
bool KeyWaiting(Ui& ui);
// For a wait that a paste must not end: passes over the pasted keys that
// wait first; true when a typed key (or a held-back code) waits then.
bool TypedKeyWaiting(Ui& ui);
// True, and the code taken, when the next code (held back or read now) is
// `code`; any other code stays to be read next, ahead of what its read held
// back, and LastKey keeps its value. False at once when no key waits or the
// next key is pasted.
bool TakeCodeIfNext(Ui& ui, std::uint8_t code);

// The hint line's notice for the user to read before typing on: `text`
// stands on the hint line until the next key has been read. A hint given with
// ShowHint meanwhile takes its place then.
void ShowStandingHint(Ui& ui, std::string_view text);
// The hint line's usual text: shown at once, or while a notice stands there,
// once the next key has been read.
void ShowHint(Ui& ui, std::string_view text);
// The notice stands no longer, without a key (the reader it stood for has
// returned): the hint given meanwhile is not shown.
void EndStandingHint(Ui& ui);

// Cursor shape.
void SetCursorShape(Ui& ui, std::uint8_t start, std::uint8_t end);
void HideCursor(Ui& ui);
void ShowCursor(Ui& ui);

// How a run of the menu ended.
enum class MenuExit : std::uint8_t {
  kChosen,  // Enter or a hot letter; also a draw-only run
  kEscape,  // Esc; the item is then 0
  kLeft,    // Left in a column, Up in a bar
  kRight,   // Right in a column, Down in a bar
  kHelp,    // "?" or F5
};

// The caller's selection of one menu: on entry the item to start on (0 or
// one past the last becomes 1; the exit is not looked at), on return the item
// and how the menu was left. The caller keeps it, so a menu reopens on the
// item last chosen.
struct MenuSelection {
  std::uint8_t item = 1;
  MenuExit exit = MenuExit::kChosen;

  bool operator==(const MenuSelection&) const = default;
};

// The menu engine.
void RunMenu(Ui& ui, int x0, int y0, int col_step, int cols,
             std::span<const std::string_view> items, MenuSelection& selection, bool draw_only,
             const MenuLook& look, const std::function<void(int)>& highlighted = {});

}  // namespace ui
