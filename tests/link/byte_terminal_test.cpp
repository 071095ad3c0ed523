#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "link_rig.h"
#include "tests/support/screen_rows.h"
#include "platform/cp437.h"
#include "platform/wait.h"

namespace {

using link_test::Rig;
using namespace platform::literals;
using serial::SerialFault;

// Send window interior starts at (2, 5), receive window interior at (36, 5).
constexpr int kSendCol = 2, kRecvCol = 36, kFirstRow = 5;

struct Typed {
  Rig rig;
  platform::Screen last;  // the screen before the final key was read
  explicit Typed(const std::function<void(platform::ScriptedKeys&)>& script) {
    script(rig.keys);
    rig.keys.before_read = [this] { last = rig.screen; };
    boardlink::RunByteTerminal(rig.ui, rig.port);
  }
  std::string At(int col, int row, int len) const {
    return test_support::RowText(last, row, col, col + len - 1);
  }
  std::vector<std::uint8_t> Sent() const { return rig.line ? rig.line->sent() : std::vector<std::uint8_t>{}; }
};

TEST(ByteTerminal, TypedNumbersGoOutAsTheirLowEightBits) {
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
    // The session ends once what was typed has left the line.
    ASSERT_FALSE(t.rig.line->events().empty());
    EXPECT_EQ(t.rig.line->events().back().kind, serial::SerialEvent::Kind::kDrain);
  }
}

