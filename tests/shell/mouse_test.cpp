// Mouse-to-key emulation with a fake mouse: motion and counts per tick in,
// the keys in the queue out; and the key source that wraps the terminal's,
// ticking on the clock.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/wait.h"
#include "shell/mouse.h"
#include "ui/ui.h"
#include "shell_fixture.h"

namespace {

namespace scan = platform::scan;

// What the terminal would have counted since the previous tick.
struct Tick {
  int dx = 0, dy = 0;
  int left = 0, right = 0;  // presses
  int wheel = 0;            // notches, down positive
};

class FakeMouse : public platform::MouseDriver {
 public:
  Tick now;
  bool present = true;
  bool waiting = false;  // reports came: the driver's news for the tick
  bool takes_keys = true;
  int reads = 0;         // of the motion: one a tick

  bool MousePresent() const override { return present; }
  bool MouseInputWaiting() const override { return waiting; }
  bool TakesKeys() const override { return takes_keys; }
  platform::MouseMotion ReadMouseMotion() override {
    ++reads;
    waiting = false;
    const platform::MouseMotion m{now.dx, now.dy};
    now.dx = now.dy = 0;
    return m;
  }
  // Motion and counts that came now.
  void Came(Tick t) {
    now = t;
    waiting = true;
  }
  int ButtonPresses(int button) override {
    int& n = button == 0 ? now.left : now.right;
    const int got = n;
    n = 0;
    return got;
  }
  int ButtonReleases(int) override { return 0; }
  int WheelNotches() override {
    const int n = now.wheel;
    now.wheel = 0;
    return n;
  }
};

// The queue as key names, so that a failure reads.
std::string Names(const std::deque<platform::KeyEvent>& q) {
  std::string out;
  for (const platform::KeyEvent& k : q) {
    if (!out.empty()) out += ' ';
    if (!k.extended()) {
      out += k.code == 13 ? "Enter" : k.code == 27 ? "Esc" : std::string(1, static_cast<char>(k.code));
      continue;
    }
    const std::uint8_t s = k.code;
    out += s == scan::kLeft ? "L" : s == scan::kRight ? "R" : s == scan::kUp ? "U"
           : s == scan::kDown ? "D" : "?";
  }
  return out;
}

// keys needs one entry for each tick, an empty string where the tick queues nothing.
struct Case {
  const char* what;
  bool editor;             // the editor's steps 2 and 5
  std::vector<Tick> ticks;
  std::vector<std::string> keys;  // after each tick, the keys it queued
};

// Motion adds up per axis, and an axis gives keys once its sum is greater than the step, as many
// as sum / step: with steps of 20, -45 gives two Left, 20 gives none and 21 gives one. A queued
// key zeroes both sums, so a remainder is lost. In the row with 19 down and a click, the Enter
// wipes the 19; otherwise the 2 of the next tick would make 21 and a Down. A motion of 400 asks
// for 20 keys, of which 15 fit.
const Case kCases[] = {
    {"45 left gives two Left", false, {{-45, 0}}, {"L L"}},
    {"15 and 15 left give one Left in the second tick", false, {{-15, 0}, {-15, 0}}, {"", "L"}},
    {"25 right 30 down give Right and Down", false, {{25, 30}}, {"R D"}},
    {"25 right 10 down give Right; the 10 are dropped", false, {{25, 10}, {0, 15}}, {"R", ""}},
    {"exactly one step gives nothing yet", false, {{20, -20}, {1, 0}}, {"", "R"}},
    {"the rest of a step is dropped", false, {{45, 0}, {10, 0}, {6, 0}}, {"R R", "", ""}},
    {"division truncates towards zero", false, {{-59, 0}, {0, 61}}, {"L L", "D D D"}},
    {"small motion adds up over ticks", false, {{7, 0}, {7, 0}, {7, 0}}, {"", "", "R"}},
    {"vertical from the sum before the Right cleared it", false, {{30, -25}}, {"R U"}},
    {"one click is Enter", false, {{0, 0, 1}}, {"Enter"}},
    {"two clicks in one tick are none", false, {{0, 0, 2}, {0, 0, 1}}, {"", "Enter"}},
    {"the right button is Esc", false, {{0, 0, 0, 1}}, {"Esc"}},
    {"both buttons, left first", false, {{0, 0, 1, 1}}, {"Enter Esc"}},
    {"motion keys come before the click", false, {{-21, 21, 1}}, {"L D Enter"}},
    {"a key clears the motion of the other axis", false, {{0, 19, 1}, {0, 2}}, {"Enter", ""}},
    {"wheel: one line a notch", false, {{0, 0, 0, 0, 2}, {0, 0, 0, 0, -1}}, {"D D", "U"}},
    {"7 right at step 2 give three Right", true, {{7, 0}}, {"R R R"}},
    {"editor: 11 down at step 5 give two Down", true, {{0, 11}}, {"D D"}},
    {"editor: one cell across and down", true,
     {{platform::kUnitsPerColumn, 0}, {0, platform::kUnitsPerRow}}, {"R", "D"}},
    {"editor: three lines a wheel notch", true, {{0, 0, 0, 0, -1}}, {"U U U"}},
    {"a full queue drops the new keys", false, {{400, 0, 1}}, {"R R R R R R R R R R R R R R R"}},
    {"huge motion saturates, never turns round", false, {{40000, 0}, {-40000, 0}},
     {"R R R R R R R R R R R R R R R", "L L L L L L L L L L L L L L L"}},
};

TEST(MouseTick, KeysOfEachTick) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    FakeMouse mouse;
    shell::MouseState m;
    if (c.editor) shell::SetMouseSteps(m, shell::kEditorStepX, shell::kEditorStepY);
    ASSERT_EQ(c.ticks.size(), c.keys.size());
    for (std::size_t i = 0; i < c.ticks.size(); ++i) {
      mouse.now = c.ticks[i];
      std::deque<platform::KeyEvent> queue;
      shell::MouseTickHook(m, mouse, queue);
      EXPECT_EQ(Names(queue), c.keys[i]) << "tick " << i + 1;
    }
  }
}

