// Runs rovasim as a child process on a free port of 127.0.0.1, for tests and
// benchmarks that talk to it through a real RFC 2217 connection.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rovasim {

class Process {
 public:
  // Starts rovasim with `args` (--port 0 is added) and waits, at most
  // timeout_ms, until it listens. nullptr and *error set when it does not.
  static std::unique_ptr<Process> Start(const std::vector<std::string>& args, std::string* error,
                                        int timeout_ms = 5000);
  ~Process();  // SIGTERM, then waits for it
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  std::uint16_t port() const { return port_; }
  // "rfc2217://127.0.0.1:PORT", the value for ROVA_COMn.
  std::string address() const;
  // Waits at most timeout_ms for the process to end (as after --once);
  // its exit status, or -1 when it is still running.
  int Wait(int timeout_ms);
  // Sends the signal to the process while it runs.
  void Signal(int sig);
  // What it wrote on stdout so far.
  std::string Output() const;
  // The path of the rovasim program.
  static std::string ProgramPath();

 private:
  Process() = default;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  std::string stdout_file_;
  int status_ = -1;
};

}  // namespace rovasim
