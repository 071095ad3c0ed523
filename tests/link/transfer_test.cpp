#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link_rig.h"
#include "platform/cp437.h"

namespace {

using namespace platform::literals;
using link_test::Rig;
using serial::SerialEvent;
using Kind = serial::SerialEvent::Kind;

std::array<std::uint8_t, 2048> Code() {
  std::array<std::uint8_t, 2048> code{};
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(i * 7 + 3);
  code[5] = 0xFF;
  code[6] = 0x0D;
  return code;
}

constexpr std::uint64_t kMs = 1000;

// The line as the transfer must drive it, with the time of every event.
std::vector<SerialEvent> Frame(std::span<const std::uint8_t> bytes) {
  std::vector<SerialEvent> ev = {{Kind::kModem, 0, 0}, {Kind::kFormat, 0, 0}, {Kind::kDiscard, 0, 0}};
  std::uint64_t t = 50 * kMs;
  ev.push_back({Kind::kModem, 3, t});
  t += 100 * kMs;
  ev.push_back({Kind::kModem, 1, t});
  t += 200 * kMs;
  for (auto b : bytes) {
    ev.push_back({Kind::kSend, b, t});
    t += 20 * kMs;
  }
  ev.push_back({Kind::kModem, 3, t});
  t += 100 * kMs;
  ev.push_back({Kind::kModem, 2, t});
  t += 100 * kMs;
  ev.push_back({Kind::kModem, 0, t});
  // Done once all of it has left the line.
  ev.push_back({Kind::kDrain, 0, t});
  return ev;
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string s;
  for (auto b : bytes) {
    constexpr char d[] = "0123456789ABCDEF";
    s += d[b >> 4];
    s += d[b & 15];
    s += ' ';
  }
  return s;
}

// The first `count` bytes of the code as the program.
std::span<const std::uint8_t> First(const std::array<std::uint8_t, 2048>& code, std::size_t count) {
  return std::span(code).first(count);
}

TEST(Transfer, LineSequenceAndPausesForEachProgramLength) {
  const int cases[] = {-1, 0, 4, 10, 512, 2048};  // bytes; -1: no program at all
  const auto code = Code();
  for (const int bytes : cases) {
    SCOPED_TRACE(testing::Message() << "bytes = " << bytes);
    Rig rig;
    std::optional<std::span<const std::uint8_t>> program;
    if (bytes >= 0) program = First(code, static_cast<std::size_t>(bytes));
    ASSERT_TRUE(boardlink::RunTransfer(rig.ui, rig.port, program, "DEMO.ROV"));
    std::vector<std::uint16_t> delays;
    if (bytes < 0) {
      EXPECT_EQ(rig.opens, 0);
      delays = {500};
    } else {
      ASSERT_NE(rig.line, nullptr);
      const auto expected = Frame(First(code, static_cast<std::size_t>(bytes)));
      ASSERT_EQ(rig.line->events().size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(ToString(rig.line->events()[i]), ToString(expected[i])) << "event " << i;
      EXPECT_EQ(rig.line->format(), serial::LineFormat{});
      EXPECT_EQ(rig.line->modem(), 0);
      delays = {50, 100, 200};
      delays.insert(delays.end(), static_cast<std::size_t>(bytes), 20);
      delays.insert(delays.end(), {100, 100, 500});
    }
    EXPECT_EQ(rig.clock.delays(), delays);
    EXPECT_EQ(rig.ui.windows.count, 0);
    EXPECT_EQ(rig.RowText(4), std::string(80, ' '));
  }
}

TEST(Transfer, WindowShowsTitleAndEveryByteInHex) {
  const auto code = Code();
  for (std::int16_t L : {9, 511}) {
    SCOPED_TRACE(L);
    Rig rig;
    platform::Screen shown;
    rig.clock.on_delay = [&](std::uint16_t ms) {
      if (ms == 500) shown = rig.screen;
    };
    boardlink::RunTransfer(rig.ui, rig.port, First(code, static_cast<std::size_t>(L) + 1),
                            "DEMO.ROV");
    EXPECT_EQ(shown.at(1, 4).ch, 0xC9);
    EXPECT_EQ(shown.at(80, 24).ch, 0xBC);
    std::string top;
    for (int c = 1; c <= 80; ++c) top.push_back(static_cast<char>(shown.at(c, 4).ch));
    EXPECT_NE(top.find("DEMO.ROV"), std::string::npos);
    std::string inside;
    for (int r = 5; r <= 23; ++r)
      for (int c = 2; c <= 79; ++c) inside.push_back(static_cast<char>(shown.at(c, r).ch));
    const std::string all = Hex(std::span(code).first(static_cast<std::size_t>(L) + 1));
    if (L == 9) {
      EXPECT_EQ(inside.substr(0, all.size()), all);
      EXPECT_EQ(inside.substr(all.size()), std::string(inside.size() - all.size(), ' '));
    } else {
      // More than the window holds: it scrolled, and the end is in view.
      const std::string tail = all.substr(all.size() - 300);
      EXPECT_NE(inside.find(tail), std::string::npos);
    }
    EXPECT_EQ(shown.at(2, 5).attr, 0x07);
  }
}

TEST(Transfer, MissingPortIsReportedInTheWindowAndWaitsForAKey) {
  Rig rig;
  rig.open_fault = serial::SerialFault::kMissing;
  rig.keys.Key('x');
  platform::Screen at_key;
  rig.keys.before_read = [&] { at_key = rig.screen; };
  const auto code = Code();
  EXPECT_FALSE(boardlink::RunTransfer(rig.ui, rig.port, First(code, 10), "DEMO.ROV"));
  auto row = [&](int r, int len) {
    std::string s;
    for (int c = 2; c < 2 + len; ++c) s.push_back(static_cast<char>(at_key.at(c, r).ch));
    return s;
  };
  EXPECT_EQ(row(5, 35), "Schnittstelle COM2 nicht vorhanden.");
  EXPECT_EQ(row(6, 19), std::string("Gerät: /dev/ttyUSB0"_cp));
  EXPECT_EQ(row(7, 58), std::string("Gerät angeschlossen? Sonst ROVA_COM2 auf das Gerät setzen."_cp));
  EXPECT_EQ(row(8, 53), "Keine serielle Schnittstelle gefunden (rova --ports).");
  EXPECT_EQ(row(9, 25), std::string("Bitte eine Taste drücken."_cp));
  EXPECT_EQ(rig.keys.reads(), 1u);
  EXPECT_FALSE(rig.keys.exhausted());
  EXPECT_TRUE(rig.clock.delays().empty());
  EXPECT_EQ(rig.ui.windows.count, 0);
  EXPECT_EQ(rig.RowText(5), std::string(80, ' '));
}

// The message of a port that is not there ends with the devices that are,
// each with the line that would use it.
TEST(Transfer, PortMessageEndsWithTheDevicesPresent) {
  Rig rig;
  rig.devices.Usb("ttyUSB0", "1-2", "0403", "6001", "FTDI", "FT232R USB UART", "ftdi_sio",
                  "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  rig.devices.Uart("ttyS0", 4);
  rig.open_fault = serial::SerialFault::kMissing;
  rig.port.device = "/dev/ttyUSB7";
  rig.keys.Key('x');
  platform::Screen at_key;
  rig.keys.before_read = [&] { at_key = rig.screen; };
  const auto code = Code();
  EXPECT_FALSE(boardlink::RunTransfer(rig.ui, rig.port, First(code, 10), "DEMO.ROV"));
  auto row = [&](int r) {
    std::string s;
    for (int c = 2; c <= 79; ++c) s.push_back(static_cast<char>(at_key.at(c, r).ch));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  EXPECT_EQ(row(5), "Schnittstelle COM2 nicht vorhanden.");
  EXPECT_EQ(row(6), std::string("Gerät: /dev/ttyUSB7"_cp));
  EXPECT_EQ(row(7), std::string("Gerät angeschlossen? Sonst ROVA_COM2 auf das Gerät setzen."_cp));
  EXPECT_EQ(row(8), "Vorhanden (rova --ports):");
  // The stable name does not fit with the temporary folder in front: the
  // device itself stands in its place.
  EXPECT_EQ(row(9).rfind("ROVA_COM2=" + rig.devices.Path("ttyUSB0") + "  USB-Seriell-Adapter", 0),
            0u)
      << row(9);
  EXPECT_EQ(row(10).rfind("ROVA_COM2=" + rig.devices.Path("ttyS0") + "  serielle Schnittstelle", 0),
            0u)
      << row(10);
  EXPECT_EQ(row(11), std::string("Bitte eine Taste drücken."_cp));
  EXPECT_EQ(row(12), "");
}

TEST(Transfer, TheKeyAfterAPortFaultIsTakenWhole) {
  const auto code = Code();
  for (const std::uint8_t scan : {platform::scan::kHome, std::uint8_t{67} /* F9 */}) {
    SCOPED_TRACE(testing::Message() << "scan code " << int{scan});
    Rig run;
    run.open_fault = serial::SerialFault::kMissing;
    run.keys.Extended(scan);
    EXPECT_FALSE(boardlink::RunTransfer(run.ui, run.port, First(code, 10), "DEMO.ROV"));
    EXPECT_EQ(run.keys.pending(), 0u);
    EXPECT_TRUE(!ui::CodesPending(run.ui));
    Rig reset;
    reset.open_fault = serial::SerialFault::kBusy;
    reset.keys.Extended(scan);
    EXPECT_FALSE(boardlink::ResetTarget(reset.ui, reset.port));
    EXPECT_EQ(reset.keys.pending(), 0u);
    EXPECT_TRUE(!ui::CodesPending(reset.ui));
  }
}

TEST(Transfer, LineLostMidwayStopsSendingAndTheNextTransferOpensAgain) {
  Rig rig;
  rig.prepare = [&](serial::MemorySerialLine& l) {
    if (rig.opens == 1) l.FailAfter(3 + 2 + 4, serial::SerialFault::kDisconnected);
  };
  rig.keys.Key(' ');
  std::string message;
  rig.keys.before_read = [&] { message = rig.Text(2, 6, 32); };
  const auto code = Code();
  EXPECT_FALSE(boardlink::RunTransfer(rig.ui, rig.port, First(code, 10), "DEMO.ROV"));
  EXPECT_EQ(message, "Verbindung zu COM2 unterbrochen.");
  EXPECT_EQ(rig.lines[0]->sent(), std::vector<std::uint8_t>(code.begin(), code.begin() + 4));
  EXPECT_EQ(rig.port.line, nullptr);
  EXPECT_EQ(rig.ui.windows.count, 0);

  EXPECT_TRUE(boardlink::RunTransfer(rig.ui, rig.port, First(code, 10), "DEMO.ROV"));
  EXPECT_EQ(rig.opens, 2);
  EXPECT_EQ(rig.lines[1]->sent(), std::vector<std::uint8_t>(code.begin(), code.begin() + 10));
}

// Told to end while bytes are still to go: nothing more is sent, the target
// is not started, the line is left with both lines off, no message waits.
// Once every byte is out the frame is finished; only the last pause goes.
TEST(Transfer, EndRequestCutsTheFrameShortAndLeavesTheLineIdle) {
  struct Case {
    std::size_t after_delays;  // the end comes during this many-th delay
    std::size_t sent;
    std::uint8_t modem_before;  // the state the end found
    bool finished;
  } cases[] = {{1, 0, 0, false}, {2, 0, 3, false}, {3, 0, 1, false}, {4, 1, 1, false},
               {12, 9, 1, false}, {13, 10, 1, true}, {14, 10, 3, true}, {15, 10, 2, true}};
  const auto code = Code();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "after delay " << c.after_delays);
    Rig rig;
    rig.clock.on_delay = [&](std::uint16_t) {
      if (rig.clock.delays().size() == c.after_delays) {
        EXPECT_EQ(rig.line->modem(), c.modem_before);
        rig.keys.RequestEnd();
      }
    };
    EXPECT_EQ(boardlink::RunTransfer(rig.ui, rig.port, First(code, 10), "DEMO.ROV"), c.finished);
    EXPECT_EQ(rig.line->sent(), std::vector<std::uint8_t>(code.begin(), code.begin() + c.sent));
    EXPECT_EQ(rig.line->modem(), 0);
    // Both lines off, and that state gone out, before the transfer ends.
    const auto& events = rig.line->events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].kind, Kind::kModem);
    EXPECT_EQ(events.back().kind, Kind::kDrain);
    if (c.finished) {
      EXPECT_EQ(rig.line->events().size(), Frame(std::span(code).first(10)).size());
    }
    // The pause after the frame is no pacing: the end cuts it.
    EXPECT_EQ(rig.clock.delays().size(), c.finished ? 15u : c.after_delays);
    EXPECT_EQ(rig.keys.reads(), 0u) << "no message";
    EXPECT_EQ(rig.ui.windows.count, 0);
  }
}

