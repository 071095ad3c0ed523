#include "ui/ui.h"

namespace ui {

void SetCursorShape(Ui& ui, std::uint8_t start, std::uint8_t end) {
  ui.cursor.start = start;
  ui.cursor.end = end;
  ShowCursor(ui);
}

void HideCursor(Ui& ui) { ui.screen.cursor_visible = false; }

void ShowCursor(Ui& ui) {
  ui.screen.cursor_start = ui.cursor.start;
  ui.screen.cursor_end = ui.cursor.end;
  ui.screen.cursor_visible = true;
}

}  // namespace ui
