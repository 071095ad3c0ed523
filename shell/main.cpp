// rova: the development environment on the terminal it is started in.
//
// ROVA_SKIP_BANNER=1 leaves out the two seconds the start-up banner stands
// (for measurements and scripted runs); ROVA_NO_MOUSE=1 leaves the mouse to
// the terminal (to select text).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "platform/terminal.h"
#include "shell/app.h"
#include "shell/startup.h"

namespace {

// The app is built before the terminal, which draws the app's screen; keys
// reach the app through this once the terminal is open.
class TerminalKeys : public platform::KeySource {
 public:
  platform::Terminal* terminal = nullptr;
  bool KeyPressed() override { return terminal->KeyPressed(); }
  std::uint8_t ReadKey() override { return terminal->ReadKey(); }
  bool WaitForKey(int timeout_ms) override { return terminal->WaitForKey(timeout_ms); }
  bool WaitForKeyOrFd(int fd, int timeout_ms) override {
    return terminal->WaitForKeyOrFd(fd, timeout_ms);
  }
  int PollFd() const override { return terminal->PollFd(); }
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) params.push_back(platform::Utf8ToCp437(argv[i]));

  TerminalKeys keys;
  platform::RealClock clock;
  auto app = std::make_unique<shell::App>(keys, clock);

  std::string error;
  auto terminal =
      platform::Terminal::Open(app->screen, platform::TerminalOptions::ForProcess(), &error);
  if (!terminal) {
    std::fprintf(stderr, "rova: %s\n", error.c_str());
    return 1;
  }
  keys.terminal = terminal.get();
  clock.SetIdle([t = terminal.get()](int ms) { t->Idle(ms); });
  app->monochrome_display = terminal->display_kind() == platform::DisplayKind::kMonochrome;
  app->mouse_driver = terminal.get();

  shell::StartOptions options;
  const char* skip = std::getenv("ROVA_SKIP_BANNER");
  options.banner_pause = !(skip != nullptr && std::strcmp(skip, "1") == 0);

  const int status = shell::RunRova(*app, params, options);
  terminal->Present();
  terminal->Close();
  return status;
}
