// rova: the development environment on the terminal it is started in.
//
// ROVA_SKIP_BANNER=1 leaves out the two seconds the start-up banner stands
// (for measurements and scripted runs); ROVA_NO_MOUSE=1 leaves the mouse to
// the terminal (to select text); ROVA_LOG=FILE keeps a session log of the
// serial line in FILE.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/session_log.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/wait.h"
#include "serial/serial_ports.h"
#include "link/link.h"
#include "shell/app.h"
#include "shell/startup.h"
#include "terminal/charset.h"
#include "terminal/terminal.h"

namespace {

using namespace platform::literals;

constexpr std::string_view kUsage =
    "Aufruf: rova [1|2|3|4] [s] [P0..P7] [QUELLTEXT]\n"
    "        rova --help | -h | --version | --ports\n"
    "Die Entwicklungsumgebung für das Zielsystem im Terminal (mindestens 80x25\n"
    "Zeichen): Editor, Makrocompiler, Übertragung und Terminal.\n"
    "  1 bis 4    serielle Schnittstelle COM1 bis COM4 (Vorgabe COM2). COMn ist das\n"
    "             Gerät in ROVA_COMn (ein Gerätepfad wie /dev/ttyUSB0 oder\n"
    "             rfc2217://HOST:PORT), sonst /dev/ttyS0 bis /dev/ttyS3.\n"
    "  s, S       hellere Darstellung (weiß auf blau)\n"
    "  P0 bis P7  Startseite des Codes\n"
    "  QUELLTEXT  ab dem zweiten Parameter: die Quelldatei, die geladen wird (ohne\n"
    "             Punkt im Namen wird .ROV angehängt). Der erste Parameter ist nie\n"
    "             ein Dateiname: \"rova 2 DEMO\" lädt DEMO.ROV.\n"
    "Die Makrotabelle ROVA.TAB und die Hilfedatei ROVA.HLP werden im aktuellen\n"
    "Verzeichnis gesucht; fehlt ROVA.HLP dort, dient die installierte unter\n"
    "share/doc/rova/examples/. NO_COLOR schaltet auf einfarbige Darstellung,\n"
    "ROVA_SKIP_BANNER=1 lässt das Startbild weg, ROVA_NO_MOUSE=1 lässt die Maus\n"
    "dem Terminal, ROVA_CP437=1 liest jede Datei Byte für Byte, ROVA_LOG=DATEI\n"
    "schreibt ein Protokoll der seriellen Leitung. rova --ports zeigt die\n"
    "seriellen Geräte dieses Rechners mit der Zeile ROVA_COM2=..., die sie\n"
    "benutzt. Mehr: man rova.\n"_cp;

constexpr std::string_view kVersion = "rova 1.1\n";

// --help, --version and --ports only as the single parameter: any other parameter
// keeps its meaning on the command line of the environment.
bool AnswersAlone(int argc, char** argv, int& status) {
  if (argc != 2) return false;
  const std::string_view a = argv[1];
  std::string listing;
  std::string_view text;
  if (a == "--help" || a == "-h") {
    text = kUsage;
  } else if (a == "--version") {
    text = kVersion;
  } else if (a == "--ports") {
    // COM2 is the port rova uses unless told otherwise.
    for (const std::string& line : boardlink::PortListing(serial::FindSerialPorts(), 2))
      listing += line + "\n";
    text = listing;
  } else {
    return false;
  }
  const std::string shown = platform::Cp437ToUtf8(text);
  status = std::fwrite(shown.data(), 1, shown.size(), stdout) == shown.size() && std::fflush(stdout) == 0
               ? 0
               : 1;
  return true;
}

// The app is built before the terminal, which draws the app's screen; keys
// reach the app, and its drawing the terminal, through these once the
// terminal is open.
class TerminalKeys : public platform::KeySource {
 public:
  terminal::Terminal* terminal = nullptr;
  bool KeyPressed() override { return terminal->KeyPressed(); }
  platform::KeyEvent ReadKeyEvent() override { return terminal->ReadKeyEvent(); }
  bool PastedKeyWaiting() override { return terminal->PastedKeyWaiting(); }
  bool EndRequested() override { return terminal->EndRequested(); }
};

class TerminalPresenter : public platform::Presenter {
 public:
  terminal::Terminal* terminal = nullptr;
  bool FrameDue() override { return terminal->FrameDue(); }
  int MsUntilFrame() override { return terminal->MsUntilFrame(); }
  void ShowNow() override { terminal->Present(); }
  void BeforeWait() override { terminal->BeforeWait(); }
};

// The help file of the install: beside the program as the install lays it
// out, then under the prefix of the build.
std::vector<std::string> InstalledHelp() {
  std::vector<std::string> paths;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec)
    paths.push_back((self.parent_path() / ROVA_EXAMPLES_FROM_BIN / "ROVA.HLP").lexically_normal());
  paths.push_back(std::string(ROVA_EXAMPLES_INSTALLED) + "/ROVA.HLP");
  return paths;
}

