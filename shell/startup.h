// From the start of rova to the menu bar, and back to the terminal at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "shell/settings.h"

namespace shell {

struct App;

// True when the serial port COMn (1..4) answers.
using PortProbe = std::function<bool(int com_number)>;

// The I/O base address of COM1..COM4.
std::uint16_t ComBaseOf(int com_number);

// Applies the options among the parameters (the program name is not one of
// them). A missing port is reported at the console's cursor.
void ParseCommandLine(std::span<const std::string> params, Settings& settings,
                      platform::Console& console, const PortProbe& port_present);

// The name of the source file the command line asks for: NEW.<ext>, or the
// last parameter from the second on, completed with the default extension.
platform::String255 StartupSourceName(std::span<const std::string> params,
                                      const Settings& settings);

// The banner of the clean screen, written at its positions.
void ShowBanner(platform::Console& console);

struct StartOptions {
  bool banner_pause = true;  // the two seconds the banner stays
  // The installed copies of the help file (host paths), tried in turn when
  // the current directory has none; the first that can be read is used.
  std::vector<std::string> installed_help;
};

// The whole run: start-up, main loop, shutdown. Parameters are CP437 texts.
// Returns the exit status.
int RunRova(App& app, std::span<const std::string> params, const StartOptions& options = {});

// The start-up alone, up to the open menu bar (for tests and the benchmark).
void StartUp(App& app, std::span<const std::string> params, const StartOptions& options = {});
// Where the bar came first: opens the line the start-up left for after the
// bar was drawn, and adds what it found to the hint line. Nothing to do
// otherwise. `show_first` brings the terminal up to date before the line is
// opened (a network line waits for its server's answer).
void FinishStartUp(App& app, bool show_first);
void ShutDown(App& app);

}  // namespace shell