// The menu bar waiting for a key. Over the items that reach the board at
// once (Run, Terminal) only the hand's sideways motion and the buttons count:
// Down there would run the item, so vertical motion and the wheel make no key
// and their sum is dropped. The bar's highlight at each tick is given, 0 while
// the bar does not wait (a pull-down is open).
constexpr int kFile = 1, kEdit = 2, kCompile = 3, kRun = 4, kTerminal = 5, kHexedit = 6;

struct BarCase {
  const char* what;
  std::vector<int> highlight;  // at each tick
  std::vector<Tick> ticks;
  std::vector<std::string> keys;
};

const BarCase kBarCases[] = {
    {"down over File opens it", {kFile}, {{0, 30}}, {"D"}},
    {"the wheel over Edit runs it", {kEdit}, {{0, 0, 0, 0, 1}}, {"D"}},
    {"down over Run makes no key", {kRun}, {{0, 30}}, {""}},
    {"up over Terminal makes no key", {kTerminal}, {{0, -30}}, {""}},
    {"the wheel over Run and Terminal makes no key", {kRun, kTerminal},
     {{0, 0, 0, 0, 2}, {0, 0, 0, 0, -1}}, {"", ""}},
    {"motion summed over Run is dropped, not kept for Compile", {kRun, kCompile},
     {{0, 15}, {0, 15}}, {"", ""}},
    {"a long way down over Terminal is dropped as well", {kTerminal, kHexedit},
     {{0, 300}, {0, 10}}, {"", ""}},
    {"a click still runs Run", {kRun}, {{0, 30, 1}}, {"Enter"}},
    {"the right button is still Esc over Terminal", {kTerminal}, {{0, 0, 0, 1}}, {"Esc"}},
    {"sideways motion still moves the highlight off Run", {kRun}, {{-25, 0}}, {"L"}},
    {"right onto Run in the same tick makes no Down", {kCompile}, {{25, 30}}, {"R"}},
    {"left onto Terminal in the same tick makes no Down", {kHexedit}, {{-25, 30}}, {"L"}},
    {"left off Run in the same tick: the Down opens Compile", {kRun}, {{-25, 30}}, {"L D"}},
    {"past Terminal to Hexedit: the Down opens it", {kRun}, {{45, 30}}, {"R R D"}},
    {"Right at the bar's end stays on Hexedit", {kHexedit}, {{25, 30}}, {"R D"}},
    {"Left at the bar's start stays on File", {kFile}, {{-25, 30}}, {"L D"}},
    {"far left from Hexedit ends on File", {kHexedit}, {{-200, 30}}, {"L L L L L L L L L L D"}},
    {"a pull-down open: down moves in it", {0}, {{0, 30}}, {"D"}},
};