// Ends the way the signal that asked for the end would have ended rova.
int EndBySignal(int sig) {
  std::fflush(nullptr);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  return 128 + sig;
}

}  // namespace

int main(int argc, char** argv) {
  if (int status = 0; AnswersAlone(argc, argv, status)) return status;
  std::vector<std::string> params;
  // The last parameter may be the source's name: its bytes are kept as they
  // are where they are no CP437 text, so that it names the user's file.
  for (int i = 1; i < argc; ++i) params.push_back(platform::HostNameToCp437(argv[i]));

  TerminalKeys keys;
  TerminalPresenter presenter;
  platform::RealClock clock;
  auto app = std::make_unique<shell::App>(keys, clock, &presenter);
  // ROVA_LOG=FILE: the session on the serial line is appended to FILE.
  if (const char* log = std::getenv("ROVA_LOG"); log != nullptr && *log != '\0') {
    app->session_log = std::make_unique<boardlink::SessionLog>(clock, log, "rova");
    app->port.log = app->session_log.get();
  }

  std::string error;
  terminal::TerminalOptions terminal_options = terminal::TerminalOptions::ForProcess();
  // A closed terminal window or a SIGTERM first unwinds every dialog as Esc
  // does, so that the editor writes its working file; then rova ends.
  terminal_options.unwind_on_end = true;
  // The screen is drawn, and typed keys are read, in the character set of
  // the user's locale; files are read and written as their own rules say.
  terminal_options.charset = terminal::LocaleCodeset();
  auto terminal = terminal::Terminal::Open(app->screen, terminal_options, &error);
  if (!terminal) {
    std::fprintf(stderr, "rova: %s\n", error.c_str());
    return 1;
  }
  keys.terminal = terminal.get();
  presenter.terminal = terminal.get();
  // The waiter waits on the terminal's input and its wake-up, and the
  // clock's pauses pass through it.
  app->waiter.Watch(*terminal);
  app->waiter.WatchWakeUp(terminal->WakeFd());
  clock.SetIdle([w = &app->waiter](int ms) { w->Idle(ms); });
  clock.SetEnding([t = terminal.get()] { return t->ending(); });
  app->monochrome_display = terminal->display_kind() == terminal::DisplayKind::kMonochrome;
  app->mouse_driver = terminal.get();

  shell::StartOptions options;
  const char* skip = std::getenv("ROVA_SKIP_BANNER");
  options.banner_pause = !(skip != nullptr && std::strcmp(skip, "1") == 0);
  options.installed_help = InstalledHelp();

  const int status = shell::RunRova(*app, params, options);
  app->waiter.Unwatch(*terminal);
  clock.SetIdle({});
  terminal->Present();
  const int end_signal = terminal->end_signal();
  terminal->Close();
  // Closed here at every way out, a signal's too: what went out last still
  // reaches the board.
  boardlink::ClosePort(app->port);
  if (end_signal != 0) return EndBySignal(end_signal);
  return status;
}