TEST(ByteTerminal, OpensItsTwoWindowsWithTheirTitlesAndClosesThem) {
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

TEST(ByteTerminal, SeveralLinesEachOnItsOwnRow) {
  Typed t([](platform::ScriptedKeys& k) { k.Type("1\r\r22\r333").Key(27); });
  EXPECT_EQ(t.Sent(), (std::vector<std::uint8_t>{1, 22}));
  EXPECT_EQ(t.At(kSendCol, kFirstRow + 1, 3), "1  ");
  EXPECT_EQ(t.At(kSendCol, kFirstRow + 2, 3), "   ");
  EXPECT_EQ(t.At(kSendCol, kFirstRow + 3, 3), "22 ");
  EXPECT_EQ(t.At(kSendCol, kFirstRow + 4, 3), "333");  // Esc drops it
}

// Each pasted line is one number, sent as if typed with Enter, the last one
// too; CR LF is one line end; a pasted Esc ends nothing.
TEST(ByteTerminal, EachPastedLineIsSentAsANumber) {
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

TEST(ByteTerminal, ExtendedKeysAddOnlyAScanCodeThatIsADigit) {
  // Alt+B is 0, 48 ("0"); Left is 0, 75 ("K"); F1 is 0, 59 (";").
  Typed t([](platform::ScriptedKeys& k) {
    k.Type("1").Extended(platform::scan::kAltB).Extended(platform::scan::kLeft);
    k.Extended(platform::scan::kF1).Key('\r').Key(27);
  });
  EXPECT_EQ(t.Sent(), std::vector<std::uint8_t>{10});
  EXPECT_EQ(t.At(kSendCol, kFirstRow + 1, 3), "10 ");
}

TEST(ByteTerminal, ReceivedBytesShowAsNumbersOnTheRight) {
  Rig rig;
  rig.prepare = [](serial::MemorySerialLine& l) {
    const std::uint8_t bytes[] = {13, 0, 255, 10, 65};
    l.Feed(bytes);
  };
  // No key typed: the bytes are drawn, then the end of the script gives Esc.
  platform::Screen at_esc;
  rig.keys.before_read = [&] { at_esc = rig.screen; };
  boardlink::RunByteTerminal(rig.ui, rig.port);
  std::string right;
  for (int c = kRecvCol; c < kRecvCol + 20; ++c)
    right.push_back(static_cast<char>(at_esc.at(c, kFirstRow).ch));
  EXPECT_EQ(right, "13 0 255 10 65      ");
  EXPECT_EQ(at_esc.at(kRecvCol, kFirstRow + 1).ch, ' ');
  EXPECT_EQ(at_esc.at(kRecvCol, kFirstRow).attr, 0x07);
  EXPECT_TRUE(rig.clock.delays().empty());
}

// The rows of the receive window (44 columns) once the bytes have come.
std::vector<std::string> ReceivedRows(const std::vector<std::uint8_t>& bytes, int rows) {
  Rig rig;
  rig.prepare = [&](serial::MemorySerialLine& l) { l.Feed(bytes); };
  platform::Screen at_esc;
  rig.keys.before_read = [&] { at_esc = rig.screen; };
  boardlink::RunByteTerminal(rig.ui, rig.port);
  std::vector<std::string> out;
  for (int r = kFirstRow; r < kFirstRow + rows; ++r)
    out.push_back(test_support::RowText(at_esc, r, kRecvCol, kRecvCol + 43));
  return out;
}

std::string Pad44(std::string s) { return s + std::string(44 - s.size(), ' '); }

TEST(ByteTerminal, ANumberThatDoesNotFitWithItsBlankStartsANewRow) {
  auto repeat = [](std::string_view unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += unit;
    return s;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> rows;
  } cases[] = {
      // 11 x "255 " fill the row exactly: the next one starts the next row.
      {"exact fit", std::vector<std::uint8_t>(12, 255),
       {repeat("255 ", 11), Pad44("255 ")}},
      // 2 columns left for "255 ": the whole number goes to the next row.
      {"two left", [] {
         std::vector<std::uint8_t> b = {5};
         b.insert(b.end(), 11, 255);
         return b;
       }(),
       {Pad44("5 " + repeat("255 ", 10)), Pad44("255 ")}},
      // 3 columns left: "255" itself would fit, its blank would not.
      {"blank does not fit", [] {
         std::vector<std::uint8_t> b = {10, 1, 1, 1};  // "10 1 1 1 " is 9 wide
         b.insert(b.end(), 8, 255);                      // 9 + 32 = 41
         b.push_back(200);
         return b;
       }(),
       {Pad44("10 1 1 1 " + repeat("255 ", 8)), Pad44("200 ")}},
      // Short numbers still fill a row to its last column.
      {"single digits", std::vector<std::uint8_t>(23, 7),
       {repeat("7 ", 22), Pad44("7 ")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReceivedRows(c.bytes, 2), c.rows);
  }
}

// How the test expects a byte in each view: 0 decimal, 1 hex, 2 hex with the
// character (a middle dot for what is not printable ASCII).
std::string Shown(int view, std::uint8_t b) {
  char buf[16];
  if (view == 0) std::snprintf(buf, sizeof buf, "%u ", b);
  if (view == 1) std::snprintf(buf, sizeof buf, "%02X ", b);
  if (view == 2)
    std::snprintf(buf, sizeof buf, "%02X=%c ", b, b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '\xFA');
  return buf;
}

// The rows of 44 that the bytes fill, no unit broken across two; a full row
// moves the cursor on, so it is followed by an empty one. The last 19 are
// what the window shows.
std::vector<std::string> LastRows(int view, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> rows(1);
  for (std::uint8_t b : bytes) {
    const std::string unit = Shown(view, b);
    if (!rows.back().empty() && rows.back().size() + unit.size() > 44) rows.emplace_back();
    rows.back() += unit;
    if (rows.back().size() == 44) rows.emplace_back();
  }
  std::vector<std::string> shown;
  for (std::size_t i = rows.size() > 19 ? rows.size() - 19 : 0; i < rows.size(); ++i)
    shown.push_back(Pad44(rows[i]));
  while (shown.size() < 19) shown.push_back(std::string(44, ' '));
  return shown;
}

std::vector<std::uint8_t> AllValues() {
  std::vector<std::uint8_t> v(256);
  for (int i = 0; i < 256; ++i) v[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  return v;
}

// The title between the corners of the receive window's top row.
std::string ReceiveTitle(const platform::Screen& s) {
  std::string t;
  for (int c = 36; c <= 79; ++c)
    if (s.at(c, 4).ch != 0xCD) t.push_back(static_cast<char>(s.at(c, 4).ch));
  return t;
}

// The terminal with F2 pressed `presses` times and then `typed`; the bytes
// arrive after the last key but Esc, and the screen is kept once they are
// drawn.
struct Viewed {
  Rig rig;
  platform::Screen shown;
  Viewed(int presses, const std::vector<std::uint8_t>& bytes, std::string_view typed = "") {
    for (int i = 0; i < presses; ++i) rig.keys.Extended(platform::scan::kF2);
    rig.keys.Type(typed);
    rig.keys.Key('x');  // ignored in every view: its pass draws the bytes
    const std::size_t feed_at = 2 * static_cast<std::size_t>(presses) + typed.size();
    rig.keys.Key(27);
    rig.keys.before_read = [&, feed_at] {
      if (rig.keys.reads() == feed_at) rig.line->Feed(bytes);
      if (rig.keys.reads() == feed_at + 1) shown = rig.screen;
    };
    boardlink::RunByteTerminal(rig.ui, rig.port);
  }
  std::vector<std::string> Window() const {
    std::vector<std::string> rows;
    for (int r = kFirstRow; r < kFirstRow + 19; ++r)
      rows.push_back(test_support::RowText(shown, r, kRecvCol, kRecvCol + 43));
    return rows;
  }
};

TEST(ByteTerminal, F2CyclesDecimalHexAndHexWithTheCharacter) {
  struct Case {
    int presses;
    int view;
    std::string_view title;
  } cases[] = {
      {0, 0, " Empfangen "},
      {1, 1, " Empfangen (hex) "},
      {2, 2, " Empfangen (hex+Zeichen) "},
      {3, 0, " Empfangen "},
      {4, 1, " Empfangen (hex) "},
  };
  const std::vector<std::uint8_t> bytes = {0, 9, 10, 13, 32, 65, 97, 126, 127, 128, 255};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.presses);
    Viewed v(c.presses, bytes);
    EXPECT_EQ(ReceiveTitle(v.shown), c.title);
    EXPECT_EQ(v.Window(), LastRows(c.view, bytes));
    EXPECT_EQ(v.shown.at(kRecvCol, kFirstRow).attr, 0x07);
    EXPECT_EQ(v.rig.ui.windows.count, 0);
  }
}

TEST(ByteTerminal, EveryByteValueInEveryViewWholeOnItsRow) {
  for (int view = 0; view < 3; ++view) {
    SCOPED_TRACE(view);
    Viewed v(view, AllValues());
    EXPECT_EQ(v.Window(), LastRows(view, AllValues()));
  }
}

TEST(ByteTerminal, AViewSwitchStartsTheNewViewOnARowOfItsOwn) {
  Rig rig;
  rig.keys.Key('x').Extended(platform::scan::kF2).Key('x').Key(27);
  platform::Screen shown;
  rig.keys.before_read = [&] {
    if (rig.keys.reads() == 0) rig.line->Feed(std::vector<std::uint8_t>{1, 200});
    if (rig.keys.reads() == 3) rig.line->Feed(std::vector<std::uint8_t>{1, 200});
    if (rig.keys.reads() == 4) shown = rig.screen;
  };
  boardlink::RunByteTerminal(rig.ui, rig.port);
  EXPECT_EQ(test_support::RowText(shown, kFirstRow, kRecvCol, kRecvCol + 43), Pad44("1 200 "));
  EXPECT_EQ(test_support::RowText(shown, kFirstRow + 1, kRecvCol, kRecvCol + 43), Pad44("01 C8 "));
}

TEST(ByteTerminal, TypedNumbersReadInTheBaseOfTheView) {
  using platform::scan::kF2;
  struct Case {
    int presses;
    std::function<void(platform::ScriptedKeys&)> keys;
    std::vector<std::uint8_t> sent;
    std::string_view echo;  // the first number's row
  } cases[] = {
      {1, [](auto& k) { k.Type("41\r"); }, {0x41}, "41"},
      {1, [](auto& k) { k.Type("ff\r"); }, {0xFF}, "FF"},
      {2, [](auto& k) { k.Type("aB\r"); }, {0xAB}, "AB"},
      {1, [](auto& k) { k.Type("12C\r"); }, {0x2C}, "12C"},        // low eight bits
      {1, [](auto& k) { k.Type("7FFFFFFF\r"); }, {0xFF}, "7FFFFFFF"},
      {1, [](auto& k) { k.Type("80000000\r"); }, {}, "80000000"},  // beyond 32-bit signed
      {1, [](auto& k) { k.Type("g1 x-F\r"); }, {0x1F}, "1F"},      // not hex digits: ignored
      // F7 to F10 have "A" to "D" as scan codes: no digits; Alt+B's "0" is.
      {1, [](auto& k) {
         k.Type("1").Extended(platform::scan::kF7).Extended(platform::scan::kF10);
         k.Extended(platform::scan::kAltB).Key('\r');
       }, {0x10}, "10"},
      // In the decimal view the hex letters stay ignored.
      {0, [](auto& k) { k.Type("1a\r"); }, {1}, "1"},
      {3, [](auto& k) { k.Type("300\r"); }, {44}, "300"},
      // Digits typed before a switch are read in the view at Enter; a hex
      // letter does not convert in the decimal view.
      {0, [](auto& k) { k.Type("10").Extended(kF2).Key('\r'); }, {0x10}, "10"},
      {1, [](auto& k) { k.Type("A").Extended(kF2).Extended(kF2).Key('\r'); }, {}, "A"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(i);
    Typed t([&](platform::ScriptedKeys& k) {
      for (int p = 0; p < c.presses; ++p) k.Extended(kF2);
      c.keys(k);
      k.Key(27);
    });
    EXPECT_EQ(t.Sent(), c.sent);
    EXPECT_EQ(t.At(kSendCol, kFirstRow + 1, 28), std::string(c.echo) + std::string(28 - c.echo.size(), ' '));
  }
}

TEST(ByteTerminal, BackspaceTakesTheLastDigitFromNumberAndScreen) {
  constexpr std::uint8_t kBs = platform::key::kBackspace;
  struct Case {
    const char* what;
    std::function<void(platform::ScriptedKeys&)> keys;
    std::vector<std::uint8_t> sent;
    std::vector<std::string> rows;  // the send window from its second row
  } cases[] = {
      {"one digit", [](auto& k) { k.Type("12").Key(kBs).Type("3\r"); }, {13}, {"13", ""}},
      {"all digits, then more", [](auto& k) { k.Type("99").Key(kBs).Key(kBs).Type("7\r"); }, {7}, {"7", ""}},
      {"on an empty line: nothing", [](auto& k) { k.Key(kBs).Type("5\r"); }, {5}, {"5", ""}},
      {"all gone, Enter sends nothing", [](auto& k) { k.Type("4").Key(kBs).Key('\r').Type("6\r"); },
       {6}, {"", "6"}},
      {"a number is unchanged by what came before", [](auto& k) {
         k.Type("1\r").Key(kBs).Key(kBs).Type("2\r");
       }, {1, 2}, {"1", "2"}},
      {"hex view", [](auto& k) { k.Extended(platform::scan::kF2).Type("4f").Key(kBs).Type("1\r"); },
       {0x41}, {"41", ""}},
      // 30 digits wrap at the window's 28 columns; the third Backspace goes
      // back across the row end.
      {"across the row end", [](auto& k) {
         k.Type(std::string(27, '0') + "165").Key(kBs).Key(kBs).Key(kBs).Type("7\r");
       }, {7}, {std::string(27, '0') + "7", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Typed t([&](platform::ScriptedKeys& k) {
      c.keys(k);
      k.Key(27);
    });
    EXPECT_EQ(t.Sent(), c.sent);
    for (std::size_t r = 0; r < c.rows.size(); ++r)
      EXPECT_EQ(t.At(kSendCol, kFirstRow + 1 + static_cast<int>(r), 28),
                c.rows[r] + std::string(28 - c.rows[r].size(), ' '))
          << "row " << r;
  }
}

TEST(ByteTerminal, BytesArrivingMidNumberLeaveTheDigitsAlone) {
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
  boardlink::RunByteTerminal(rig.ui, rig.port);
  EXPECT_EQ(rig.line->sent(), std::vector<std::uint8_t>{12});
  std::string right, left;
  for (int c = kRecvCol; c < kRecvCol + 8; ++c) right.push_back(static_cast<char>(at_enter.at(c, kFirstRow).ch));
  for (int c = kSendCol; c < kSendCol + 4; ++c) left.push_back(static_cast<char>(at_enter.at(c, kFirstRow + 1).ch));
  // What has come is drawn at once: 7 with "2", 8 and 9 together with Enter.
  EXPECT_EQ(right, "7 8 9   ");
  EXPECT_EQ(left, "12  ");
  EXPECT_EQ(rig.line->incoming(), 0u);
}

TEST(ByteTerminal, EscMidNumberSendsNothing) {
  Typed t([](platform::ScriptedKeys& k) { k.Type("123").Key(27).Type("4\r"); });
  EXPECT_TRUE(t.Sent().empty());
  EXPECT_EQ(t.rig.keys.pending(), 2u);
}

TEST(ByteTerminal, KeepsTheLineStateOfTheTransferBefore) {
  Rig rig;
  ASSERT_TRUE(boardlink::EnsureOpen(rig.port));
  rig.line->SetModemControl(1);
  rig.keys.Type("5\r").Key(27);
  boardlink::RunByteTerminal(rig.ui, rig.port);
  EXPECT_EQ(rig.line->modem_values(), std::vector<std::uint8_t>{1});
  EXPECT_EQ(rig.line->sent(), std::vector<std::uint8_t>{5});
  EXPECT_EQ(rig.opens, 1);
}

TEST(ByteTerminal, LostLineIsReportedAndTheTerminalEndsAfterAKey) {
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
    rig.prepare = [&](serial::MemorySerialLine& l) {
      l.FailAfter(c.fail_after, SerialFault::kDisconnected);
    };
    rig.keys.Type("1\r2\r3\r");
    std::string screen_text;
    rig.keys.before_read = [&] {
      screen_text.clear();
      for (int r = 1; r <= 25; ++r) screen_text += rig.RowText(r) + "|";
    };
    boardlink::RunByteTerminal(rig.ui, rig.port);
    // Whole on one row: the send window is too narrow for it, the box is not.
    EXPECT_NE(screen_text.find(c.message), std::string::npos) << screen_text;
    EXPECT_NE(screen_text.find("Bitte eine Taste drücken."_cp), std::string::npos) << screen_text;
    EXPECT_EQ(rig.ui.windows.count, 0);
    EXPECT_EQ(rig.RowText(4), std::string(80, ' '));
  }
}

// Keys that come through a descriptor, as from a real terminal: the script's
// keys show only after a wait.
class DescriptorKeys : public platform::KeySource, public platform::WaitSource {
 public:
  explicit DescriptorKeys(int fd) : fd_(fd) {}
  std::deque<std::uint8_t> queue;
  bool woken = false;
  bool KeyPressed() override { return woken && !queue.empty(); }
  platform::KeyEvent ReadKeyEvent() override {
    const std::uint8_t k = queue.empty() ? 27 : queue.front();
    if (!queue.empty()) queue.pop_front();
    woken = false;
    return platform::KeyEvent::Char(k);
  }
  int WaitFd() const override { return fd_; }

 private:
  int fd_;
};

// A waiter that records the time-out of each wait for keys or the line, and
// lets a key come at once.
class RecordingWaiter : public platform::Waiter {
 public:
  RecordingWaiter(DescriptorKeys& keys, platform::Clock& clock) : Waiter(keys, clock), keys_(keys) {
    Watch(keys);
  }
  std::vector<int> waits;
  platform::Woke WaitForKeyOrLine(int line_fd, int timeout_ms) override {
    if (line_fd >= 0) {
      waits.push_back(timeout_ms);
      keys_.woken = true;
    }
    return keys_.KeyPressed() ? platform::Woke::kKey : platform::Woke::kTimeout;
  }

 private:
  DescriptorKeys& keys_;
};

// The line of a real device or socket: a descriptor to wait on.
class DescriptorLine : public link_test::ForwardingLine {
 public:
  DescriptorLine(serial::MemorySerialLine& to, int fd) : ForwardingLine(to), fd_(fd) {}
  int PollFd() const override { return fd_; }

 private:
  int fd_;
};

TEST(ByteTerminal, IdleWaitHasNoBoundWhenKeysAndLineBothHaveDescriptors) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  platform::Screen screen;
  platform::Console console{screen};
  DescriptorKeys keys(pipe_fds[0]);
  platform::VirtualClock clock;
  RecordingWaiter waiter(keys, clock);
  ui::Ui ui{screen, console, waiter};
  serial::MemorySerialLine memory(clock);
  boardlink::SerialPort port;
  port.com_number = 2;
  port.device = "/dev/ttyUSB0";
  port.opener = [&](const std::string&, serial::SerialError&) -> std::unique_ptr<serial::SerialLine> {
    return std::make_unique<DescriptorLine>(memory, pipe_fds[1]);
  };
  keys.queue = {'7', 13, 27};
  boardlink::RunByteTerminal(ui, port);
  EXPECT_EQ(memory.sent(), std::vector<std::uint8_t>{7});
  // One wait before each key; none of them wakes on a timer.
  EXPECT_EQ(waiter.waits, (std::vector<int>{-1, -1, -1}));
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
}

}  // namespace
