// Waiting: the one place the program blocks. A wait ends when a key waits,
// when the serial line has a byte, when the wake-up descriptor (written by a
// signal that asks for the end) is readable, or when its time is up; the step
// before it blocks is the presenter's drawing. What it waits on are the key
// source the program reads and the sources that feed it (the terminal's
// input, the mouse emulation's tick).
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/keys.h"

namespace platform {

// The screen's way to the user: the terminal draws what changed, at most at
// its frame rate while the program works, and always before a wait blocks.
// Without a terminal behind it there is nothing to draw.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // Whether the next look for a key would bring the terminal up to date. Work
  // that runs without waiting may let its screen lag behind (rows owed
  // instead of drawn at every step) and draws what it owes when this says so.
  virtual bool FrameDue() { return true; }
  // Milliseconds until a frame is due; 0 when one is.
  virtual int MsUntilFrame() { return 0; }
  // Brings the terminal up to date at once, between two pieces of work that
  // wait for no key (the bar is shown before the line is opened).
  virtual void ShowNow() {}
  // The step before a wait blocks: the screen is brought up to date.
  virtual void BeforeWait() { ShowNow(); }
};

// A presenter for tests: asked whether a frame is due (unset: always), told
// where the terminal would be brought up to date at once and where a wait
// would block.
class ScriptedPresenter : public Presenter {
 public:
  std::function<bool()> frame_due;
  std::function<void()> on_show;
  std::function<void()> before_wait;
  bool FrameDue() override { return !frame_due || frame_due(); }
  void ShowNow() override {
    if (on_show) on_show();
  }
  void BeforeWait() override {
    if (before_wait) before_wait();
  }
};

// What ended a wait: a key waits, the line is readable, the wake-up came,
// the time is up (or nothing could ever come), or the input that the wait
// was waiting on has ended (reading it gives the source's end key).
enum class Woke : std::uint8_t { kKey, kLine, kWakeUp, kTimeout, kInputEnded };

class Waiter {
 public:
  // keys: what the program reads; presenter: nullptr when there is nothing
  // to draw. Timeouts run on the host's clock while there is a descriptor to
  // wait on; without one, only `clock` can pass the time (a test's virtual
  // clock: the wait lets it pass instead of blocking).
  Waiter(KeySource& keys, Clock& clock, Presenter* presenter = nullptr);
  virtual ~Waiter() = default;
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  KeySource& keys() { return keys_; }
  Clock& clock() { return clock_; }
  Presenter& presenter() { return *presenter_; }

  // The sources are the caller's and outlive their watch.
  void Watch(WaitSource& source);
  void Unwatch(WaitSource& source);
  // The descriptor a signal that asks for the end writes to; -1: none.
  void WatchWakeUp(int fd) { wake_fd_ = fd; }
  // Whether a key can end a wait that is not timed: a source has a
  // descriptor to wait on.
  bool CanBlock() const;

  // Waits at most timeout_ms (-1: no limit) until a key waits; true when one
  // does (also once the end is requested). With nothing to wait on, a timed
  // wait lets the clock pass and an untimed one ends at once.
  bool WaitForKey(int timeout_ms) { return WaitForKeyOrLine(-1, timeout_ms) == Woke::kKey; }
  // The same, and also until line_fd (the serial line, -1: none) is readable
  // or the wake-up comes.
  virtual Woke WaitForKeyOrLine(int line_fd, int timeout_ms);
  // Time passes (a pause of the real clock, which calls this until its
  // deadline): draws when a frame is due, takes what comes within timeout_ms
  // and runs what is due. May return early.
  void Idle(int timeout_ms);

 private:
  bool KeyWaits();
  int MsUntilDue();
  void RunDue();
  void TakeAll(int lag_ms);
  // The descriptors of the sources that have one, at most kMaxSourceFds, into
  // fds with their source in owner; how many.
  static constexpr nfds_t kMaxSourceFds = 8;
  nfds_t SourceFds(pollfd* fds, WaitSource** owner) const;

  KeySource& keys_;
  Clock& clock_;
  Presenter none_;
  Presenter* presenter_;
  std::vector<WaitSource*> sources_;
  int wake_fd_ = -1;
};

}  // namespace platform
