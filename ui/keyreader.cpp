#include <string>
#include <utility>

#include "platform/keys.h"
#include "ui/ui.h"

namespace ui {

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

std::uint8_t NextCode(Ui& ui) {
  KeyReader& r = ui.reader;
  if (!r.PendingKeys.empty()) {
    const auto k = static_cast<std::uint8_t>(r.PendingKeys[0]);
    r.PendingKeys.erase(0);
    return k;
  }
  const std::uint8_t k = ui.keys.ReadKey();
  if (k != kExtended || !ui.keys.KeyPressed()) return k;
  const std::uint8_t s = ui.keys.ReadKey();
  for (const Mapping& m : kKeyTable) {
    if (m.scan != s) continue;
    if (m.second != 0) r.PendingKeys = std::string_view(reinterpret_cast<const char*>(&m.second), 1);
    return m.first;
  }
  r.PendingKeys = std::string_view(reinterpret_cast<const char*>(&s), 1);
  return kExtended;
}

}  // namespace

std::uint8_t ReadKeyCode(Ui& ui) {
  const std::uint8_t k = NextCode(ui);
  ui.reader.LastKey = k;
  if (ui.hint_after_key) {
    const std::string hint = std::move(*ui.hint_after_key);
    ui.hint_after_key.reset();
    ShowStatusLine(ui, hint);
  }
  return k;
}

}  // namespace ui
