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

// What the start-up found, for the steps after it: what it leaves on the hint
// line, what it shows in a box, and what it left to be opened after the bar.
struct StartupFindings {
  // What the start-up wrote and then cleared at once, in the order found;
  // left on the hint line under the bar so that it can be read.
  platform::String80 notice;
  // Those of them that break the work at hand (the macro table), with what
  // to do about them, one text per line: shown in a box until a key when the
  // editor opens at once (the notice then stands in the editor's hint line
  // until its first key).
  std::vector<std::string> problems;
  // Without a source the bar is the first screen, and it is shown before the
  // line is opened (a network line waits for its server's answer): the ports
  // the command line asked for, the help file, the chosen port set up and
  // the macro table are then left to OpenStartupLink.
  bool link_after_bar = false;
  std::vector<int> ports;  // the ports still to be opened then
};

// The whole run: start-up, main loop, shutdown. Parameters are CP437 texts.
// Returns the exit status.
int RunRova(App& app, std::span<const std::string> params, const StartOptions& options = {});

// Everything before the main loop, in order: the start-up, the bar shown where
// it comes first, the line opened, what the start-up found shown (for tests
// and the benchmark).
void StartUpToMainLoop(App& app, std::span<const std::string> params,
                       const StartOptions& options = {});

// The start-up itself, up to the menu bar's window over the clean screen. It
// gives the text its budget from the host's memory (platform::TextBudget).
// A source that is a FIFO or a device is not read, which the notice says.
StartupFindings StartUp(App& app, std::span<const std::string> params,
                        const StartOptions& options = {});
// What the start-up left for after the bar (link_after_bar): the ports, the
// help file, the line set up and the table. What they find joins `found`,
// the ports' notices first.
void OpenStartupLink(App& app, StartupFindings& found, const StartOptions& options = {});
// The findings shown: the notice on the hint line, the problems in a box when
// the editor opens at once; then a journal of the source is offered, and one
// passed over joins the notice. Where the editor opens at once, the notice
// stands in its hint line until the first key.
void ShowStartupFindings(App& app, const StartupFindings& found);
void ShutDown(App& app);

}  // namespace shell
