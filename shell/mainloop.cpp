#include "shell/mainloop.h"

#include <array>
#include <string_view>

#include "shell/app.h"
#include "platform/cp437.h"
#include "ui/ui.h"

namespace shell {

namespace {

using ui::MenuExit;
using ui::MenuSelection;

// The bar's items by number.
enum BarItem : std::uint8_t { kFile = 1, kEdit, kCompile, kRun, kTerminal, kHexedit };
// File > Load, the first item.
constexpr std::uint8_t kLoadItem = 1;
// Load and New leave the File menu as Right on Load does: on to Edit, which
// then opens at once.
constexpr MenuSelection kOnToEditor = {kLoadItem, MenuExit::kRight};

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

// Runs the chosen item, if one was chosen.
template <std::size_t N>
void Dispatch(App& app, const MenuItem (&items)[N], MenuSelection selection) {
  if (selection.exit == MenuExit::kChosen && selection.item >= 1 && selection.item <= N)
    items[selection.item - 1].action(app);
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

void RunPullDown(App& app, std::span<const std::string_view> items, MenuSelection& selection) {
  ui::RunMenu(app.ui, 1, 1, 13, 1, items, selection, false, app.ui.scheme.menu);
}

// A pull-down that runs items until it is left with Esc or sideways.
template <std::size_t N>
void RunItems(App& app, const MenuItem (&items)[N], std::span<const std::string_view> texts,
              MenuSelection& selection, const Exits& exits) {
  do {
    RunPullDown(app, texts, selection);
    Dispatch(app, items, selection);
  } while (selection.exit == MenuExit::kChosen);
  if (selection.exit == MenuExit::kRight) app.loop.BarSelection = {exits.right};
  if (selection.exit == MenuExit::kLeft) app.loop.BarSelection = {exits.left};
  if (selection.exit == MenuExit::kEscape) app.loop.BarSelection = {exits.escaped};
  app.loop.OpenAtOnce = false;
}

}  // namespace

namespace {

using namespace platform::literals;

// Above the exit question, while the text is not saved: where it will be
// found again. True when the box was opened.
bool UnsavedTextNote(App& app) {
  FileCommands& fc = app.files;
  if (!TextUnsaved(fc)) return false;
  constexpr int kLeft = 15, kRight = 66;
  constexpr std::size_t kRoom = kRight - kLeft - 1 - 2;
  if (!ui::OpenBox(app.ui, kLeft, 15, kRight, 19)) return false;
  platform::Console& con = app.ui.console;
  const auto row = [&](int r, std::string_view text) {
    con.GotoXY(2, r);
    con.Write(text.size() <= kRoom ? text : text.substr(text.size() - kRoom));
  };
  const bool kept = !fc.journal.path.empty() && !fc.journal.write_failed;
  row(1, kept ? "Der Text ist nicht gespeichert."
              : "Text nicht gespeichert und nicht gesichert!");
  row(2, kept ? "Beim nächsten Öffnen wird er wieder angeboten:"_cp
              : "Mit File, Save in die Quelle schreiben:");
  row(3, FileTitle(app.state.SourceName.view()).view());
  return true;
}

}  // namespace

void ExitQuestion(App& app) {
  const bool note = UnsavedTextNote(app);
  ui::OpenBox(app.ui, 15, 20, 42, 22);
  app.ui.console.GotoXY(1, 1);
  app.ui.console.Write(" Exit to DOS  y/n ? ");
  // An extended key is taken whole: its scan code left behind would reach the
  // File menu as a letter (Up as "H", which opens Help).
  const platform::KeyEvent key = platform::ReadTypedKey(app.ui.keys);
  if (platform::UpperAscii(static_cast<char>(key.first_byte())) == 'Y') app.loop.QuitRequested = true;
  ui::CloseWindow(app.ui);
  if (note) ui::CloseWindow(app.ui);
}

void FileMenu(App& app) {
  MainLoopState& m = app.loop;
  ui::OpenPlainWindow(app.ui, 1, 3, 13, 9, app.ui.scheme.window);
  do {
    RunPullDown(app, kFileItems, m.FileSelection);
    Dispatch(app, kFileMenu, m.FileSelection);
  } while (m.FileSelection.exit == MenuExit::kChosen && !m.QuitRequested);
  if (m.FileSelection.exit == MenuExit::kRight) {
    m.BarSelection = {kEdit};
    m.OpenAtOnce = m.FileSelection == kOnToEditor;
  }
  if (m.FileSelection.exit == MenuExit::kEscape) {
    m.BarSelection = {kFile};
    m.OpenAtOnce = false;
  }
  ui::CloseWindow(app.ui);
}

void CompileMenu(App& app) {
  ui::OpenPlainWindow(app.ui, 24, 3, 35, 6, app.ui.scheme.window);
  app.loop.CompileSelection = {1};
  RunItems(app, kCompileMenu, kCompileItems, app.loop.CompileSelection, kCompileExits);
  ui::CloseWindow(app.ui);
}

void HexeditMenu(App& app) {
  ui::OpenPlainWindow(app.ui, 57, 3, 68, 9, app.ui.scheme.window);
  RunItems(app, kHexeditMenu, kHexeditItems, app.loop.HexeditSelection, kHexeditExits);
  ui::CloseWindow(app.ui);
}

// Run and Terminal send the program to the board: the mouse watches for them.
constexpr std::uint32_t kReachTheBoard = (1u << kRun) | (1u << kTerminal);

namespace {

// The mouse is told which bar item is highlighted while the bar waits (0: it
// does not wait).
void WatchBar(App& app, int item) {
  app.mouse.Bar = {item, static_cast<int>(kBarItems.size()), kReachTheBoard};
}

}  // namespace

void ShowBar(App& app) {
  ui::RunMenu(app.ui, 1, 1, 11, 7, kBarItems, app.loop.BarSelection, true, app.ui.scheme.menu);
  // As the bar stands while it waits for its key, whose keys it gets.
  ui::HideCursor(app.ui);
  WatchBar(app, app.loop.BarSelection.item);
}

void MainLoopPass(App& app) {
  MainLoopState& m = app.loop;
  const auto highlighted = [&app](int item) { WatchBar(app, item); };
  ui::RunMenu(app.ui, 1, 1, 11, 7, kBarItems, m.BarSelection, m.OpenAtOnce, app.ui.scheme.menu,
              highlighted);
  m.OpenAtOnce = false;
  // Down on the bar runs the highlighted item as Enter does; Up and the help
  // request name no item.
  if (m.BarSelection.exit == MenuExit::kRight) m.BarSelection.exit = MenuExit::kChosen;
  Dispatch(app, kBar, m.BarSelection);
  ui::SetCursorShape(app.ui, 6, 7);
}

void RunMainLoop(App& app) {
  // Told to end (the terminal has gone): no exit question.
  while (!app.loop.QuitRequested && !app.ui.keys.EndRequested()) MainLoopPass(app);
}

}  // namespace shell
