#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {

namespace {

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string HostName() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

// The state letter and the start time from /proc/<pid>/stat: the fields
// after the program name, which is in brackets and may hold anything.
bool ReadStat(long pid, char& state, std::uint64_t& start) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream all;
  all << in.rdbuf();
  const std::string stat = all.str();
  const auto close = stat.rfind(')');
  if (!in || close == std::string::npos) return false;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  fields >> state;  // field 3
  for (int n = 4; n < 22 && fields >> field; ++n) {
  }
  return static_cast<bool>(fields >> start);  // field 22
}

}  // namespace

ProcessIdentity ThisProcess() {
  ProcessIdentity me;
  me.pid = static_cast<long>(::getpid());
  me.host = HostName();
  char state = 0;
  if (!ReadStat(me.pid, state, me.start)) me.start = 0;
  me.boot = FirstLine("/proc/sys/kernel/random/boot_id");
  return me;
}

ProcessIdentity RunningProcess(long pid) {
  ProcessIdentity p;
  if (pid <= 0 || pid > INT_MAX) return p;
  char state = 0;
  std::uint64_t start = 0;
  if (ReadStat(pid, state, start)) {
    if (state == 'Z' || state == 'X') return p;
  } else {
    // Without /proc: whether a process of that number is there at all.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return p;
    start = 0;
  }
  p.pid = pid;
  p.host = HostName();
  p.start = start;
  p.boot = FirstLine("/proc/sys/kernel/random/boot_id");
  return p;
}

ProcessLife LifeOf(const ProcessIdentity& process) {
  if (process.pid <= 0) return ProcessLife::kGone;
  if (process.host != HostName()) return ProcessLife::kElsewhere;
  const ProcessIdentity now = RunningProcess(process.pid);
  if (now.pid == 0) return ProcessLife::kGone;
  if (!process.boot.empty() && !now.boot.empty() && process.boot != now.boot)
    return ProcessLife::kGone;
  if (process.start != 0 && now.start != 0 && process.start != now.start) return ProcessLife::kGone;
  return ProcessLife::kRunning;
}

}  // namespace platform
