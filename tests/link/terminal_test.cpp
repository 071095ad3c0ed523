#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <memory>
#include <vector>

#include "link_rig.h"
#include "tests/support/screen_rows.h"
#include "platform/cp437.h"

namespace {

using link_test::Rig;
using namespace platform::literals;
using platform::SerialFault;

// Send window interior starts at (2, 5), receive window interior at (36, 5).
constexpr int kSendCol = 2, kRecvCol = 36, kFirstRow = 5;

struct Typed {
  Rig rig;
  platform::Screen last;  // the screen before the final key was read
  explicit Typed(const std::function<void(platform::ScriptedKeys&)>& script) {
    script(rig.keys);
    rig.keys.before_read = [this] { last = rig.screen; };
    targetlink::RunTerminal(rig.ui, rig.port);
  }
  std::string At(int col, int row, int len) const {
    return test_support::RowText(last, row, col, col + len - 1);
  }
  std::vector<std::uint8_t> Sent() const { return rig.line ? rig.line->sent() : std::vector<std::uint8_t>{}; }
};

TEST(Terminal, TypedNumbersGoOutAsTheirLowEightBits) {
  struct Case {
    std::string_view typed;
    std::vector<std::uint8_t> sent;
    std::string_view echo;
  } cases[] = {
      {"65\r", {65}, "65"},
      {"300\r", {44}, "300"},
      {"256\r", {0}, "256"},
      {"\r", {}, ""},
      {"0\r", {0}, "0"},
      {"2147483647\r", {255}, "2147483647"},
      {"2147483648\r", {}, "2147483648"},
      {"99999999999\r", {}, "99999999999"},
      {"a1 b-2\t\r", {12}, "12"},
      {"007\r", {7}, "007"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Typed t([&](platform::ScriptedKeys& k) { k.Type(c.typed).Key(27); });
    EXPECT_EQ(t.Sent(), c.sent);
    EXPECT_EQ(t.At(kSendCol, kFirstRow + 1, 28),
              std::string(c.echo) + std::string(28 - c.echo.size(), ' '));
    EXPECT_EQ(t.rig.ui.windows.count, 0);
  }
}

TEST(Terminal, OpensItsTwoWindowsWithTheirTitlesAndClosesThem) {
  Typed t([](platform::ScriptedKeys& k) { k.Key(27); });
  EXPECT_EQ(t.At(kSendCol, kFirstRow, 27), "Bytes eingeben,  Esc = Ende");
  EXPECT_EQ(t.last.at(1, 4).ch, 0xC9);
  EXPECT_EQ(t.last.at(30, 24).ch, 0xBC);
  EXPECT_EQ(t.last.at(35, 4).ch, 0xC9);
  EXPECT_EQ(t.last.at(80, 24).ch, 0xBC);
  std::string top;
  for (int c = 1; c <= 80; ++c) top.push_back(static_cast<char>(t.last.at(c, 4).ch));
  const auto send = top.find(" Senden ");
  const auto recv = top.find(" Empfangen ");
  ASSERT_NE(send, std::string::npos);
  ASSERT_NE(recv, std::string::npos);
  EXPECT_LT(send, 30u);
  EXPECT_GT(recv, 34u);
  EXPECT_EQ(t.rig.RowText(4), std::string(80, ' '));  // closed, screen restored
  EXPECT_TRUE(t.Sent().empty());
}

TEST(Terminal, SeveralLinesEachOnItsOwnRow) {
  Typed t([](platform::ScriptedKeys& k) { k.Type("1\r\r22\r333").Key(27); });
  EXPECT_EQ(t.Sent(), (std::vector<std::uint8_t>{1, 22}));
  EXPECT_EQ(t.At(kSendCol, kFirstRow + 1, 3), "1  ");
  EXPECT_EQ(t.At(kSendCol, kFirstRow + 2, 3), "   ");
  EXPECT_EQ(t.At(kSendCol, kFirstRow + 3, 3), "22 ");
  EXPECT_EQ(t.At(kSendCol, kFirstRow + 4, 3), "333");  // Esc drops it
}

// Each pasted line is one number, sent as if typed with Enter, the last one
// too; CR LF is one line end; a pasted Esc ends nothing.
TEST(Terminal, EachPastedLineIsSentAsANumber) {
  struct Case {
    const char* what;
    std::string typed_before;
    std::string paste;
    std::vector<std::uint8_t> sent;
    std::vector<std::string> rows;  // the send window's rows after its first
  } cases[] = {
      {"lines of every end", "", "65\r\n300\n7\r8", {65, 44, 7, 8}, {"65", "300", "7", "8"}},
      {"the paste goes on from typed digits", "1", "2\n3\n", {12, 3}, {"12", "3"}},
      {"an empty line sends nothing", "", "5\n\n6", {5, 6}, {"5", "", "6"}},
      {"letters and Esc do nothing", "", "4a\x1b" "2\n", {42}, {"42"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Typed t([&](platform::ScriptedKeys& k) { k.Type(c.typed_before).Paste(c.paste).Key(27); });
    EXPECT_EQ(t.Sent(), c.sent);
    for (std::size_t i = 0; i < c.rows.size(); ++i)
      EXPECT_EQ(t.At(kSendCol, kFirstRow + 1 + static_cast<int>(i), 4),
                c.rows[i] + std::string(4 - c.rows[i].size(), ' '));
    EXPECT_EQ(t.rig.ui.windows.count, 0);
  }
}

TEST(Terminal, ExtendedKeysAddOnlyAScanCodeThatIsADigit) {
  // Alt+B is 0, 48 ("0"); Left is 0, 75 ("K"); F1 is 0, 59 (";").
  Typed t([](platform::ScriptedKeys& k) {
    k.Type("1").Extended(platform::scan::kAltB).Extended(platform::scan::kLeft);
    k.Extended(platform::scan::kF1).Key('\r').Key(27);
  });
  EXPECT_EQ(t.Sent(), std::vector<std::uint8_t>{10});
  EXPECT_EQ(t.At(kSendCol, kFirstRow + 1, 3), "10 ");
}

TEST(Terminal, ReceivedBytesShowAsNumbersOnTheRight) {
  Rig rig;
  rig.prepare = [](platform::MemorySerialLine& l) {
    const std::uint8_t bytes[] = {13, 0, 255, 10, 65};
    l.Feed(bytes);
  };
  // No key typed: each pass shows one byte, then the end of the script
  // gives Esc.
  platform::Screen at_esc;
  rig.keys.before_read = [&] { at_esc = rig.screen; };
  targetlink::RunTerminal(rig.ui, rig.port);
  std::string right;
  for (int c = kRecvCol; c < kRecvCol + 20; ++c)
    right.push_back(static_cast<char>(at_esc.at(c, kFirstRow).ch));
  EXPECT_EQ(right, "13 0 255 10 65      ");
  EXPECT_EQ(at_esc.at(kRecvCol, kFirstRow + 1).ch, ' ');
  EXPECT_EQ(at_esc.at(kRecvCol, kFirstRow).attr, 0x07);
  EXPECT_TRUE(rig.clock.delays().empty());
}

TEST(Terminal, BytesArrivingMidNumberLeaveTheDigitsAlone) {
  Rig rig;
  rig.keys.Type("12\r").Key(27);
  platform::Screen at_enter;
  rig.keys.before_read = [&] {
    if (rig.keys.reads() == 1) rig.line->Feed(7);  // before "2" is read
    if (rig.keys.reads() == 2) {                    // before Enter
      rig.line->Feed(8);
      rig.line->Feed(9);
    }
    if (rig.keys.reads() == 3) at_enter = rig.screen;
  };
  targetlink::RunTerminal(rig.ui, rig.port);
  EXPECT_EQ(rig.line->sent(), std::vector<std::uint8_t>{12});
  std::string right, left;
  for (int c = kRecvCol; c < kRecvCol + 8; ++c) right.push_back(static_cast<char>(at_enter.at(c, kFirstRow).ch));
  for (int c = kSendCol; c < kSendCol + 4; ++c) left.push_back(static_cast<char>(at_enter.at(c, kFirstRow + 1).ch));
  // One byte per pass: 7 with "2", 8 with Enter, 9 with Esc.
  EXPECT_EQ(right, "7 8     ");
  EXPECT_EQ(left, "12  ");
  EXPECT_EQ(rig.line->incoming(), 0u);
}

TEST(Terminal, EscMidNumberSendsNothing) {
  Typed t([](platform::ScriptedKeys& k) { k.Type("123").Key(27).Type("4\r"); });
  EXPECT_TRUE(t.Sent().empty());
  EXPECT_EQ(t.rig.keys.pending(), 2u);
}

TEST(Terminal, KeepsTheLineStateOfTheTransferBefore) {
  Rig rig;
  ASSERT_TRUE(targetlink::EnsureOpen(rig.port));
  rig.line->SetModemControl(1);
  rig.keys.Type("5\r").Key(27);
  targetlink::RunTerminal(rig.ui, rig.port);
  EXPECT_EQ(rig.line->modem_values(), std::vector<std::uint8_t>{1});
  EXPECT_EQ(rig.line->sent(), std::vector<std::uint8_t>{5});
  EXPECT_EQ(rig.opens, 1);
}

TEST(Terminal, LostLineIsReportedAndTheTerminalEndsAfterAKey) {
  struct Case {
    SerialFault open_fault;
    std::size_t fail_after;  // calls on an opened line before it fails
    std::string_view message;
  } cases[] = {
      {SerialFault::kMissing, 0, "Schnittstelle COM2 nicht vorhanden."},
      {SerialFault::kNone, 0, "Verbindung zu COM2 unterbrochen."},
      {SerialFault::kNone, 4, "Verbindung zu COM2 unterbrochen."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail_after);
    Rig rig;
    rig.open_fault = c.open_fault;
    rig.prepare = [&](platform::MemorySerialLine& l) {
      l.FailAfter(c.fail_after, SerialFault::kDisconnected);
    };
    rig.keys.Type("1\r2\r3\r");
    std::string screen_text;
    rig.keys.before_read = [&] {
      screen_text.clear();
      for (int r = 1; r <= 25; ++r) screen_text += rig.RowText(r) + "|";
    };
    targetlink::RunTerminal(rig.ui, rig.port);
    // Whole on one row: the send window is too narrow for it, the box is not.
    EXPECT_NE(screen_text.find(c.message), std::string::npos) << screen_text;
    EXPECT_NE(screen_text.find("Bitte eine Taste drücken."_cp), std::string::npos) << screen_text;
    EXPECT_EQ(rig.ui.windows.count, 0);
    EXPECT_EQ(rig.RowText(4), std::string(80, ' '));
  }
}

// Keys that come through a descriptor, as from a real terminal: the wait is
// recorded, and the script's keys show only after a wait.
class DescriptorKeys : public platform::KeySource {
 public:
  explicit DescriptorKeys(int fd) : fd_(fd) {}
  std::deque<std::uint8_t> queue;
  std::vector<int> waits;  // the time-out of each wait
  bool KeyPressed() override { return woken_ && !queue.empty(); }
  std::uint8_t ReadKey() override {
    const std::uint8_t k = queue.empty() ? 27 : queue.front();
    if (!queue.empty()) queue.pop_front();
    woken_ = false;
    return k;
  }
  int PollFd() const override { return fd_; }
  bool WaitForKeyOrFd(int, int timeout_ms) override {
    waits.push_back(timeout_ms);
    woken_ = true;
    return true;
  }

 private:
  int fd_;
  bool woken_ = false;
};

// The line of a real device or socket: a descriptor to wait on.
class DescriptorLine : public link_test::ForwardingLine {
 public:
  DescriptorLine(platform::MemorySerialLine& to, int fd) : ForwardingLine(to), fd_(fd) {}
  int PollFd() const override { return fd_; }

 private:
  int fd_;
};

TEST(Terminal, IdleWaitHasNoBoundWhenKeysAndLineBothHaveDescriptors) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  platform::Screen screen;
  platform::Console console{screen};
  DescriptorKeys keys(pipe_fds[0]);
  platform::VirtualClock clock;
  ui::Ui ui{screen, console, keys, clock};
  platform::MemorySerialLine memory(clock);
  targetlink::SerialPort port;
  port.com_number = 2;
  port.device = "/dev/ttyUSB0";
  port.opener = [&](const std::string&, platform::SerialError&) -> std::unique_ptr<platform::SerialLine> {
    return std::make_unique<DescriptorLine>(memory, pipe_fds[1]);
  };
  keys.queue = {'7', 13, 27};
  targetlink::RunTerminal(ui, port);
  EXPECT_EQ(memory.sent(), std::vector<std::uint8_t>{7});
  // One wait before each key; none of them wakes on a timer.
  EXPECT_EQ(keys.waits, (std::vector<int>{-1, -1, -1}));
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

}  // namespace
