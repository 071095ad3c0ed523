// One client of the simulated board: the Telnet/RFC 2217 dialogue, the log
// of every line state and byte, the frame recognizer and the answers. The
// session never blocks on its client, so a client that does not read can
// hold up neither a stop signal nor the next client.
#pragma once

#include <signal.h>

#include <cstdio>
#include <string>

namespace rovasim {

struct Options {
  int port = 2217;
  std::string log_file;
  std::string save_file;
  int answer = -1;  // -1: echo
  // > 0: the first byte outside a frame on each connection is answered with
  // this many bytes at once, counting 0, 1, ... 255, 0, ...
  long burst = 0;
  bool once = false;
  double tolerance_ms = 0.5;
};

// Every event as a human line (with its time stamp) and, when a JSON file is
// given, as one JSON object per line.
// The human lines often go into a pipe to a pager, which may stop reading:
// a write waits for room only with the stop signals let through, and once a
// stop has come (or the reader has gone) the rest of the human lines are
// dropped, so that the log never keeps the simulator from ending.
class Log {
 public:
  Log(FILE* human, FILE* json) : human_(human), json_(json) {}
  // The signal mask of the waits and the flag the stop signals set.
  void StopWith(const sigset_t& wait_mask, const volatile sig_atomic_t& stop) {
    wait_mask_ = &wait_mask;
    stop_ = &stop;
  }
  void Event(double t, const std::string& human, const std::string& json_fields);
  // A further human line that belongs to the event before it.
  void Line(const std::string& human);

 private:
  void WriteHuman(const std::string& text);
  FILE* human_;
  FILE* json_;
  const sigset_t* wait_mask_ = nullptr;
  const volatile sig_atomic_t* stop_ = nullptr;
  bool human_gone_ = false;
};

// The realtime clock in nanoseconds; the log's times count from a start
// taken from it.
double RealNowNs();

// Serves the client on fd until it goes or `stop` is set; a second client
// waiting on `listener` meanwhile is refused as busy. The stop signals reach
// the process only while it waits (wait_mask).
void RunSession(int fd, int listener, const Options& options, Log& log, double start_ns,
                const sigset_t& wait_mask, const volatile sig_atomic_t& stop);

}  // namespace rovasim
