#include "platform/keys.h"
#include "ui/ui.h"

namespace ui {

namespace {

struct Mapping {
  std::uint8_t scan;
  std::uint8_t first;
  std::uint8_t second;  // 0: a single code
};

constexpr Mapping kKeyTable[] = {
    {platform::scan::kHome, 17, 19},     {platform::scan::kUp, 5, 0},
    {platform::scan::kPgUp, 18, 0},      {platform::scan::kLeft, 19, 0},
    {platform::scan::kRight, 4, 0},      {platform::scan::kEnd, 17, 4},
    {platform::scan::kDown, 24, 0},      {platform::scan::kPgDn, 3, 0},
    {platform::scan::kIns, 22, 0},       {platform::scan::kDel, 7, 0},
    {platform::scan::kCtrlLeft, 1, 0},   {platform::scan::kCtrlRight, 6, 0},
    {platform::scan::kCtrlEnd, 17, 24},  {platform::scan::kCtrlPgDn, 17, 3},
    {platform::scan::kCtrlHome, 17, 5},  {platform::scan::kCtrlPgUp, 17, 18},
};

std::uint8_t NextCode(Ui& ui) {
  KeyReader& r = ui.reader;
  if (!r.PendingKeys.empty()) {
    const auto k = static_cast<std::uint8_t>(r.PendingKeys[0]);
    r.PendingKeys.erase(0);
    return k;
  }
  const std::uint8_t k = ui.keys.ReadKey();
  if (k != 0 || !ui.keys.KeyPressed()) return k;
  const std::uint8_t s = ui.keys.ReadKey();
  for (const Mapping& m : kKeyTable) {
    if (m.scan != s) continue;
    if (m.second != 0) r.PendingKeys = std::string_view(reinterpret_cast<const char*>(&m.second), 1);
    return m.first;
  }
  r.PendingKeys = std::string_view(reinterpret_cast<const char*>(&s), 1);
  return 0;
}

}  // namespace

std::uint8_t ReadKeyCode(Ui& ui) {
  const std::uint8_t k = NextCode(ui);
  ui.reader.LastKey = k;
  return k;
}

}  // namespace ui
