#include "tools/rovasim_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace rovasim {

namespace {

std::uint64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void SleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

}  // namespace

std::string Process::ProgramPath() {
  if (const char* p = std::getenv("ROVASIM"); p != nullptr && *p != '\0') return p;
  return ROVASIM_PATH;
}

std::unique_ptr<Process> Process::Start(const std::vector<std::string>& args, std::string* error,
                                        int timeout_ms) {
  std::unique_ptr<Process> p(new Process);
  char tmpl[] = "/tmp/rovasim-out-XXXXXX";
  const int out_fd = ::mkstemp(tmpl);
  if (out_fd < 0) {
    if (error) *error = std::string("mkstemp: ") + std::strerror(errno);
    return nullptr;
  }
  p->stdout_file_ = tmpl;

  std::vector<std::string> argv_s = {ProgramPath(), "--port", "0"};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);

  // A plain fork rather than posix_spawn: the child asks to be ended with
  // the program that started it, so that a test or a benchmark killed from
  // outside (a time-out, a crash) leaves no simulated board listening.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) _exit(127);
    if (::dup2(out_fd, 1) < 0) _exit(127);
    ::close(out_fd);
    ::execve(argv[0], argv.data(), environ);
    _exit(127);
  }
  const int rc = pid < 0 ? errno : 0;
  ::close(out_fd);
  if (rc != 0) {
    p->pid_ = -1;
    if (error) *error = argv_s[0] + ": " + std::strerror(rc);
    return nullptr;
  }
  p->pid_ = pid;

  const std::uint64_t deadline = NowMs() + static_cast<std::uint64_t>(timeout_ms);
  const std::string marker = "listening on 127.0.0.1:";
  while (NowMs() < deadline) {
    const std::string out = p->Output();
    const auto at = out.find(marker);
    if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
      p->port_ = static_cast<std::uint16_t>(std::atoi(out.c_str() + at + marker.size()));
      return p;
    }
    if (p->Wait(0) >= 0) break;
    SleepMs(5);
  }
  if (error) *error = "rovasim did not start listening: " + p->Output();
  return nullptr;
}

Process::~Process() {
  if (pid_ > 0 && status_ < 0) {
    ::kill(pid_, SIGTERM);
    if (Wait(2000) < 0) {
      ::kill(pid_, SIGKILL);
      Wait(2000);
    }
  }
  if (!stdout_file_.empty()) ::unlink(stdout_file_.c_str());
}

std::string Process::address() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

int Process::Wait(int timeout_ms) {
  if (status_ >= 0 || pid_ <= 0) return status_;
  const std::uint64_t deadline = NowMs() + static_cast<std::uint64_t>(std::max(0, timeout_ms));
  for (;;) {
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
      return status_;
    }
    if (NowMs() >= deadline) return -1;
    SleepMs(5);
  }
}

void Process::Signal(int sig) {
  if (pid_ > 0 && status_ < 0) ::kill(pid_, sig);
}

std::string Process::Output() const {
  std::ifstream in(stdout_file_, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace rovasim