TEST(MouseTick, OverRunAndTerminalOnlySidewaysMotionAndButtonsCount) {
  for (const BarCase& c : kBarCases) {
    SCOPED_TRACE(c.what);
    FakeMouse mouse;
    shell::MouseState m;
    ASSERT_EQ(c.ticks.size(), c.keys.size());
    ASSERT_EQ(c.ticks.size(), c.highlight.size());
    for (std::size_t i = 0; i < c.ticks.size(); ++i) {
      m.Bar = {c.highlight[i], kHexedit, (1u << kRun) | (1u << kTerminal)};
      mouse.now = c.ticks[i];
      std::deque<platform::KeyEvent> queue;
      shell::MouseTickHook(m, mouse, queue);
      EXPECT_EQ(Names(queue), c.keys[i]) << "tick " << i + 1;
    }
  }
}

TEST(MouseTick, KeysJoinTheTypedOnesAndAFullQueueDropsTheNew) {
  using platform::KeyEvent;
  platform::ScriptedKeys typed;
  platform::VirtualClock clock;
  FakeMouse mouse;
  shell::MouseState m;
  shell::MouseKeys keys(typed, clock, m);
  keys.Attach(&mouse);
  // Three typed keys waiting.
  typed.Key('a').Extended(scan::kF1).Key('b');
  mouse.now = {-300, 0, 1};
  keys.Tick();
  EXPECT_EQ(typed.pending(), 0u) << "the typed keys joined the queue first";
  EXPECT_EQ(keys.queued().size(), 3u + 12u);
  EXPECT_EQ(keys.queued().size(), shell::kKeyQueueCapacity);
  // Typed keys are never dropped; the mouse's find the queue full.
  typed.Key('z');
  mouse.now = {0, 0, 0, 1};
  keys.Tick();
  EXPECT_EQ(keys.queued().size(), shell::kKeyQueueCapacity + 1);
  std::vector<KeyEvent> read;
  while (keys.KeyPressed()) read.push_back(keys.ReadKeyEvent());
  ASSERT_EQ(read.size(), shell::kKeyQueueCapacity + 1);
  EXPECT_EQ(read[0], KeyEvent::Char('a'));
  EXPECT_EQ(read[1], KeyEvent::Extended(scan::kF1));
  EXPECT_EQ(read[2], KeyEvent::Char('b'));
  EXPECT_EQ(read[14], KeyEvent::Extended(scan::kLeft)) << "the Enter found the queue full";
  EXPECT_EQ(read[15], KeyEvent::Char('z')) << "the Esc found the queue full";
}

TEST(MouseTick, EveryKeyClearsBothSums) {
  FakeMouse mouse;
  shell::MouseState m;
  std::deque<platform::KeyEvent> queue;
  mouse.now = {15, -12};
  shell::MouseTickHook(m, mouse, queue);
  EXPECT_EQ(m.MouseSumX, 15);
  EXPECT_EQ(m.MouseSumY, -12);
  mouse.now = {0, 0, 0, 1};
  shell::MouseTickHook(m, mouse, queue);
  EXPECT_EQ(Names(queue), "Esc");
  EXPECT_EQ(m.MouseSumX, 0);
  EXPECT_EQ(m.MouseSumY, 0);
}

TEST(MouseTick, NoKeysWhileTheDriverTakesNone) {
  FakeMouse mouse;
  mouse.takes_keys = false;
  shell::MouseState m;
  std::deque<platform::KeyEvent> queue;
  mouse.now = {45, 0, 1};
  shell::MouseTickHook(m, mouse, queue);
  EXPECT_EQ(Names(queue), "");
  EXPECT_EQ(m.MouseSumX, 0) << "the motion is used up all the same";
}

// The wrapper over scripted keys and a fake mouse on the virtual clock.
struct MouseKeysRig {
  platform::ScriptedKeys typed;
  platform::VirtualClock clock;
  FakeMouse mouse;
  shell::MouseState state;
  shell::MouseKeys keys{typed, clock, state};
  platform::Waiter waiter{keys, clock};
  MouseKeysRig() {
    keys.Attach(&mouse);
    waiter.Watch(keys);
  }
  void At(std::uint64_t ms) { clock.AdvanceUs(ms * 1000 - clock.NowUs()); }
};

