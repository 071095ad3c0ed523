// The session log and the pacing of the load frame: what a session on the
// link leaves in the log file, event by event, and that what is done for a
// byte (logging, drawing) stays inside the pause after it.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "link/pipeline.h"
#include "link/session_log.h"
#include "link_rig.h"
#include "platform/cp437.h"
#include "tests/support/files.h"

namespace {

using namespace platform::literals;
using link_test::Rig;
using test_support::TempDir;
using Kind = serial::SerialEvent::Kind;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start) + "<no line end>");
  return lines;
}

std::string At(double ms, const std::string& fields) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "{\"t_ms\":%.3f,", ms);
  return stamp + fields + "}";
}
std::string Byte(double ms, int v) { return At(ms, "\"event\":\"byte\",\"value\":" + std::to_string(v)); }
std::string Answer(double ms, int v) { return At(ms, "\"event\":\"answer\",\"value\":" + std::to_string(v)); }
std::string State(double ms, int s) {
  return At(ms, "\"event\":\"lines\",\"dtr\":" + std::to_string(s & 1) + ",\"rts\":" + std::to_string(s >> 1) +
                    ",\"state\":" + std::to_string(s));
}

struct Logged : Rig {
  TempDir dir;
  std::string path = dir.File("session.json");
  boardlink::SessionLog log{clock, path, "rova"};
  Logged() { port.log = &log; }
  std::vector<std::string> Events() const { return Lines(test_support::ReadFile(path)); }
};

TEST(SessionLog, RunResetAndTerminalEventByEvent) {
  Logged rig;
  rig.clock.AdvanceUs(12345);  // the times count from the log's opening
  const std::array<std::uint8_t, 4> code = {0x10, 0xFF, 0x00, 0x0D};
  ASSERT_TRUE(boardlink::RunTransfer(rig.ui, rig.port, std::span<const std::uint8_t>(code).first(4), "DEMO.ROV"));
  ASSERT_TRUE(boardlink::ResetTarget(rig.ui, rig.port));
  // The terminal: 65 goes out, 7 and 200 come back, then F2 and 0x1F.
  rig.keys.Type("65\r").Key('x').Extended(platform::scan::kF2).Type("1f\r").Key(27);
  rig.keys.before_read = [&] {
    if (rig.keys.reads() == 3) rig.line->Feed(std::vector<std::uint8_t>{7, 200});
  };
  boardlink::RunByteTerminal(rig.ui, rig.port);

  std::vector<std::string> expected = {
      At(0, "\"event\":\"start\",\"program\":\"rova\""),
      At(12.345, "\"event\":\"transfer_start\",\"bytes\":4"),
      State(62.345, 3),
      State(162.345, 1),
  };
  double t = 362.345;
  for (std::uint8_t b : code) {
    expected.push_back(Byte(t, b));
    t += 20;
  }
  expected.push_back(State(t, 3));
  expected.push_back(State(t + 100, 2));
  expected.push_back(State(t + 200, 0));
  expected.push_back(At(t + 200, "\"event\":\"transfer_end\",\"result\":\"ok\""));
  t += 700;  // and the half second the window stands
  expected.push_back(State(t, 2));
  expected.push_back(State(t + 100, 0));
  t += 100;
  expected.push_back(At(t, "\"event\":\"terminal_start\""));
  expected.push_back(Byte(t, 65));
  expected.push_back(Answer(t, 7));
  expected.push_back(Answer(t, 200));
  expected.push_back(Byte(t, 0x1F));
  expected.push_back(At(t, "\"event\":\"terminal_end\",\"result\":\"ok\""));
  EXPECT_EQ(rig.Events(), expected);
  EXPECT_EQ(rig.RowText(25), std::string(80, ' '));  // nothing to tell
}

// The end of the program (a hang-up) during the bytes: the log says the
// transfer was cut short, after the lines were set off, and the bytes not
// sent are not in it.
TEST(SessionLog, ATransferCutShortEndsWithTheLinesOffAndSaysSo) {
  Logged rig;
  rig.clock.on_delay = [&](std::uint16_t) {
    if (rig.clock.delays().size() == 5) rig.keys.RequestEnd();  // the pause after the second byte
  };
  const std::array<std::uint8_t, 4> code = {0x10, 0xFF, 0x00, 0x0D};
  EXPECT_FALSE(boardlink::RunTransfer(rig.ui, rig.port, std::span<const std::uint8_t>(code), "DEMO.ROV"));
  const std::vector<std::string> expected = {
      At(0, "\"event\":\"start\",\"program\":\"rova\""),
      At(0, "\"event\":\"transfer_start\",\"bytes\":4"),
      State(50, 3),
      State(150, 1),
      Byte(350, 0x10),
      Byte(370, 0xFF),
      State(390, 0),
      At(390, "\"event\":\"transfer_end\",\"result\":\"cut short\""),
  };
  EXPECT_EQ(rig.Events(), expected);
  EXPECT_EQ(rig.line->sent(), (std::vector<std::uint8_t>{0x10, 0xFF}));
}

