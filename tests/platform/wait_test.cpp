// The keyboard's PC form over key events, and the waiter over keys, the
// line and the wake-up: real descriptors (pipes) where it blocks, the
// virtual clock where nothing can wake it but time.
#include "platform/wait.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/keys.h"

namespace {

using platform::KeyEvent;
using platform::Woke;
namespace scan = platform::scan;

// What the keyboard gives, read by read: the code, and whether a scan code
// is owed after it.
struct Read {
  int code;
  bool owed;
};

struct PcFormCase {
  const char* what;
  void (*script)(platform::ScriptedKeys&);
  std::vector<Read> reads;  // ReadKey after ReadKey
};

const PcFormCase kPcFormCases[] = {
    {"a character is itself", [](platform::ScriptedKeys& k) { k.Key('a'); }, {{'a', false}}},
    {"an extended key is 0, then its scan code",
     [](platform::ScriptedKeys& k) { k.Extended(scan::kF1).Key('b'); },
     {{0, true}, {scan::kF1, false}, {'b', false}}},
    {"two extended keys in a row",
     [](platform::ScriptedKeys& k) { k.Extended(scan::kUp).Extended(scan::kAltB); },
     {{0, true}, {scan::kUp, false}, {0, true}, {scan::kAltB, false}}},
    {"a lone 0 owes nothing", [](platform::ScriptedKeys& k) { k.Key('x').Key(0); },
     {{'x', false}, {0, false}}},
};

TEST(Keyboard, MakesThePcsFormOfExtendedKeys) {
  for (const PcFormCase& c : kPcFormCases) {
    SCOPED_TRACE(c.what);
    platform::ScriptedKeys source;
    c.script(source);
    platform::VirtualClock clock;
    platform::Waiter waiter(source, clock);
    platform::Keyboard keys(waiter);
    for (const Read& r : c.reads) {
      EXPECT_EQ(keys.ReadKey(), r.code);
      EXPECT_EQ(keys.ScanCodeOwed(), r.owed);
    }
    EXPECT_EQ(source.pending(), 0u);
    EXPECT_FALSE(source.exhausted());
  }
}

// While the scan code is owed a key waits: for a look, for the wait of the
// replace's pause or the editor's type-ahead, though the source has none.
TEST(Keyboard, AnOwedScanCodeIsAKeyWaiting) {
  platform::ScriptedKeys source;
  source.Extended(scan::kF5);
  platform::VirtualClock clock;
  platform::Waiter waiter(source, clock);
  platform::Keyboard keys(waiter);
  EXPECT_EQ(keys.ReadKey(), 0);
  EXPECT_EQ(source.pending(), 0u);
  EXPECT_FALSE(source.KeyPressed());
  EXPECT_TRUE(keys.KeyPressed());
  EXPECT_TRUE(keys.TypedKeyPressed());
  EXPECT_FALSE(keys.PastedKeyWaiting());
  EXPECT_TRUE(waiter.WaitForKey(500));
  EXPECT_EQ(waiter.WaitForKeyOrLine(-1, -1), Woke::kKey);
  EXPECT_TRUE(clock.delays().empty()) << "no time passed: the key was there";
  const std::size_t reads = source.reads();
  EXPECT_EQ(keys.ReadKey(), scan::kF5);
  EXPECT_EQ(source.reads(), reads) << "the scan code came from the keyboard, not the source";
  EXPECT_FALSE(keys.KeyPressed());
  EXPECT_FALSE(waiter.WaitForKey(0));
}

// A whole read after the form's 0 gives the rest of that key, not the next.
TEST(Keyboard, AWholeReadAfterTheZeroGivesTheRestOfThatKey) {
  platform::ScriptedKeys source;
  source.Extended(scan::kDown).Key('n');
  platform::VirtualClock clock;
  platform::Waiter waiter(source, clock);
  platform::Keyboard keys(waiter);
  EXPECT_EQ(keys.ReadKey(), 0);
  EXPECT_EQ(keys.ReadKeyEvent(), KeyEvent::Extended(scan::kDown));
  EXPECT_FALSE(keys.ScanCodeOwed());
  EXPECT_EQ(keys.ReadKeyEvent(), KeyEvent::Char('n'));
}

TEST(Keyboard, ATypedReadPassesOverPastedKeys) {
  platform::ScriptedKeys source;
  source.Paste("pq").Extended(scan::kF2).Paste("r").Key('t');
  platform::VirtualClock clock;
  platform::Waiter waiter(source, clock);
  platform::Keyboard keys(waiter);
  EXPECT_TRUE(keys.PastedKeyWaiting());
  EXPECT_EQ(keys.ReadTypedKey(), 0);
  EXPECT_FALSE(keys.PastedKeyWaiting()) << "never while a scan code is owed";
  EXPECT_EQ(keys.ReadTypedKey(), scan::kF2);
  EXPECT_EQ(keys.ReadTypedKeyEvent(), KeyEvent::Char('t'));
}

// Bytes of a pipe as keys: the input a waiter waits on, as the terminal's.
class PipeKeys : public platform::KeySource, public platform::WaitSource {
 public:
  explicit PipeKeys(int fd) : fd_(fd) {}
  std::deque<std::uint8_t> queue;
  std::vector<int> lags;  // of each TakeInput
  bool hung_up = false;
  bool KeyPressed() override { return !queue.empty(); }
  KeyEvent ReadKeyEvent() override {
    if (queue.empty()) return KeyEvent::Char(27);
    const std::uint8_t k = queue.front();
    queue.pop_front();
    return KeyEvent::Char(k);
  }
  int WaitFd() const override { return hung_up ? -1 : fd_; }
  void TakeInput(bool end, int lag_ms) override {
    lags.push_back(lag_ms);
    char buf[64];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    for (ssize_t i = 0; i < n; ++i) queue.push_back(static_cast<std::uint8_t>(buf[i]));
    if (n <= 0 && end) hung_up = true;
  }

