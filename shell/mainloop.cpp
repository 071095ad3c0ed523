#include "shell/mainloop.h"

#include <array>
#include <string_view>

#include "shell/app.h"
#include "ui/ui.h"

namespace shell {

namespace {

constexpr std::array<std::string_view, 6> kBarItems = {"File",    "Edit",     "Compile",
                                                       "Run",     "Terminal", "Hexedit"};
constexpr std::array<std::string_view, 5> kFileItems = {"Load     ", "New      ", "Save     ",
                                                        "Help     ", "Quit     "};
constexpr std::array<std::string_view, 2> kCompileItems = {"Compile ", "Save     "};
constexpr std::array<std::string_view, 5> kHexeditItems = {"Edit     ", "Run      ", "Reset    ",
                                                           "Load     ", "Save     "};

std::uint8_t High(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }

void RunPullDown(App& app, std::span<const std::string_view> items, std::uint16_t& selection) {
  ui::RunMenu(app.ui, 1, 1, 13, 1, items, selection, false, app.ui.scheme.menu);
}

// A transfer that the port broke off has not reached the target.
void RunAndTransfer(App& app) {
  if (app.commands->RunTransfer()) app.loop.TransferredSinceCompile = true;
}

}  // namespace

void ExitQuestion(App& app) {
  ui::OpenBox(app.ui, 15, 20, 42, 22);
  app.ui.console.GotoXY(1, 1);
  app.ui.console.Write(" Exit to DOS  y/n ? ");
  const std::uint8_t key = app.ui.keys.ReadKey();
  // An extended key is taken whole: its scan code left behind would reach the
  // File menu as a letter (Up as "H", which opens Help).
  if (key == 0 && app.ui.keys.KeyPressed()) app.ui.keys.ReadKey();
  if (platform::UpperAscii(static_cast<char>(key)) == 'Y') app.loop.QuitRequested = true;
  ui::CloseWindow(app.ui);
}

void FileMenu(App& app) {
  MainLoopState& m = app.loop;
  ui::OpenPlainWindow(app.ui, 1, 3, 13, 9, app.ui.scheme.window);
  do {
    RunPullDown(app, kFileItems, m.FileSelection);
    switch (m.FileSelection) {
      case 1:
        app.commands->LoadSource();
        m.FileSelection = 0x201;
        break;
      case 2:
        app.commands->NewSource();
        m.FileSelection = 0x201;
        break;
      case 3:
        app.commands->SaveSource();
        break;
      case 4:
        app.commands->Help();
        break;
      case 5:
        ExitQuestion(app);
        break;
      default:
        break;
    }
  } while (m.FileSelection != 0 && !m.QuitRequested && High(m.FileSelection) == 0);
  if (High(m.FileSelection) == 0x02) {
    m.BarSelection = 2;
    m.OpenAtOnce = m.FileSelection == 0x201;
  }
  if (m.FileSelection == 0) {
    m.BarSelection = 1;
    m.OpenAtOnce = false;
  }
  ui::CloseWindow(app.ui);
}

void CompileMenu(App& app) {
  MainLoopState& m = app.loop;
  ui::OpenPlainWindow(app.ui, 24, 3, 35, 6, app.ui.scheme.window);
  m.CompileSelection = 1;
  do {
    RunPullDown(app, kCompileItems, m.CompileSelection);
    if (m.CompileSelection == 1)
      app.commands->Compile();
    else if (m.CompileSelection == 2)
      app.commands->SaveCodeAsBin();
  } while (m.CompileSelection != 0 && High(m.CompileSelection) == 0);
  if (High(m.CompileSelection) == 0x02) m.BarSelection = 4;
  if (High(m.CompileSelection) == 0x01) m.BarSelection = 2;
  if (m.CompileSelection == 0) m.BarSelection = 3;
  m.OpenAtOnce = false;
  ui::CloseWindow(app.ui);
}

void HexeditMenu(App& app) {
  MainLoopState& m = app.loop;
  ui::OpenPlainWindow(app.ui, 57, 3, 68, 9, app.ui.scheme.window);
  do {
    RunPullDown(app, kHexeditItems, m.HexeditSelection);
    switch (m.HexeditSelection) {
      case 1:
        app.commands->HexEdit();
        break;
      case 2:
        app.commands->RunTransfer();
        break;
      case 3:
        app.commands->ResetTarget();
        break;
      case 4:
        app.commands->LoadCodeFile();
        break;
      case 5:
        app.commands->SaveCodeFile();
        break;
      default:
        break;
    }
  } while (m.HexeditSelection != 0 && High(m.HexeditSelection) == 0);
  if (High(m.HexeditSelection) == 0x02) m.BarSelection = 6;
  if (High(m.HexeditSelection) == 0x01) m.BarSelection = 5;
  if (m.HexeditSelection == 0) m.BarSelection = 6;
  m.OpenAtOnce = false;
  ui::CloseWindow(app.ui);
}

void MainLoopPass(App& app) {
  MainLoopState& m = app.loop;
  ShellState& s = app.state;
  ui::RunMenu(app.ui, 1, 1, 11, 7, kBarItems, m.BarSelection, m.OpenAtOnce, app.ui.scheme.menu);
  m.OpenAtOnce = false;
  if (High(m.BarSelection) == 0x02) m.BarSelection &= 0xFF;
  switch (m.BarSelection) {
    case 1:
      FileMenu(app);
      break;
    case 2:
      app.commands->EditSource();
      s.NeedsCompile = true;
      break;
    case 3:
      s.QuietCompile = false;
      CompileMenu(app);
      m.TransferredSinceCompile = false;
      break;
    case 4:
      s.QuietCompile = true;
      if (s.NeedsCompile) app.commands->Compile();
      if (app.ErrorCode() == 0) RunAndTransfer(app);
      break;
    case 5:
      s.QuietCompile = true;
      if (!m.TransferredSinceCompile && !s.NeedsCompile) app.commands->RunTransfer();
      if (s.NeedsCompile) {
        app.commands->Compile();
        if (app.ErrorCode() == 0) RunAndTransfer(app);
      }
      if (app.ErrorCode() == 0) app.commands->Terminal();
      break;
    case 6:
      s.NeedsCompile = false;
      HexeditMenu(app);
      break;
    default:
      break;
  }
  ui::SetCursorShape(app.ui, 6, 7);
}

void RunMainLoop(App& app) {
  const auto ending = [&app] { return app.end_requested && app.end_requested(); };
  while (!app.loop.QuitRequested && !ending()) MainLoopPass(app);
}

}  // namespace shell
