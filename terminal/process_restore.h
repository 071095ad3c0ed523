// What gives the terminal back when the program does not end by the normal
// way out: the signal handlers, the exit hook and the sanitizers' death hook
// restore the saved modes and the reset sequence, and stderr, which is
// captured while the full screen is up, is shown again. Also the wake pipe
// through which a hangup or SIGTERM ends the terminal's waits. Only the tty
// session (terminal/tty_session.*) uses it.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <iterator>

namespace terminal {

// What the signal handlers need to give the terminal back. Signal handlers
// can reach no object, so this is the one piece of process-wide state.
constexpr int kHandledSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV,
                                   SIGBUS,  SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = static_cast<int>(std::size(kHandledSignals));

struct ProcessRestore {
  volatile sig_atomic_t active = 0;
  bool in_use = false;  // a process Terminal exists
  int tty_fd = -1;
  termios saved{};
  char reset[512]{};
  std::size_t reset_len = 0;
  int saved_stderr = -1;
  int capture_fd = -1;
  bool installed[kSignalCount]{};
  struct sigaction old[kSignalCount]{};
  bool atexit_registered = false;
  // Unwinding on hangup and SIGTERM: the signal seen, and a pipe whose
  // readable end wakes the terminal's waits.
  bool unwind_on_end = false;
  volatile sig_atomic_t end_signal = 0;
  int wake[2] = {-1, -1};
  // A stop from outside (SIGTSTP): the modes and the bytes that take the
  // screen up again on the continue, and whether it came (taken by the reader).
  termios raw{};
  char resume[512]{};
  std::size_t resume_len = 0;
  volatile sig_atomic_t resumed = 0;
  bool stop_installed = false;
  struct sigaction old_stop{};
};
extern ProcessRestore g_restore;

// Writes all of it, again after an interruption. Async-signal-safe.
void WriteAll(int fd, const char* p, std::size_t n);
// Puts stderr back and shows what was written to it meanwhile.
// Async-signal-safe.
void ReplayStderr();
// The restore for a way out that cannot run the terminal's own Close: the
// saved modes and the reset bytes. Async-signal-safe.
void RestoreNow();
void OpenWakePipe();
void CloseWakePipe();
// A signal the user chose to ignore (nohup) stays ignored.
void InstallSignalHandlers();
// Where the stop signal stops the process (job control), the terminal is
// given back for the stop and taken up again on the continue.
void InstallStopHandler();
void RemoveStopHandler();
void RemoveSignalHandlers();
// For atexit and the sanitizers' death callback.
void OnExit();
#if defined(__SANITIZE_ADDRESS__)
void OnSanitizerDeath();
#endif
// stderr goes to a memory file while the full screen is up.
void CaptureStderr();

}  // namespace terminal
