#include "shell/compile_window.h"

#include "platform/cp437.h"
#include "shell/filecmds.h"

namespace shell {

using namespace platform::literals;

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

// The pauses that show the message and the code.
void CompileWindow::DelayMs(std::uint16_t ms) { ui_.clock.PauseMs(ms); }

void CompileWindow::PauseIfKey() { shell::PauseIfKey(ui_.keys); }

void CompileWindow::WaitForKey() {
  ui_.console.Write("\aBitte eine Taste drücken."_cp);
  // The key is taken whole: what the reader keeps of it would act on the menu.
  ui::ReadWholeKey(ui_);
}

void CompileWindow::EditAfterError(std::string_view title, std::uint32_t line) {
  if (edit_after_error_) edit_after_error_(title, line);
}

void PauseIfKey(platform::Keyboard& keys) {
  if (!keys.TypedKeyPressed()) return;
  if (keys.ReadKeyEvent().extended()) return;
  keys.ReadTypedKeyEvent();
}

compiler::CompileOptions CompileOptionsOf(const Settings& settings) {
  compiler::CompileOptions o;
  o.StartPage = settings.StartPage;
  o.StartAddress = settings.StartAddress;
  o.TableFileName = settings.TableFileName;
  o.DefaultExtension = settings.DefaultExtension;
  return o;
}

compiler::CompileSource CompileSourceOf(const FileCommands& files) {
  compiler::CompileSource s;
  s.SourceName = files.state.SourceName;
  s.SourceIsLoaded = files.state.SourceIsLoaded;
  s.QuietCompile = files.state.QuietCompile;
  s.WorkingFileCurrent = files.working_file_current;
  return s;
}

}  // namespace shell