TEST(SessionLog, EveryByteValueBothWaysInEveryView) {
  for (int view = 0; view < 3; ++view) {
    SCOPED_TRACE(view);
    Logged rig;
    for (int p = 0; p < view; ++p) rig.keys.Extended(platform::scan::kF2);
    std::vector<std::string> expected = {At(0, "\"event\":\"start\",\"program\":\"rova\""),
                                         At(0, "\"event\":\"terminal_start\"")};
    for (int v = 0; v < 256; ++v) {
      char typed[16];
      // Upper and lower case hex digits alike.
      std::snprintf(typed, sizeof typed, view == 0 ? "%d\r" : v % 2 ? "%X\r" : "%x\r", v);
      rig.keys.Type(typed);
      expected.push_back(Byte(0, v));
    }
    rig.keys.Key('x').Key(27);
    for (int v = 0; v < 256; ++v) expected.push_back(Answer(0, v));
    expected.push_back(At(0, "\"event\":\"terminal_end\",\"result\":\"ok\""));
    rig.keys.before_read = [&] {
      if (rig.keys.pending() == 2) {
        std::vector<std::uint8_t> all(256);
        for (int v = 0; v < 256; ++v) all[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
        rig.line->Feed(all);
      }
    };
    boardlink::RunByteTerminal(rig.ui, rig.port);
    EXPECT_EQ(rig.Events(), expected);
    std::vector<std::uint8_t> sent(256);
    for (int v = 0; v < 256; ++v) sent[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
    EXPECT_EQ(rig.line->sent(), sent);
  }
}

TEST(SessionLog, AppendsAndHasEachEventInTheFileWhenItHappens) {
  Rig rig;
  TempDir dir;
  const std::string path = dir.Write("session.json", "earlier session\n");
  boardlink::SessionLog log(rig.clock, path, "rova");
  rig.port.log = &log;
  // In the pause after each byte the file already ends with that byte.
  std::vector<std::string> last_lines;
  rig.clock.on_delay = [&](std::uint16_t ms) {
    if (ms == 20) last_lines.push_back(Lines(test_support::ReadFile(path)).back());
  };
  const std::array<std::uint8_t, 4> code = {1, 2, 3, 4};
  ASSERT_TRUE(boardlink::RunTransfer(rig.ui, rig.port, std::span<const std::uint8_t>(code).first(4), "A"));
  EXPECT_EQ(last_lines, (std::vector<std::string>{Byte(350, 1), Byte(370, 2), Byte(390, 3), Byte(410, 4)}));
  const std::vector<std::string> all = Lines(test_support::ReadFile(path));
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0], "earlier session");
  EXPECT_EQ(all[1], At(0, "\"event\":\"start\",\"program\":\"rova\""));
}