TEST(Transfer, StaysOpenBetweenTransfers) {
  Rig rig;
  const auto code = Code();
  ASSERT_TRUE(boardlink::RunTransfer(rig.ui, rig.port, First(code, 4), "A"));
  ASSERT_TRUE(boardlink::RunTransfer(rig.ui, rig.port, First(code, 4), "A"));
  EXPECT_EQ(rig.opens, 1);
  EXPECT_EQ(rig.line->sent().size(), 8u);
}

// A pseudo-terminal carries the bytes but has no modem lines: the first Run
// says so once, then sends as always; nothing is said again.
TEST(Transfer, ALineWithoutModemLinesIsNamedOnceThenTheBytesGo) {
  Rig rig;
  rig.port.device = "/dev/pts/7";
  rig.prepare = [](serial::MemorySerialLine& l) { l.SetHasModemLines(false); };
  std::vector<std::string> box;
  rig.keys.Key(' ');
  rig.keys.before_read = [&] {
    for (int r = 1; r <= 25; ++r) box.push_back(rig.RowText(r));
  };
  const auto code = Code();
  ASSERT_TRUE(boardlink::RunTransfer(rig.ui, rig.port, First(code, 10), "DEMO.ROV"));
  EXPECT_EQ(rig.keys.reads(), 1u);
  ASSERT_EQ(box.size(), 25u);
  const auto shown = [&](std::string_view cp437) {
    for (const std::string& r : box)
      if (r.find(cp437) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(shown("Schnittstelle COM2 hat keine Steuerleitungen (Pseudo-Terminal)."));
  EXPECT_TRUE(shown("Ladevorgang und Reset brauchen DTR und RTS: sie erreichen dort kein"));
  EXPECT_TRUE(shown("Zielsystem. Die Bytes des Programms werden trotzdem gesendet."));
  EXPECT_TRUE(shown("Gerät: /dev/pts/7"_cp));
  EXPECT_TRUE(shown("Bitte eine Taste drücken."_cp));
  EXPECT_TRUE(shown("DEMO.ROV")) << "over the transfer window";
  EXPECT_TRUE(shown(" Run "));
  // The frame as on any line, its pauses untouched by the wait for the key.
  EXPECT_EQ(rig.line->events(), Frame(std::span(code).first(10)));

  // Once: the next Run and a Reset say nothing.
  box.clear();
  ASSERT_TRUE(boardlink::RunTransfer(rig.ui, rig.port, First(code, 10), "DEMO.ROV"));
  ASSERT_TRUE(boardlink::ResetTarget(rig.ui, rig.port));
  EXPECT_EQ(rig.keys.reads(), 1u);
  EXPECT_EQ(rig.opens, 1);
}

// The end of the program while the note waits for its key: the frame does
// not start, nothing is sent, and no other message follows.
TEST(Transfer, AnEndWhileTheModemLinesNoteWaitsSendsNothing) {
  Rig rig;
  rig.prepare = [](serial::MemorySerialLine& l) { l.SetHasModemLines(false); };
  rig.keys.before_read = [&] { rig.keys.RequestEnd(); };
  const auto code = Code();
  EXPECT_FALSE(boardlink::RunTransfer(rig.ui, rig.port, First(code, 10), "DEMO.ROV"));
  EXPECT_TRUE(rig.line->sent().empty());
  EXPECT_EQ(rig.line->modem(), 0);
  EXPECT_LE(rig.keys.reads(), 1u) << "only the note's wait";
  EXPECT_EQ(rig.ui.windows.count, 0);
}

TEST(Reset, ALineWithoutModemLinesIsNamedOnceInABoxOfItsOwn) {
  Rig rig;
  rig.prepare = [](serial::MemorySerialLine& l) { l.SetHasModemLines(false); };
  std::string message;
  rig.keys.Key(13);
  rig.keys.before_read = [&] {
    for (int r = 1; r <= 25; ++r) message += rig.RowText(r);
  };
  const auto before = rig.screen.cells;
  ASSERT_TRUE(boardlink::ResetTarget(rig.ui, rig.port));
  EXPECT_NE(message.find(" Reset "), std::string::npos);
  EXPECT_NE(message.find("Schnittstelle COM2 hat keine Steuerleitungen (Pseudo-Terminal)."),
            std::string::npos);
  EXPECT_EQ(rig.screen.cells, before);
  ASSERT_TRUE(boardlink::ResetTarget(rig.ui, rig.port));
  EXPECT_EQ(rig.keys.reads(), 1u);
}

TEST(Reset, RaisesRtsAloneForOneHundredMilliseconds) {
  Rig rig;
  ASSERT_TRUE(boardlink::AttachPort(rig.port, 2));
  const auto before = rig.screen.cells;
  ASSERT_TRUE(boardlink::ResetTarget(rig.ui, rig.port));
  const std::vector<SerialEvent> expected = {
      {Kind::kModem, 2, 0}, {Kind::kModem, 0, 100 * kMs}, {Kind::kDrain, 0, 100 * kMs}};
  EXPECT_EQ(rig.line->events(), expected);
  EXPECT_EQ(rig.clock.delays(), std::vector<std::uint16_t>{100});
  EXPECT_EQ(rig.screen.cells, before);
}

TEST(Reset, FailureShowsAMessageAndLeavesTheScreenAsItWas) {
  Rig rig;
  rig.open_fault = serial::SerialFault::kBusy;
  const auto before = rig.screen.cells;
  std::string message;
  rig.keys.Key(13);
  rig.keys.before_read = [&] {
    for (int r = 10; r <= 15; ++r) message += rig.RowText(r);
  };
  EXPECT_FALSE(boardlink::ResetTarget(rig.ui, rig.port));
  EXPECT_NE(message.find("Schnittstelle COM2 wird von einem anderen Programm benutzt."),
            std::string::npos);
  EXPECT_NE(message.find(" Reset "), std::string::npos);
  EXPECT_TRUE(rig.clock.delays().empty());
  EXPECT_EQ(rig.screen.cells, before);
}

}  // namespace
