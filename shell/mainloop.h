// The menu bar across the top of the screen, its three pull-downs and the
// marks that decide whether Run and Terminal compile and transfer first.
#pragma once

#include <cstdint>

#include "ui/ui.h"

namespace shell {

struct App;

struct MainLoopState {
  // Each menu's selection, kept between openings.
  ui::MenuSelection BarSelection;
  ui::MenuSelection FileSelection;
  ui::MenuSelection CompileSelection;
  ui::MenuSelection HexeditSelection;
  bool OpenAtOnce = false;  // next bar pass is draw-only and runs its item
  bool QuitRequested = false;
  bool TransferredSinceCompile = false;
};

// What the menu items do. The main loop only chooses and keeps the marks;
// StandardCommands (app.h) runs the real subsystems, a test may record instead.
class Commands {
 public:
  virtual ~Commands() = default;
  virtual void LoadSource() = 0;
  virtual void NewSource() = 0;  // drops the present text first
  virtual void SaveSource() = 0;
  virtual void Help() = 0;
  virtual void EditSource() = 0;
  virtual void Compile() = 0;
  virtual void SaveCodeAsBin() = 0;
  virtual bool RunTransfer() = 0;  // false when the port failed
  virtual void ResetTarget() = 0;
  virtual void Terminal() = 0;
  virtual void HexEdit() = 0;
  virtual void LoadCodeFile() = 0;
  virtual void SaveCodeFile() = 0;
};

// The bar drawn as it stands while it waits for a key, before work that waits
// for none (the start-up where the bar comes first).
void ShowBar(App& app);
// One pass: the bar, then the chosen item to its end.
void MainLoopPass(App& app);
// Passes until the exit question is answered with Y.
void RunMainLoop(App& app);

void FileMenu(App& app);
void CompileMenu(App& app);
void HexeditMenu(App& app);
void ExitQuestion(App& app);

}  // namespace shell