TEST(SessionLog, AFileThatCannotBeWrittenIsToldOnceAndTheWorkGoesOn) {
  struct Case {
    const char* what;
    std::string path;
    std::string told;
  } cases[] = {
      // The reasons in the words of the file commands' messages.
      {"cannot be opened", "/nonexistent-dir/session.json",
       std::string("Kein Protokoll: /nonexistent-dir/session.json: Ungültiger Dateiname"_cp)},
      {"cannot be written", "/dev/full", std::string("Kein Protokoll: /dev/full: Datenträger voll"_cp)},
      // A path too long for the row keeps its end.
      {"long path", "/nonexistent-dir/" + std::string(60, 'd') + "/session.json",
       "Kein Protokoll: ..." + std::string(26, 'd') + std::string("/session.json: Ungültiger Dateiname"_cp)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    boardlink::SessionLog log(rig.clock, c.path, "rova");
    rig.port.log = &log;
    const std::array<std::uint8_t, 4> code = {1, 2, 3, 4};
    ASSERT_TRUE(boardlink::RunTransfer(rig.ui, rig.port, std::span<const std::uint8_t>(code).first(4), "A"));
    EXPECT_EQ(rig.line->sent(), std::vector<std::uint8_t>(code.begin(), code.end()));
    EXPECT_EQ(rig.RowText(25), c.told + std::string(80 - c.told.size(), ' '));
    // Once: the next uses of the link leave the hint row alone.
    ui::ShowStatusLine(rig.ui, "other");
    ASSERT_TRUE(boardlink::RunTransfer(rig.ui, rig.port, std::span<const std::uint8_t>(code).first(4), "A"));
    ASSERT_TRUE(boardlink::ResetTarget(rig.ui, rig.port));
    rig.keys.Type("5\r").Key(27);
    boardlink::RunByteTerminal(rig.ui, rig.port);
    EXPECT_EQ(rig.RowText(25), "other" + std::string(75, ' '));
    EXPECT_EQ(rig.line->sent().size(), 9u);
  }
}

// A disk that fills up in the middle of a line: the line is taken back, so
// that the file holds whole JSON lines only, and the hint row says why.
TEST(SessionLog, AWriteCutShortLeavesOnlyWholeLines) {
  Logged rig;
  const std::string before = test_support::ReadFile(rig.path);
  ASSERT_EQ(Lines(before), std::vector<std::string>{At(0, "\"event\":\"start\",\"program\":\"rova\"")});
  const std::array<std::uint8_t, 4> code = {1, 2, 3, 4};
  {
    // Room for part of the next line only.
    test_support::FileSizeLimit limit(before.size() + 10);
    ASSERT_TRUE(boardlink::RunTransfer(rig.ui, rig.port, std::span<const std::uint8_t>(code).first(4), "A"));
  }
  EXPECT_EQ(test_support::ReadFile(rig.path), before);
  EXPECT_TRUE(rig.log.failed());
  EXPECT_EQ(rig.log.failure(), "Datenträger voll"_cp);
  EXPECT_EQ(rig.line->sent(), std::vector<std::uint8_t>(code.begin(), code.end()));
  const std::string told = rig.RowText(25);
  EXPECT_EQ(told.substr(0, 16), "Kein Protokoll: ");
  EXPECT_NE(told.find("session.json: Datenträger voll"_cp), std::string::npos) << told;
}

TEST(SessionLog, ALineGivenUpStartsAgainWithBothLinesOff) {
  Logged rig;
  // The first line fails with both lines on; the next one is opened with
  // both off, so setting them off there is no change to log.
  rig.prepare = [&](serial::MemorySerialLine& l) {
    if (rig.opens == 1) l.FailAfter(3 + 1, serial::SerialFault::kDisconnected);
  };
  rig.keys.Key(' ');
  const std::array<std::uint8_t, 4> code = {1, 2, 3, 4};
  EXPECT_FALSE(boardlink::RunTransfer(rig.ui, rig.port, std::span<const std::uint8_t>(code).first(4), "A"));
  ASSERT_TRUE(boardlink::RunTransfer(rig.ui, rig.port, std::span<const std::uint8_t>(code).first(4), "A"));
  const std::vector<std::string> events = rig.Events();
  ASSERT_GE(events.size(), 5u);
  EXPECT_EQ(events[2], State(50, 3));
  EXPECT_EQ(events[3], At(150, "\"event\":\"transfer_end\",\"result\":\"failed\""));
  EXPECT_EQ(events[5], State(200, 3));
  int both_off = 0;
  for (const std::string& e : events) both_off += e.find("\"state\":0}") != std::string::npos;
  EXPECT_EQ(both_off, 1);  // at the end of the second transfer only
}

// A display that takes its time over each byte it draws.
class SlowDisplay : public boardlink::ByteDisplay {
 public:
  SlowDisplay(platform::VirtualClock& clock, std::uint64_t us) : clock_(clock), us_(us) {}
  void Sent(std::uint8_t) override { clock_.AdvanceUs(us_); }

 private:
  platform::VirtualClock& clock_;
  std::uint64_t us_;
};

TEST(Pacing, WhatIsDoneForAByteLiesInsideItsPause) {
  struct Case {
    std::uint64_t draw_us;
    std::uint64_t gap_us;  // between two writes
  } cases[] = {{0, 20000}, {7000, 20000}, {19999, 20000}, {20000, 20000}, {25000, 25000}};
  const std::array<std::uint8_t, 5> bytes = {9, 8, 7, 6, 5};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.draw_us);
    Logged rig;
    SlowDisplay display(rig.clock, c.draw_us);
    boardlink::Sink sink(&rig.log, &display);
    ASSERT_TRUE(boardlink::RunFrame(boardlink::kRunFrame, rig.port, bytes, sink, rig.clock));
    std::vector<std::uint64_t> sends;
    std::uint64_t after_last = 0;
    for (const auto& e : rig.line->events()) {
      if (e.kind == Kind::kSend) sends.push_back(e.time_us);
      if (e.kind == Kind::kModem && !sends.empty() && after_last == 0) after_last = e.time_us;
    }
    ASSERT_EQ(sends.size(), bytes.size());
    EXPECT_EQ(sends[0], 350000u);
    for (std::size_t i = 1; i < sends.size(); ++i) EXPECT_EQ(sends[i] - sends[i - 1], c.gap_us) << i;
    EXPECT_EQ(after_last - sends.back(), c.gap_us);
    // The pauses asked for are those of the frame, whatever the drawing took.
    std::vector<std::uint16_t> delays = {50, 100, 200, 20, 20, 20, 20, 20, 100, 100};
    EXPECT_EQ(rig.clock.delays(), delays);
  }
}

}  // namespace