 private:
  int fd_;
};

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    EXPECT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  int read_end() const { return fds[0]; }
  void Put(char c) { EXPECT_EQ(::write(fds[1], &c, 1), 1); }
  void CloseWrite() {
    ::close(fds[1]);
    fds[1] = -1;
  }
};

// The keys, the line and the wake-up as pipes, and a presenter that counts
// its drawings.
struct WaitRig {
  Pipe key_pipe, line_pipe, wake_pipe;
  PipeKeys keys{key_pipe.read_end()};
  platform::RealClock clock;
  platform::ScriptedPresenter presenter;
  platform::Waiter waiter{keys, clock, &presenter};
  int before_waits = 0, shows = 0;
  WaitRig() {
    waiter.Watch(keys);
    waiter.WatchWakeUp(wake_pipe.read_end());
    presenter.before_wait = [this] { ++before_waits; };
    presenter.on_show = [this] { ++shows; };
  }
};

// Which pipe gets a byte, and whether before the wait or while it blocks.
enum class Put { kNothing, kKey, kLine, kWakeUp };

struct WakeCase {
  const char* what;
  Put put;
  bool while_blocked;
  Woke woke;
  int before_waits;  // the drawings before the wait blocked
  int shows;         // the drawings of a frame due meanwhile
};

const WakeCase kWakeCases[] = {
    {"a key that waits already", Put::kKey, false, Woke::kKey, 0, 0},
    {"a key typed while it waits", Put::kKey, true, Woke::kKey, 1, 0},
    {"the line readable already", Put::kLine, false, Woke::kLine, 0, 1},
    {"a byte on the line while it waits", Put::kLine, true, Woke::kLine, 1, 0},
    {"the wake-up while it waits", Put::kWakeUp, true, Woke::kWakeUp, 1, 0},
    {"nothing: the time runs out", Put::kNothing, false, Woke::kTimeout, 1, 0},
};

