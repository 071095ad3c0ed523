// The compile as the screen program shows it: its listing in a titled window
// over the screen, its pauses on the program's clock, its key check on the
// keyboard.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "compiler/compiler.h"
#include "platform/keys.h"
#include "shell/filecmds.h"
#include "shell/settings.h"
#include "ui/ui.h"

namespace shell {

// Text at the cursor of the current window.
class WindowText : public compiler::TextOut {
 public:
  explicit WindowText(ui::Ui& ui) : ui_(ui) {}
  void Write(std::string_view cp437) override;
  void LineEnd() override;

 private:
  ui::Ui& ui_;
};

class CompileWindow : public compiler::CompileHost {
 public:
  using EditAfterErrorFn = std::function<void(std::string_view title, std::uint32_t line)>;
  CompileWindow(ui::Ui& ui, EditAfterErrorFn edit_after_error)
      : ui_(ui), edit_after_error_(std::move(edit_after_error)) {}

  void Write(std::string_view cp437) override;
  void LineEnd() override;
  void GotoColumn(int col) override;
  void Clear() override;
  void ShowStatus(std::string_view cp437) override;
  void OpenWindow(std::string_view title) override;
  void CloseWindow() override;
  void DelayMs(std::uint16_t ms) override;
  void PauseIfKey() override;
  void WaitForKey() override;
  void EditAfterError(std::string_view title, std::uint32_t line) override;

 private:
  ui::Ui& ui_;
  EditAfterErrorFn edit_after_error_;
};

// The listing's pause: a waiting key stops it until the next key. An extended
// key is read whole and does not stop it.
void PauseIfKey(platform::Keyboard& keys);

// The compile's inputs from the settings and from the state of the source.
compiler::CompileOptions CompileOptionsOf(const Settings& settings);
compiler::CompileSource CompileSourceOf(const FileCommands& files);

}  // namespace shell
