// One run of rova: every module's state in one place, built over the keyboard
// and the clock it is given, so that a test can build a fresh environment.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codeedit/codeedit.h"
#include "compiler/compiler.h"
#include "editor/editor.h"
#include "editor/linestore.h"
#include "link/link.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "shell/filecmds.h"
#include "shell/mainloop.h"
#include "shell/mouse.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "ui/ui.h"

namespace shell {

struct App {
  App(platform::KeySource& keys, platform::Clock& clock);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  platform::Screen screen;
  platform::Console console{screen};
  ui::Ui ui;

  Settings settings;
  ShellState state;
  MainLoopState loop;
  compiler::Compiler compiler;

  platform::Heap heap;
  editor::EditorText text{heap};
  editor::EditorSession editor_session;
  FileCommands files{ui, settings, state, text, editor_session};

  codeedit::CodeFiles code_files;

  boardlink::SerialPort port;
  // Kept when ROVA_LOG names a file; the port writes to it.
  std::unique_ptr<boardlink::SessionLog> session_log;

  // The mouse, where the terminal reports one (set before the start-up), and
  // the emulation's sums and steps.
  platform::MouseDriver* mouse_driver = nullptr;
  MouseState mouse;

  // Told by the terminal (or a test).
  bool monochrome_display = false;

  // The menu items' actions; the standard ones unless a test puts its own.
  Commands* commands = nullptr;

  std::int16_t ErrorCode() const { return compiler.ErrorCode; }

 private:
  std::unique_ptr<Commands> standard_;
};

// The commands of the menus over the subsystems of the app.
std::unique_ptr<Commands> MakeStandardCommands(App& app);

// The editor after a failed compile: the message as its title, the cursor on
// the failing line.
void EditAfterError(App& app, std::string_view title, std::uint32_t line);

// The serial port in its start-up state.
void InitLink(App& app);

// One compile from the Compile menu or for Run and Terminal.
void CompileInWindow(App& app);

}  // namespace shell
