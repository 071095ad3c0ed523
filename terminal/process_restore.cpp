#include "terminal/process_restore.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace terminal {

ProcessRestore g_restore;


void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Puts stderr back and shows what was written to it meanwhile.
// Async-signal-safe.
void ReplayStderr() {
  if (g_restore.saved_stderr < 0) return;
  dup2(g_restore.saved_stderr, 2);
  if (g_restore.capture_fd >= 0) {
    char buf[4096];
    if (lseek(g_restore.capture_fd, 0, SEEK_SET) == 0) {
      for (;;) {
        const ssize_t n = read(g_restore.capture_fd, buf, sizeof buf);
        if (n <= 0) break;
        WriteAll(2, buf, static_cast<std::size_t>(n));
      }
    }
    close(g_restore.capture_fd);
    g_restore.capture_fd = -1;
  }
  close(g_restore.saved_stderr);
  g_restore.saved_stderr = -1;
}

// The restore for a way out that cannot run the terminal's own Close: the
// saved modes and the reset bytes. Async-signal-safe.
void RestoreNow() {
  if (!g_restore.active) return;
  g_restore.active = 0;
  WriteAll(g_restore.tty_fd, g_restore.reset, g_restore.reset_len);
  tcsetattr(g_restore.tty_fd, TCSAFLUSH, &g_restore.saved);
  ReplayStderr();
}

namespace {

int SignalIndex(int sig) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kHandledSignals[i] == sig) return i;
  return -1;
}

// The first hangup or SIGTERM while the program unwinds on its own: noted,
// and the waits woken. Async-signal-safe.
bool DeferEndSignal(int sig) {
  if (!g_restore.unwind_on_end || g_restore.end_signal != 0 || (sig != SIGHUP && sig != SIGTERM))
    return false;
  g_restore.end_signal = sig;
  const char b = 0;
  if (g_restore.wake[1] >= 0 && write(g_restore.wake[1], &b, 1) < 0) {
  }
  return true;
}

}  // namespace

void OpenWakePipe() {
  if (g_restore.wake[0] < 0 && pipe2(g_restore.wake, O_CLOEXEC | O_NONBLOCK) != 0)
    g_restore.wake[0] = g_restore.wake[1] = -1;
}

void CloseWakePipe() {
  for (int& fd : g_restore.wake) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

namespace {

void OnSignal(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (DeferEndSignal(sig)) {
    errno = saved_errno;
    return;
  }
  RestoreNow();
  const int i = SignalIndex(sig);
  if (i >= 0 && g_restore.installed[i]) {
    sigaction(sig, &g_restore.old[i], nullptr);
    g_restore.installed[i] = false;
  }
  const bool fault = (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) &&
                     info != nullptr && info->si_code > 0;
  // A real fault recurs when the handler returns and meets the previous
  // handler; a sent signal is sent again to it.
  if (!fault) raise(sig);
  errno = saved_errno;
}

}  // namespace

void InstallSignalHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction old{};
    if (sigaction(kHandledSignals[i], nullptr, &old) != 0) continue;
    // A signal the user chose to ignore (nohup) stays ignored.
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa{};
    sa.sa_sigaction = OnSignal;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    if (sigaction(kHandledSignals[i], &sa, &g_restore.old[i]) == 0) g_restore.installed[i] = true;
  }
}

void RemoveSignalHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (!g_restore.installed[i]) continue;
    sigaction(kHandledSignals[i], &g_restore.old[i], nullptr);
    g_restore.installed[i] = false;
  }
}

namespace {

// Async-signal-safe.
void OnStop(int) {
  const int saved_errno = errno;
  const bool up = g_restore.active != 0;
  if (up) {
    WriteAll(g_restore.tty_fd, g_restore.reset, g_restore.reset_len);
    tcsetattr(g_restore.tty_fd, TCSADRAIN, &g_restore.saved);
  }
  // Stopped the default way; once continued, this handler is back.
  struct sigaction dfl{}, mine{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t stop, before;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, &before);
  raise(SIGTSTP);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  if (up && g_restore.active) {
    tcsetattr(g_restore.tty_fd, TCSADRAIN, &g_restore.raw);
    WriteAll(g_restore.tty_fd, g_restore.resume, g_restore.resume_len);
    g_restore.resumed = 1;
  }
  errno = saved_errno;
}

}  // namespace

void InstallStopHandler() {
  struct sigaction old{};
  if (g_restore.stop_installed || sigaction(SIGTSTP, nullptr, &old) != 0) return;
  if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return;
  struct sigaction sa{};
  sa.sa_handler = OnStop;
  sigemptyset(&sa.sa_mask);
  g_restore.stop_installed = sigaction(SIGTSTP, &sa, &g_restore.old_stop) == 0;
}

void RemoveStopHandler() {
  if (!g_restore.stop_installed) return;
  sigaction(SIGTSTP, &g_restore.old_stop, nullptr);
  g_restore.stop_installed = false;
}

void OnExit() { RestoreNow(); }

#if defined(__SANITIZE_ADDRESS__)
void OnSanitizerDeath() { RestoreNow(); }
#endif

// stderr goes to a memory file while the full screen is up.
void CaptureStderr() {
  if (!isatty(2)) return;
  const int cap = memfd_create("rova-stderr", MFD_CLOEXEC);
  if (cap < 0) return;
  const int saved = fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (saved < 0) {
    close(cap);
    return;
  }
  std::fflush(stderr);
  if (dup2(cap, 2) < 0) {
    close(cap);
    close(saved);
    return;
  }
  g_restore.saved_stderr = saved;
  g_restore.capture_fd = cap;
}

}  // namespace terminal
