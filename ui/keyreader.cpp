#include <optional>
#include <string>
#include <utility>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "ui/ui.h"

namespace ui {

using namespace platform::literals;

namespace {

using namespace platform::key;
namespace scan = platform::scan;

// An extended key that arrives as control codes: one, or a pair (second != 0)
// of which the second waits in PendingKeys.
struct Mapping {
  std::uint8_t scan;
  const char* description;
  std::uint8_t first;
  std::uint8_t second;
};

constexpr Mapping kKeyTable[] = {
    {scan::kHome, "Home", kQuickPrefix, kLeft},
    {scan::kUp, "Up", kUp, 0},
    {scan::kPgUp, "PgUp", kPgUp, 0},
    {scan::kLeft, "Left", kLeft, 0},
    {scan::kRight, "Right", kRight, 0},
    {scan::kEnd, "End", kQuickPrefix, kRight},
    {scan::kDown, "Down", kDown, 0},
    {scan::kPgDn, "PgDn", kPgDn, 0},
    {scan::kIns, "Ins", kIns, 0},
    {scan::kDel, "Del", kDel, 0},
    {scan::kCtrlLeft, "Ctrl+Left", kWordLeft, 0},
    {scan::kCtrlRight, "Ctrl+Right", kWordRight, 0},
    {scan::kCtrlEnd, "Ctrl+End", kQuickPrefix, kDown},
    {scan::kCtrlPgDn, "Ctrl+PgDn", kQuickPrefix, kPgDn},
    {scan::kCtrlHome, "Ctrl+Home", kQuickPrefix, kUp},
    {scan::kCtrlPgUp, "Ctrl+PgUp", kQuickPrefix, kPgUp},
};

void Hold(KeyReader& r, std::uint8_t code) {
  r.PendingKeys = std::string_view(reinterpret_cast<const char*>(&code), 1);
}

// The code an extended key arrives as, by its scan code; a second code is
// held back.
std::uint8_t Translate(KeyReader& r, std::uint8_t scan) {
  for (const Mapping& m : kKeyTable) {
    if (m.scan != scan) continue;
    if (m.second != 0) Hold(r, m.second);
    return m.first;
  }
  Hold(r, scan);
  return kExtended;
}

// The keyboard's PC form translated: a character is itself, an extended key's
// 0 is followed by its scan code at once.
std::uint8_t NextCode(Ui& ui) {
  KeyReader& r = ui.reader;
  if (!r.PendingKeys.empty()) {
    const auto k = static_cast<std::uint8_t>(r.PendingKeys[0]);
    r.PendingKeys.erase(0);
    return k;
  }
  const std::uint8_t k = ui.keys.ReadTypedKey();
  if (k != kExtended || !ui.keys.ScanCodeOwed()) return k;
  return Translate(r, ui.keys.ReadKey());
}

}  // namespace

namespace {

// The hint line's text, without the blanks after it.
std::string HintLineText(const Ui& ui) {
  std::string text;
  for (int col = 1; col <= platform::kScreenCols; ++col)
    text.push_back(static_cast<char>(ui.screen.at(col, platform::kScreenRows).ch));
  const std::size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

// How many characters of a paste were replaced, standing on the hint line
// until the next key; the line's own text then comes back.
void TellReplaced(Ui& ui, int n) {
  std::string own = HintLineText(ui);
  ShowStandingHint(ui, std::to_string(n) + std::string(" Zeichen durch ¿ ersetzt: nicht im Zeichensatz"_cp));
  ui.standing_hint.next = std::move(own);
}

}  // namespace

// A notice that stood on the hint line until this key gives way to the hint
// given meanwhile.
static void AfterFirstKey(Ui& ui) {
  StandingHint& h = ui.standing_hint;
  if (!h.standing) return;
  const std::optional<std::string> next = std::move(h.next);
  h = StandingHint{};
  if (next) ShowStatusLine(ui, *next);
}

void ShowStandingHint(Ui& ui, std::string_view text) {
  ShowStatusLine(ui, text);
  ui.standing_hint = StandingHint{true, std::nullopt};
}

void ShowHint(Ui& ui, std::string_view text) {
  if (ui.standing_hint.standing)
    ui.standing_hint.next = std::string(text);
  else
    ShowStatusLine(ui, text);
}

void EndStandingHint(Ui& ui) { ui.standing_hint = StandingHint{}; }

std::uint8_t ReadKeyCode(Ui& ui) {
  const std::uint8_t k = NextCode(ui);
  ui.reader.LastKey = k;
  AfterFirstKey(ui);
  return k;
}

KeyInput ReadKeyOrPaste(Ui& ui) {
  KeyInput in;
  if (CodesPending(ui)) {
    in.code = ReadKeyCode(ui);
    return in;
  }
  const platform::KeyEvent e = ui.keys.ReadKeyEvent();
  AfterFirstKey(ui);
  if (!e.pasted) {
    in.code = e.extended() ? Translate(ui.reader, e.code) : e.code;
    ui.reader.LastKey = in.code;
    return in;
  }
  // The whole paste has come with its first character (its end mark ends it).
  for (platform::KeyEvent p = e;; p = ui.keys.ReadKeyEvent()) {
    in.paste.push_back(static_cast<char>(p.code));
    in.replaced += p.replaced ? 1 : 0;
    if (!ui.keys.PastedKeyWaiting()) break;
  }
  if (in.replaced > 0) TellReplaced(ui, in.replaced);
  return in;
}

bool IsPrintable(std::uint8_t c) { return c >= kSpace && c != 0x7F; }

std::uint8_t ReadWholeKey(Ui& ui) {
  const std::uint8_t k = ReadKeyCode(ui);
  ui.reader.PendingKeys.clear();
  return k;
}

std::uint8_t TakeScanCode(Ui& ui) {
  auto& pending = ui.reader.PendingKeys;
  if (pending.empty()) return 0;
  const auto scan = static_cast<std::uint8_t>(pending[0]);
  pending.erase(0);
  return scan;
}

bool CodesPending(const Ui& ui) { return !ui.reader.PendingKeys.empty(); }

bool KeyWaiting(Ui& ui) { return CodesPending(ui) || ui.keys.KeyPressed(); }

bool TypedKeyWaiting(Ui& ui) {
  for (;;) {
    if (CodesPending(ui)) return true;
    if (!ui.keys.KeyPressed()) return false;
    if (!ui.keys.PastedKeyWaiting()) return true;
    ui.keys.ReadKeyEvent();
  }
}

bool TakeCodeIfNext(Ui& ui, std::uint8_t code) {
  KeyReader& reader = ui.reader;
  if (!reader.PendingKeys.empty()) {
    if (static_cast<std::uint8_t>(reader.PendingKeys[0]) != code) return false;
    ReadKeyCode(ui);
    return true;
  }
  if (!ui.keys.KeyPressed() || ui.keys.PastedKeyWaiting()) return false;
  const std::uint8_t last = reader.LastKey;
  const std::uint8_t k = ReadKeyCode(ui);
  if (k == code) return true;
  // Back ahead of what the read held back (a scan code, a second half).
  reader.PendingKeys.insert(0, std::string_view(reinterpret_cast<const char*>(&k), 1));
  reader.LastKey = last;
  return false;
}

}  // namespace ui
