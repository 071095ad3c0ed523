// Which process of which machine did something, told apart well enough that
// a later process of the same number, or one after a reboot, is not taken
// for it: for a file that one run of a program keeps for itself while it runs.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct ProcessIdentity {
  long pid = 0;  // 0: no process
  std::string host;
  // When the process started: clock ticks after the boot (field 22 of
  // /proc/<pid>/stat); 0 where that could not be read.
  std::uint64_t start = 0;
  // The boot the process runs in (/proc/sys/kernel/random/boot_id); empty
  // where that could not be read.
  std::string boot;
  friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

// This process.
ProcessIdentity ThisProcess();
// The process of number `pid` that runs on this machine now; pid 0 when
// there is none (a process that has ended and waits to be reaped counts as
// none).
ProcessIdentity RunningProcess(long pid);

enum class ProcessLife {
  kGone,      // ended, or of an earlier boot of this machine
  kRunning,   // runs on this machine
  kElsewhere  // of another machine: whether it still runs cannot be seen here
};
ProcessLife LifeOf(const ProcessIdentity& process);

}  // namespace platform
