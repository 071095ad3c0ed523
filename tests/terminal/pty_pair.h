// A pseudo-terminal of the test's own process whose output side is read back
// into a terminal emulator: the slave is the terminal under test, the
// non-blocking master what a terminal window would read.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

#include "tests/platform/e2e_harness.h"

namespace terminal_test {

struct PtyPair {
  explicit PtyPair(int cols = 80, int rows = 25) : vt(cols, rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPair() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // What was written since the last call, fed to the emulator.
  std::string Drain() {
    std::string got;
    char buf[65536];
    for (;;) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    vt.Feed(got);
    return got;
  }

  int master = -1, slave = -1;
  e2e::VtScreen vt;
};

}  // namespace terminal_test
