#include "shell/mainloop.h"

#include <array>
#include <string_view>

#include "shell/app.h"
#include "ui/ui.h"

namespace shell {

namespace {

// Selection words: the item in the low byte, the menu's way out in the high byte.
constexpr std::uint8_t kLeftExit = 0x01, kRightExit = 0x02;
constexpr std::uint16_t kEscaped = 0;  // Esc: the whole word is 0
constexpr std::uint8_t High(std::uint16_t word) { return static_cast<std::uint8_t>(word >> 8); }
constexpr std::uint8_t Low(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }

// The bar's items by number.
enum BarItem : std::uint8_t { kFile = 1, kEdit, kCompile, kRun, kTerminal, kHexedit };
// File > Load, the first item.
constexpr std::uint8_t kLoadItem = 1;
// Load and New leave the File menu as Right on Load does: on to Edit, which
// then opens at once.
constexpr std::uint16_t kOnToEditor = (kRightExit << 8) | kLoadItem;

struct MenuItem {
  std::string_view text;
  const char* description;
  void (*action)(App&);
};

template <std::size_t N>
constexpr std::array<std::string_view, N> Texts(const MenuItem (&items)[N]) {
  std::array<std::string_view, N> texts{};
  for (std::size_t i = 0; i < N; ++i) texts[i] = items[i].text;
  return texts;
}

// Runs the item the selection word names, if it names one.
template <std::size_t N>
void Dispatch(App& app, const MenuItem (&items)[N], std::uint16_t selection) {
  if (selection >= 1 && selection <= N) items[selection - 1].action(app);
}

// A transfer that the port broke off has not reached the target.
void RunAndTransfer(App& app) {
  if (app.commands->RunTransfer()) app.loop.TransferredSinceCompile = true;
}

constexpr MenuItem kFileMenu[] = {
    {"Load     ", "pick a source, then edit it",
     [](App& app) {
       app.commands->LoadSource();
       app.loop.FileSelection = kOnToEditor;
     }},
    {"New      ", "a new source, then edit it",
     [](App& app) {
       app.commands->NewSource();
       app.loop.FileSelection = kOnToEditor;
     }},
    {"Save     ", "save the source under a name", [](App& app) { app.commands->SaveSource(); }},
    {"Help     ", "the help file's first topic", [](App& app) { app.commands->Help(); }},
    {"Quit     ", "the exit question", ExitQuestion},
};

constexpr MenuItem kCompileMenu[] = {
    {"Compile ", "compile with the listing", [](App& app) { app.commands->Compile(); }},
    {"Save     ", "save the code as the source's .BIN",
     [](App& app) { app.commands->SaveCodeAsBin(); }},
};

constexpr MenuItem kHexeditMenu[] = {
    {"Edit     ", "the hex editor", [](App& app) { app.commands->HexEdit(); }},
    {"Run      ", "transfer the code as it is", [](App& app) { app.commands->RunTransfer(); }},
    {"Reset    ", "reset the target", [](App& app) { app.commands->ResetTarget(); }},
    {"Load     ", "load a code file", [](App& app) { app.commands->LoadCodeFile(); }},
    {"Save     ", "save a code file", [](App& app) { app.commands->SaveCodeFile(); }},
};

constexpr MenuItem kBar[] = {
    {"File", "the File menu", FileMenu},
    {"Edit", "edit the source; it then needs a compile",
     [](App& app) {
       app.commands->EditSource();
       app.state.NeedsCompile = true;
     }},
    {"Compile", "the Compile menu, with the listing",
     [](App& app) {
       app.state.QuietCompile = false;
       CompileMenu(app);
       app.loop.TransferredSinceCompile = false;
     }},
    {"Run", "compile if edited, then transfer",
     [](App& app) {
       app.state.QuietCompile = true;
       if (app.state.NeedsCompile) app.commands->Compile();
       if (app.ErrorCode() == 0) RunAndTransfer(app);
     }},
    {"Terminal", "transfer unless done, then the terminal",
     [](App& app) {
       ShellState& s = app.state;
       s.QuietCompile = true;
       if (!app.loop.TransferredSinceCompile && !s.NeedsCompile) app.commands->RunTransfer();
       if (s.NeedsCompile) {
         app.commands->Compile();
         if (app.ErrorCode() == 0) RunAndTransfer(app);
       }
       if (app.ErrorCode() == 0) app.commands->Terminal();
     }},
    {"Hexedit", "the Hexedit menu; the code stands as it is",
     [](App& app) {
       app.state.NeedsCompile = false;
       HexeditMenu(app);
     }},
};

constexpr auto kBarItems = Texts(kBar);
constexpr auto kFileItems = Texts(kFileMenu);
constexpr auto kCompileItems = Texts(kCompileMenu);
constexpr auto kHexeditItems = Texts(kHexeditMenu);

// Where the bar's highlight goes when a pull-down is left sideways or with Esc.
struct Exits {
  BarItem left, right, escaped;
};
constexpr Exits kCompileExits = {kEdit, kRun, kCompile};
constexpr Exits kHexeditExits = {kTerminal, kHexedit, kHexedit};

void RunPullDown(App& app, std::span<const std::string_view> items, std::uint16_t& selection) {
  ui::RunMenu(app.ui, 1, 1, 13, 1, items, selection, false, app.ui.scheme.menu);
}

// A pull-down that runs items until it is left with Esc or sideways.
template <std::size_t N>
void RunItems(App& app, const MenuItem (&items)[N], std::span<const std::string_view> texts,
              std::uint16_t& selection, const Exits& exits) {
  do {
    RunPullDown(app, texts, selection);
    Dispatch(app, items, selection);
  } while (selection != kEscaped && High(selection) == 0);
  if (High(selection) == kRightExit) app.loop.BarSelection = exits.right;
  if (High(selection) == kLeftExit) app.loop.BarSelection = exits.left;
  if (selection == kEscaped) app.loop.BarSelection = exits.escaped;
  app.loop.OpenAtOnce = false;
}

}  // namespace

void ExitQuestion(App& app) {
  ui::OpenBox(app.ui, 15, 20, 42, 22);
  app.ui.console.GotoXY(1, 1);
  app.ui.console.Write(" Exit to DOS  y/n ? ");
  // An extended key is taken whole: its scan code left behind would reach the
  // File menu as a letter (Up as "H", which opens Help).
  const platform::KeyEvent key = platform::ReadTypedKey(app.ui.keys);
  if (platform::UpperAscii(static_cast<char>(key.first_byte())) == 'Y') app.loop.QuitRequested = true;
  ui::CloseWindow(app.ui);
}

void FileMenu(App& app) {
  MainLoopState& m = app.loop;
  ui::OpenPlainWindow(app.ui, 1, 3, 13, 9, app.ui.scheme.window);
  do {
    RunPullDown(app, kFileItems, m.FileSelection);
    Dispatch(app, kFileMenu, m.FileSelection);
  } while (m.FileSelection != kEscaped && !m.QuitRequested && High(m.FileSelection) == 0);
  if (High(m.FileSelection) == kRightExit) {
    m.BarSelection = kEdit;
    m.OpenAtOnce = m.FileSelection == kOnToEditor;
  }
  if (m.FileSelection == kEscaped) {
    m.BarSelection = kFile;
    m.OpenAtOnce = false;
  }
  ui::CloseWindow(app.ui);
}

void CompileMenu(App& app) {
  ui::OpenPlainWindow(app.ui, 24, 3, 35, 6, app.ui.scheme.window);
  app.loop.CompileSelection = 1;
  RunItems(app, kCompileMenu, kCompileItems, app.loop.CompileSelection, kCompileExits);
  ui::CloseWindow(app.ui);
}

void HexeditMenu(App& app) {
  ui::OpenPlainWindow(app.ui, 57, 3, 68, 9, app.ui.scheme.window);
  RunItems(app, kHexeditMenu, kHexeditItems, app.loop.HexeditSelection, kHexeditExits);
  ui::CloseWindow(app.ui);
}

void MainLoopPass(App& app) {
  MainLoopState& m = app.loop;
  ui::RunMenu(app.ui, 1, 1, 11, 7, kBarItems, m.BarSelection, m.OpenAtOnce, app.ui.scheme.menu);
  m.OpenAtOnce = false;
  // Down on the bar runs the highlighted item as Enter does; Up and the help
  // request name no item.
  if (High(m.BarSelection) == kRightExit) m.BarSelection = Low(m.BarSelection);
  Dispatch(app, kBar, m.BarSelection);
  ui::SetCursorShape(app.ui, 6, 7);
}

void RunMainLoop(App& app) {
  // Told to end (the terminal has gone): no exit question.
  while (!app.loop.QuitRequested && !app.ui.keys.EndRequested()) MainLoopPass(app);
}

}  // namespace shell