// What came is read at the first tick boundary after it came (every 55 ms
// on the clock), whether or not a key is read meanwhile; the keys wait.
TEST(MouseKeys, TheTickReadsTheMouseEvery55MsWhileNoKeyIsRead) {
  struct Case {
    const char* what;
    std::uint64_t came_ms;   // when the motion came
    std::uint64_t ready_ms;  // when its keys wait
  } cases[] = {
      {"at the start of a tick", 0, 55},
      {"within the first tick", 10, 55},
      {"just before a tick", 54, 55},
      {"on a tick's boundary", 55, 110},
      {"in a later tick", 170, 220},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MouseKeysRig rig;
    rig.At(c.came_ms);
    rig.keys.RunDue();  // the look that finds nothing waiting yet
    rig.mouse.Came({25, 0});
    for (std::uint64_t t = c.came_ms; t < c.ready_ms; ++t) {
      rig.At(t);
      rig.keys.RunDue();
      ASSERT_TRUE(rig.keys.queued().empty()) << t;
    }
    EXPECT_EQ(rig.keys.MsUntilDue(), 1);
    rig.At(c.ready_ms);
    EXPECT_EQ(rig.keys.MsUntilDue(), 0);
    rig.keys.RunDue();
    EXPECT_EQ(Names(rig.keys.queued()), "R");
    EXPECT_EQ(rig.mouse.reads, 1);
    EXPECT_EQ(rig.keys.MsUntilDue(), -1) << "nothing came since";
  }
}

// A wait for a key lets the virtual clock pass up to the tick, where the
// mouse's key comes; a pause of the clock (a transfer, while no key is read)
// runs the ticks as well, and the keys stay queued, fifteen at the most.
TEST(MouseKeys, AWaitEndsAtTheTickWithTheMousesKey) {
  MouseKeysRig rig;
  rig.At(10);
  rig.mouse.Came({0, 45});
  EXPECT_TRUE(rig.waiter.WaitForKey(500));
  EXPECT_EQ(rig.clock.NowMs(), 55u);
  EXPECT_EQ(rig.clock.delays(), (std::vector<std::uint16_t>{45}));
  EXPECT_TRUE(rig.keys.KeyPressed());
  EXPECT_EQ(rig.keys.ReadKeyEvent(), platform::KeyEvent::Extended(scan::kDown));
  EXPECT_EQ(rig.keys.ReadKeyEvent(), platform::KeyEvent::Extended(scan::kDown));
  EXPECT_FALSE(rig.keys.KeyPressed());

  // Ten ticks of motion while the program only pauses: 4 Right each, the
  // last ones dropped once fifteen wait.
  for (int tick = 2; tick < 12; ++tick) {
    rig.mouse.Came({85, 0});
    rig.waiter.Idle(20);  // takes the news
    rig.At(static_cast<std::uint64_t>(tick) * 55);
    rig.waiter.Idle(20);
  }
  EXPECT_EQ(rig.mouse.reads, 1 + 10);
  EXPECT_EQ(rig.keys.queued().size(), shell::kKeyQueueCapacity);
  EXPECT_EQ(rig.typed.reads(), 0u) << "no key was read";
  int right = 0;
  while (rig.keys.KeyPressed()) right += rig.keys.ReadKeyEvent() == platform::KeyEvent::Extended(scan::kRight);
  EXPECT_EQ(right, 15);
}

// Without a driver the keys pass as they are, and nothing is due.
TEST(MouseKeys, WithoutADriverTheKeysPassAsTheyAre) {
  platform::ScriptedKeys typed;
  platform::VirtualClock clock;
  shell::MouseState state;
  shell::MouseKeys keys(typed, clock, state);
  typed.Key('a').Paste("b");
  EXPECT_TRUE(keys.KeyPressed());
  EXPECT_FALSE(keys.PastedKeyWaiting());
  EXPECT_EQ(keys.ReadKeyEvent(), platform::KeyEvent::Char('a'));
  EXPECT_TRUE(keys.PastedKeyWaiting());
  EXPECT_EQ(keys.ReadKeyEvent(), platform::KeyEvent::Char('b', true));
  EXPECT_EQ(keys.MsUntilDue(), -1);
  typed.RequestEnd();
  EXPECT_TRUE(keys.EndRequested());
}

