#include "shell/startup.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "compiler/text_out.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/screen.h"
#include "shell/app.h"
#include "ui/help.h"

namespace shell {

using namespace platform::literals;

namespace {

constexpr std::array<std::uint16_t, 4> kComBases = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

void Notice(StartupFindings& found, std::string_view text) {
  if (!found.notice.empty()) found.notice += "  ";
  found.notice += text;
}

// The help file from elsewhere is named on the hint row. Behind a port
// problem the row seldom holds a whole install path; the path then keeps its
// end, which still names the file.
void HelpNotice(StartupFindings& found, const std::string& path) {
  const std::string label = "Hilfedatei: ";
  const std::size_t used = found.notice.empty() ? 0 : found.notice.size() + 2;
  constexpr std::size_t kRow = platform::kScreenCols;
  const std::size_t room = kRow > used + label.size() ? kRow - used - label.size() : 0;
  constexpr std::size_t kLeast = 16;  // "..." and what tells a file by its name
  if (path.size() <= room || room < kLeast)
    Notice(found, label + path);
  else
    Notice(found, label + "..." + path.substr(path.size() - (room - 3)));
}

void Problem(StartupFindings& found, std::initializer_list<std::string_view> lines) {
  if (!found.problems.empty()) found.problems.emplace_back();
  for (std::string_view l : lines) found.problems.emplace_back(l);
}

// The problems of the start-up in a box over the screen, until a key.
void ShowStartupProblems(ui::Ui& ui, const std::vector<std::string>& problems) {
  constexpr int kLeft = 6, kRight = 75;
  constexpr std::size_t kRoom = kRight - kLeft - 1;
  const int rows = static_cast<int>(problems.size()) + 4;
  const int top = std::max(4, (25 - rows) / 2 + 1);
  if (!ui::OpenBox(ui, kLeft, top, kRight, std::min(25, top + rows + 1))) return;
  platform::Console& con = ui.console;
  int row = 1;
  const auto line = [&](std::string_view text) {
    con.GotoXY(2, row++);
    // A long device name keeps its end, which tells most.
    con.Write(text.size() < kRoom - 1 ? text : text.substr(text.size() - (kRoom - 2)));
  };
  line("Beim Start:");
  ++row;
  for (const std::string& l : problems) line(l);
  ++row;
  line("Weiter mit einer Taste"_cp);
  ui::ReadWholeKey(ui);
  ui::CloseWindow(ui);
}

// The installed help file serves where the current directory has none; it
// is only read, so read-only is as it should be. A path that has no code page
// 437 form cannot be named inside.
bool BindInstalledHelp(ui::Ui& ui, std::span<const std::string> installed) {
  for (const std::string& path : installed) {
    const std::string name = platform::Utf8ToCp437(path);
    if (name.size() > platform::String255::kCapacity || platform::Cp437ToUtf8(name) != path)
      continue;
    if (ui::BindHelpFile(ui, name)) return true;
  }
  return false;
}

void LoadStartupSource(App& app, std::span<const std::string> params, bool found) {
  app.state.SourceName = StartupSourceName(params, app.settings);
  editor::FreeLines(app.text);
  if (found) {
    LoadSourceFile(app.files, app.state.SourceName);
    app.state.SourceIsLoaded = true;
  } else {
    JournalNewText(app.files);
  }
  app.state.position = EditorPosition{1, 1, 1};
}

// A port that cannot be used stops nothing until Run, Terminal or Reset need
// it, and they then say why with what to do: here its message stands on the
// hint line alone.
void OpenStartupPorts(App& app, StartupFindings& found) {
  for (const int n : found.ports)
    if (!boardlink::AttachPort(app.port, n)) Notice(found, boardlink::PortFaultText(app.port));
  found.ports.clear();
}

// The help file of the current directory, else an installed one, which the
// hint line then names.
void BindStartupHelp(App& app, StartupFindings& found, const StartOptions& options) {
  ui::Ui& ui = app.ui;
  if (FileExists(app.settings.HelpFileName))
    ui::BindHelpFile(ui, app.settings.HelpFileName);
  else if (!BindInstalledHelp(ui, options.installed_help))
    ui.help_file.clear();
  else
    HelpNotice(found, ui.help_file.str());
}

// The macro table; what is wrong with it goes on the hint line and, where
// the editor opens at once, into the box.
void LoadStartupTable(App& app, StartupFindings& found) {
  // The loader's own line would land in the bar where the table is read
  // after it is drawn; the notice and the box say it here.
  struct Unshown : compiler::TextOut {
    void Write(std::string_view) override {}
    void LineEnd() override {}
  } out;
  const auto loaded =
      compiler::LoadMacroTable(app.compiler.table, app.settings.TableFileName, out);
  const std::string table = app.settings.TableFileName.str();
  if (loaded.status == compiler::TableLoadResult::kNotFound) {
    Notice(found, "Tabelle nicht gefunden");
    Problem(found, {"Tabelle nicht gefunden: " + table,
                    "Ohne sie ist jeder Befehl unbekannt. " + table + " in das Verzeichnis",
                    "legen, in dem rova gestartet wird, und rova neu starten."_cp});
  } else if (loaded.status == compiler::TableLoadResult::kReadError || loaded.overflow) {
    Notice(found, "Tabelle unvollständig gelesen"_cp);
    Problem(found, {std::string("Tabelle unvollständig gelesen: "_cp) + table,
                    "Befehle können fehlen. Die Datei prüfen und rova neu starten."_cp});
  }
}

// The chosen port set up, then the macro table.
void SetUpLinkAndTable(App& app, StartupFindings& found) {
  InitLink(app);
  LoadStartupTable(app, found);
}

// The mouse-to-key emulation runs on the tick where the terminal reports the
// mouse; the editor asks for its finer steps through the file commands.
void InstallMouseHook(App& app) {
  platform::MouseDriver* driver = app.mouse_driver;
  app.mouse = MouseState{};
  if (driver == nullptr || !driver->MousePresent()) return;
  app.mouse_keys.Attach(driver);
  app.files.set_mouse_steps = [&app](int across, int down) {
    SetMouseSteps(app.mouse, across, down);
  };
}

void RemoveMouseHook(App& app) {
  app.mouse_keys.Attach(nullptr);
  app.files.set_mouse_steps = nullptr;
}

}  // namespace

std::uint16_t ComBaseOf(int com_number) {
  return kComBases[static_cast<std::size_t>(com_number - 1)];
}

void ParseCommandLine(std::span<const std::string> params, Settings& settings,
                      platform::Console& console, const PortProbe& port_present) {
  for (const std::string& p : params) {
    if (p.size() == 1 && p[0] >= '1' && p[0] <= '4') {
      const int n = p[0] - '0';
      settings.ComBase = ComBaseOf(n);
      if (port_present && !port_present(n)) {
        console.Write("Schnittstelle COM");
        console.Write(p);
        console.Write(" nicht vorhanden.");
      }
    }
    if (p == "s" || p == "S") settings.ScreenAttribute = 0x1F;
    if (p.size() == 2 && (p[0] == 'P' || p[0] == 'p') && p[1] >= '0' && p[1] <= '7')
      settings.StartPage = static_cast<std::int16_t>(p[1] - '0');
  }
}

platform::String255 StartupSourceName(std::span<const std::string> params,
                                      const Settings& settings) {
  platform::String255 name = NewFileName(settings);
  if (params.size() >= 2) name = params.back();
  CompleteFileName(name, settings);
  return name;
}

void ShowBanner(platform::Console& console) {
  console.GotoXY(25, 6);
  console.Write("     Der Makrocompiler ROVA");
  console.GotoXY(25, 8);
  console.Write("          Version 1.1");
  console.GotoXY(25, 10);
  console.Write("           März 1997"_cp);
  console.WriteLn();
  console.WriteLn();
}

StartupFindings StartUp(App& app, std::span<const std::string> params,
                        const StartOptions& options) {
  ui::Ui& ui = app.ui;
  platform::Console& con = ui.console;
  Settings& settings = app.settings;
  StartupFindings found;

  settings = Settings{};
  ui::EndStandingHint(ui);
  con.SetAttr(0x1F);
  ParseCommandLine(params, settings, con, [&found](int n) {
    found.ports.push_back(n);
    return true;
  });
  // Without a source the bar is the first screen, and it is shown before the
  // line is opened (a network line waits for its server's answer) and the
  // help file and the table are read: that is left to OpenStartupLink.
  // Otherwise, and where no help file is here (the installed one's notice is
  // fitted behind a port's), the ports and the help file come before the
  // banner, the line and the table after the source.
  const bool source_found = FileExists(StartupSourceName(params, settings));
  found.link_after_bar = !source_found && FileExists(settings.HelpFileName);
  if (!found.link_after_bar) {
    OpenStartupPorts(app, found);
    BindStartupHelp(app, found, options);
  }
  ui::SetCursorShape(ui, 6, 7);
  con.SetAttr(settings.ScreenAttribute);
  ui.screen_attribute = settings.ScreenAttribute;
  InstallMouseHook(app);

  con.ClrScr();
  ShowBanner(con);
  if (options.banner_pause) ui.clock.PauseMs(2000);

  ui.scheme = app.monochrome_display ? ui::MonochromeVariant() : ui::ColourVariant();
  // The terminal runs raw: Ctrl+C and Ctrl+Break arrive as keys and end nothing.

  app.state.SourceIsLoaded = false;
  // The text's budget, from the memory the host gives this process.
  app.heap.budget = platform::TextBudget(platform::HostMemory());
  LoadStartupSource(app, params, source_found);
  if (!source_found && platform::IsSpecialFile(app.state.SourceName.view()))
    Notice(found, kSourceNotRead);
  app.code_files = codeedit::CodeFiles{};
  if (!found.link_after_bar) SetUpLinkAndTable(app, found);

  app.compiler.ErrorCode = 0;
  compiler::CodeImage& code = app.compiler.code;
  code.CodeCounter = 2;
  code.HighestAddress = 0;
  code.CodeBytes.fill(0);
  code.SizeLimit = 512;

  MainLoopState& m = app.loop;
  m.BarSelection = m.FileSelection = m.CompileSelection = m.HexeditSelection = {1};

  con.SetAttr(settings.ScreenAttribute);
  con.ClrScr();
  ui::SetCursorShape(ui, 6, 7);

  m.QuitRequested = false;
  m.OpenAtOnce = false;
  if (app.state.SourceIsLoaded) {
    m.OpenAtOnce = true;
    m.BarSelection = {2};
  }
  app.state.NeedsCompile = false;
  app.state.CodeIsCompiled = false;

  ui::OpenPlainWindow(ui, 1, 1, 80, 3, ui.scheme.window);
  return found;
}

void OpenStartupLink(App& app, StartupFindings& found, const StartOptions& options) {
  // The ports' notices go first on the hint line, as if they had been found
  // first.
  const platform::String80 earlier = found.notice;
  found.notice.clear();
  OpenStartupPorts(app, found);
  if (!earlier.empty()) Notice(found, earlier.view());
  BindStartupHelp(app, found, options);
  SetUpLinkAndTable(app, found);
}

void ShowStartupFindings(App& app, const StartupFindings& found) {
  ui::Ui& ui = app.ui;
  MainLoopState& m = app.loop;
  if (!found.notice.empty()) ui::ShowStatusLine(ui, found.notice);
  // What keeps the work from going right is shown until a key.
  if (m.OpenAtOnce && !found.problems.empty()) ShowStartupProblems(ui, found.problems);
  // A journal of the source left by a run that did not save it; taken, the
  // editor opens on it.
  if (OfferJournal(app.files)) {
    m.OpenAtOnce = true;
    m.BarSelection = {2};
  }
  // What the journal found joins the notice: a file in its place passed
  // over, another rova that has the source open.
  StartupFindings shown;
  shown.notice = found.notice;
  bool told = false;
  for (const std::string& text :
       {app.files.journal.passed_over_notice, TakeJournalNotice(app.files)}) {
    if (text.empty()) continue;
    Notice(shown, text);
    told = true;
  }
  if (told && !m.OpenAtOnce) ui::ShowStatusLine(ui, shown.notice);
  // The notice then keeps the editor's hint line until the first key, which
  // the editor gets.
  if (m.OpenAtOnce && !shown.notice.empty()) ui::ShowStandingHint(ui, shown.notice);
}

void StartUpToMainLoop(App& app, std::span<const std::string> params,
                       const StartOptions& options) {
  StartupFindings found = StartUp(app, params, options);
  if (found.link_after_bar) {
    // A journal's box comes before the bar, and it shows the hint line as it
    // stays: the line is opened first.
    if (!JournalToOffer(app.files)) {
      ShowBar(app);
      app.ui.presenter.ShowNow();
    }
    OpenStartupLink(app, found, options);
  }
  ShowStartupFindings(app, found);
}

void ShutDown(App& app) {
  ui::Ui& ui = app.ui;
  ui::CloseWindow(ui);
  ui::ShowCursor(ui);
  RemoveMouseHook(app);
  ui.console.SetAttr(0x07);
  ui.console.ClrScr();
  ui::CloseAllWindows(ui);
}

int RunRova(App& app, std::span<const std::string> params, const StartOptions& options) {
  StartUpToMainLoop(app, params, options);
  RunMainLoop(app);
  ShutDown(app);
  return 0;
}

}  // namespace shell