TEST(Waiter, WakesForAKeyTheLineOrTheWakeUpAndDrawsBeforeItBlocks) {
  for (const WakeCase& c : kWakeCases) {
    SCOPED_TRACE(c.what);
    WaitRig rig;
    Pipe* target = c.put == Put::kKey    ? &rig.key_pipe
                   : c.put == Put::kLine ? &rig.line_pipe
                   : c.put == Put::kWakeUp ? &rig.wake_pipe
                                           : nullptr;
    if (target != nullptr && !c.while_blocked) target->Put('k');
    // What comes while the wait blocks comes once the screen is drawn: a
    // wait that drew after blocking would never see it.
    if (target != nullptr && c.while_blocked)
      rig.presenter.before_wait = [&] {
        ++rig.before_waits;
        target->Put('k');
      };
    const int timeout = c.put == Put::kNothing ? 20 : 5000;
    EXPECT_EQ(rig.waiter.WaitForKeyOrLine(rig.line_pipe.read_end(), timeout), c.woke);
    EXPECT_EQ(rig.before_waits, c.before_waits);
    EXPECT_EQ(rig.shows, c.shows);
    EXPECT_EQ(rig.keys.KeyPressed(), c.woke == Woke::kKey);
  }
}

// A wait for a key alone does not end on the line, and ends when the input
// it waits on reports its end.
TEST(Waiter, AWaitForAKeyEndsAtTheEndOfTheInput) {
  WaitRig rig;
  rig.line_pipe.Put('x');
  EXPECT_FALSE(rig.waiter.WaitForKey(10)) << "the line is not waited for";
  rig.key_pipe.CloseWrite();
  EXPECT_EQ(rig.waiter.WaitForKeyOrLine(-1, -1), Woke::kInputEnded);
  EXPECT_TRUE(rig.keys.hung_up);
  EXPECT_FALSE(rig.waiter.CanBlock());
}

// Without a descriptor only the clock can pass: a timed wait lets the
// virtual clock run to its end or to what a source has due first; an untimed
// one ends at once.
TEST(Waiter, WithNothingToWaitOnTheClockPasses) {
  platform::ScriptedKeys keys;
  platform::VirtualClock clock;
  platform::ScriptedPresenter presenter;
  int before_waits = 0;
  presenter.before_wait = [&] { ++before_waits; };
  platform::Waiter waiter(keys, clock, &presenter);
  EXPECT_FALSE(waiter.CanBlock());
  EXPECT_FALSE(waiter.WaitForKey(120));
  EXPECT_EQ(clock.delays(), (std::vector<std::uint16_t>{120}));
  EXPECT_EQ(before_waits, 1);
  EXPECT_EQ(waiter.WaitForKeyOrLine(-1, -1), Woke::kTimeout);
  EXPECT_EQ(clock.delays().size(), 1u) << "an untimed wait does not pass the clock";

  // A source with work due in 30 ms that makes a key then.
  struct Due : platform::WaitSource {
    platform::ScriptedKeys& keys;
    platform::Clock& clock;
    std::uint64_t at_ms;
    Due(platform::ScriptedKeys& k, platform::Clock& c, std::uint64_t at) : keys(k), clock(c), at_ms(at) {}
    int MsUntilDue() override {
      return keys.pending() > 0 ? -1 : static_cast<int>(at_ms - std::min(at_ms, clock.NowMs()));
    }
    void RunDue() override {
      if (keys.pending() == 0 && clock.NowMs() >= at_ms) keys.Key('d');
    }
  } due(keys, clock, clock.NowMs() + 30);
  waiter.Watch(due);
  EXPECT_TRUE(waiter.WaitForKey(100));
  EXPECT_EQ(clock.delays(), (std::vector<std::uint16_t>{120, 30}));
  waiter.Unwatch(due);
}

// A pause of the real clock: the screen is drawn when a frame is due, typed
// input is taken without waiting longer than the pause for the rest of a
// sequence.
TEST(Waiter, APauseDrawsWhenAFrameIsDueAndTakesTheInput) {
  WaitRig rig;
  bool due = true;
  rig.presenter.frame_due = [&] { return due; };
  rig.key_pipe.Put('a');
  rig.waiter.Idle(15);
  EXPECT_EQ(rig.shows, 1);
  EXPECT_EQ(rig.before_waits, 0) << "a pause is no wait for a key";
  EXPECT_TRUE(rig.keys.KeyPressed());
  ASSERT_FALSE(rig.keys.lags.empty());
  for (int lag : rig.keys.lags) EXPECT_EQ(lag, 15);
  due = false;
  rig.waiter.Idle(5);
  EXPECT_EQ(rig.shows, 1) << "no frame due";
}

}  // namespace