// The end request answers Esc at once, also with the mouse's keys waiting.
TEST(MouseKeys, TheEndAnswersEscOverQueuedKeys) {
  MouseKeysRig rig;
  rig.mouse.now = {0, 0, 1};
  rig.keys.Tick();
  ASSERT_EQ(Names(rig.keys.queued()), "Enter");
  rig.typed.RequestEnd();
  EXPECT_TRUE(rig.keys.KeyPressed());
  EXPECT_FALSE(rig.keys.PastedKeyWaiting());
  EXPECT_EQ(rig.keys.ReadKeyEvent(), platform::KeyEvent::Char(27));
}

// The start-up installs the hook where there is a mouse; the editor runs with
// the finer steps and the wheel's three lines, and gives them back.
struct MouseInShell : shell_test::ShellFixture {
  // The app gets a pointer to it, which has to be set before Start, where the hook is installed.
  FakeMouse mouse;
};

TEST_F(MouseInShell, EditorStepsWhileTheEditorRuns) {
  app->mouse_driver = &mouse;
  Start();
  ASSERT_TRUE(app->mouse_keys.attached());
  EXPECT_EQ(app->mouse.MouseStepX, 20);
  EXPECT_EQ(app->mouse.MouseStepY, 20);
  std::vector<std::pair<int, int>> during;
  keys.before_read = [&] { during.emplace_back(app->mouse.MouseStepX, app->mouse.MouseStepY); };
  keys.Key(27);
  app->commands->EditSource();
  keys.before_read = nullptr;
  ASSERT_FALSE(during.empty());
  for (const auto& steps : during) EXPECT_EQ(steps, (std::pair<int, int>{2, 5}));
  EXPECT_EQ(app->mouse.MouseStepX, 20);
  EXPECT_EQ(app->mouse.MouseStepY, 20);
  EXPECT_EQ(app->mouse.WheelLines, 1);

  // The tick reads the mouse into the app's sums; its key is read as a typed one.
  mouse.now = {25, 0};
  app->mouse_keys.Tick();
  EXPECT_EQ(Names(app->mouse_keys.queued()), "R");
  EXPECT_TRUE(ui::KeyWaiting(app->ui));
  EXPECT_EQ(ui::ReadKeyCode(app->ui), platform::key::kRight);
  shell::ShutDown(*app);
  EXPECT_FALSE(app->mouse_keys.attached()) << "removed at the end";
}

// The main loop tells the mouse where the bar's highlight stands: at each
// key the bar reads, a pointer moved down makes Down except over Run and
// Terminal; in the pull-down it opened, the bar no longer waits.
TEST_F(MouseInShell, TheBarTellsTheMouseWhereItsHighlightStands) {
  app->mouse_driver = &mouse;
  Start();
  ASSERT_TRUE(app->mouse_keys.attached());
  std::map<int, std::string> down_makes;  // by the highlight at the read
  keys.before_read = [&] {
    mouse.now = {0, 30};
    std::deque<platform::KeyEvent> queue;
    shell::MouseTickHook(app->mouse, mouse, queue);
    down_makes[app->mouse.Bar.highlight] = Names(queue);
  };
  // Right to Hexedit, back to File, Down opens the File menu, Esc closes it.
  for (int i = 0; i < 5; ++i) keys.Extended(scan::kRight);
  for (int i = 0; i < 5; ++i) keys.Extended(scan::kLeft);
  keys.Extended(scan::kDown).Key(27);
  shell::MainLoopPass(*app);
  keys.before_read = nullptr;
  const std::map<int, std::string> expected = {
      {0, "D"}, {kFile, "D"}, {kEdit, "D"}, {kCompile, "D"},
      {kRun, ""}, {kTerminal, ""}, {kHexedit, "D"}};
  EXPECT_EQ(down_makes, expected);
  EXPECT_EQ(app->mouse.Bar.highlight, 0) << "the pass has ended";
}

TEST_F(MouseInShell, NoHookWithoutAMouse) {
  mouse.present = false;
  app->mouse_driver = &mouse;
  Start();
  EXPECT_FALSE(app->mouse_keys.attached());
  EXPECT_FALSE(app->files.set_mouse_steps);
}

}  // namespace
