#include "shell/compile_window.h"

#include "shell/filecmds.h"

namespace shell {

void WindowText::Write(std::string_view cp437) { ui_.console.Write(cp437); }

void WindowText::LineEnd() { ui_.console.WriteLn(); }

void CompileWindow::Write(std::string_view cp437) { ui_.console.Write(cp437); }

void CompileWindow::LineEnd() { ui_.console.WriteLn(); }

void CompileWindow::GotoColumn(int col) { ui_.console.GotoXY(col, ui_.console.WhereY()); }

void CompileWindow::Clear() { ui_.console.ClrScr(); }

void CompileWindow::ShowStatus(std::string_view cp437) { ui::ShowStatusLine(ui_, cp437); }

void CompileWindow::OpenWindow(std::string_view title) {
  ui::OpenTitledWindow(ui_, 1, 4, 80, 24, FileTitle(title).view());
}

void CompileWindow::CloseWindow() { ui::CloseWindow(ui_); }

void CompileWindow::DelayMs(std::uint16_t ms) { ui_.clock.DelayMs(ms); }

void CompileWindow::PauseIfKey() { compiler::PauseIfKey(ui_.keys); }

void CompileWindow::EditAfterError(std::string_view title, std::uint32_t line) {
  if (edit_after_error_) edit_after_error_(title, line);
}

}  // namespace shell
