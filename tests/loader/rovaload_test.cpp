#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "loader/rovaload.h"
#include "serial/serial_memory.h"
#include "tests/support/files.h"

namespace {

using serial::SerialEvent;
using Kind = serial::SerialEvent::Kind;
constexpr std::uint64_t kMs = 1000;

using test_support::TempDir;

struct Loader {
  platform::VirtualClock clock;
  std::ostringstream out, err;
  std::unique_ptr<serial::MemorySerialLine> kept;  // outlives the program's use
  serial::MemorySerialLine* line = nullptr;
  std::string device;
  serial::SerialFault open_fault = serial::SerialFault::kNone;
  std::size_t fail_after = 0;
  bool fail = false;
  int opens = 0;
  int status = -1;
  std::string log_path;

  int operator()(std::vector<std::string> params) {
    rovaload::Environment env{
        [this](const std::string& dev, serial::SerialError& e) -> std::unique_ptr<serial::SerialLine> {
          ++opens;
          device = dev;
          if (open_fault != serial::SerialFault::kNone) {
            e = {open_fault, 2, "No such file or directory"};
            return nullptr;
          }
          kept = std::make_unique<serial::MemorySerialLine>(clock);
          line = kept.get();
          if (fail) line->FailAfter(fail_after, serial::SerialFault::kDisconnected, "Input/output error");
          return std::make_unique<Forward>(*line);
        },
        "/dev/ttyUSB1", clock, out, err};
    env.log_path = log_path;
    status = rovaload::Run(params, env);
    return status;
  }

  // Keeps the recorder alive after the program drops its line.
  struct Forward : serial::SerialLine {
    explicit Forward(serial::MemorySerialLine& l) : to(l) {}
    serial::MemorySerialLine& to;
    bool T(bool r) {
      if (to.failed() && !failed()) Fail(to.error().fault, to.error().errnum, to.error().detail);
      return r;
    }
    bool SetLineFormat(const serial::LineFormat& f) override { return T(to.SetLineFormat(f)); }
    bool SetModemControl(std::uint8_t v) override { return T(to.SetModemControl(v)); }
    bool Send(std::uint8_t b) override { return T(to.Send(b)); }
    bool Drain() override { return T(to.Drain()); }
    bool DataReady() override { return T(to.DataReady()); }
    bool Receive(std::uint8_t& b, int t) override { return T(to.Receive(b, t)); }
    void DiscardInput() override { T((to.DiscardInput(), true)); }
    int PollFd() const override { return -1; }
  };
};

std::vector<SerialEvent> Inits() {
  std::vector<SerialEvent> ev;
  for (int i = 0; i < 2; ++i) {
    ev.push_back({Kind::kFormat, 0, 0});
    ev.push_back({Kind::kModem, 0, 0});
    ev.push_back({Kind::kDiscard, 0, 0});
  }
  return ev;
}

// The whole line of one run that gets as far as the file.
std::vector<SerialEvent> Framed(const std::vector<std::uint8_t>& bytes) {
  auto ev = Inits();
  ev.push_back({Kind::kModem, 2, 0});  // RTS a moment before DTR
  ev.push_back({Kind::kModem, 3, 0});
  ev.push_back({Kind::kModem, 1, 100 * kMs});
  std::uint64_t t = 500 * kMs;
  for (auto b : bytes) {
    ev.push_back({Kind::kSend, b, t});
    t += 20 * kMs;
  }
  ev.push_back({Kind::kModem, 3, t});
  ev.push_back({Kind::kModem, 2, t + 100 * kMs});
  ev.push_back({Kind::kModem, 0, t + 200 * kMs});
  // The run ends once all of it has left the line.
  ev.push_back({Kind::kDrain, 0, t + 200 * kMs});
  return ev;
}

std::string Dump(const std::vector<SerialEvent>& ev) {
  std::string s;
  for (const auto& e : ev) s += ToString(e) + "\n";
  return s;
}

TEST(Rovaload, SendsAFileFramedAndReportsOk) {
  TempDir dir;
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string out;
  } cases[] = {
      {{0x01, 0x02, 0x03}, "\n...\nok\n"},
      {{}, "\n\nok\n"},
      {{0x0D, 0x0A, 0x1A, 0xFF, 0x00}, "\n.....\nok\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    Loader run;
    EXPECT_EQ(run({dir.Write("prog.bin", c.bytes), "ignored"}), 0);
    EXPECT_EQ(run.out.str(), c.out);
    EXPECT_EQ(run.err.str(), "");
    EXPECT_EQ(run.device, "/dev/ttyUSB1");
    EXPECT_EQ(Dump(run.line->events()), Dump(Framed(c.bytes)));
    std::vector<std::uint16_t> delays = {100, 400};
    delays.insert(delays.end(), c.bytes.size(), 20);
    delays.insert(delays.end(), {100, 100});
    EXPECT_EQ(run.clock.delays(), delays);
    EXPECT_EQ(run.line->format(), serial::LineFormat{});
  }
}

TEST(Rovaload, EveryByteValueGoesOutUnchanged) {
  TempDir dir;
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
  Loader run;
  EXPECT_EQ(run({dir.Write("all.bin", all)}), 0);
  EXPECT_EQ(run.line->sent(), all);
  EXPECT_EQ(run.out.str(), "\n" + std::string(256, '.') + "\nok\n");
}

TEST(Rovaload, FileThatCannotBeReadGivesFehlerAfterTheSignalling) {
  TempDir dir;
  for (const std::string& name : {dir.File("missing.bin"), dir.str()}) {
    SCOPED_TRACE(name);
    Loader run;
    EXPECT_EQ(run({name}), 1);
    EXPECT_EQ(run.out.str(), "\nFehler!\n");
    EXPECT_NE(run.err.str().find("rovaload: " + name + ": "), std::string::npos) << run.err.str();
    EXPECT_EQ(Dump(run.line->events()), Dump(Framed({})));
  }
}

TEST(Rovaload, AReadOnlyFileIsSent) {
  TempDir dir;
  const std::string p = dir.Write("ro.bin", {7, 8});
  ::chmod(p.c_str(), 0444);
  Loader run;
  EXPECT_EQ(run({p}), 0);
  EXPECT_EQ(run.out.str(), "\n..\nok\n");
  EXPECT_EQ(run.line->sent(), (std::vector<std::uint8_t>{7, 8}));
}

TEST(Rovaload, WithoutParametersOnlyInitialisesThePortTwice) {
  Loader run;
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(run.out.str(), "");
  EXPECT_EQ(Dump(run.line->events()), Dump(Inits()));
  EXPECT_TRUE(run.clock.delays().empty());
}

TEST(Rovaload, WithoutParametersAPortThatCannotBeUsedGivesNoOutput) {
  struct Case {
    serial::SerialFault open_fault;
    bool fail;
  } cases[] = {{serial::SerialFault::kMissing, false}, {serial::SerialFault::kNone, true}};
  for (const auto& c : cases) {
    Loader run;
    run.open_fault = c.open_fault;
    run.fail = c.fail;
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(run.out.str(), "");
    EXPECT_EQ(run.err.str(), "");
    EXPECT_EQ(run.opens, 1);
  }
}

TEST(Rovaload, HelpPrintsTheUsageWithoutTouchingThePort) {
  Loader run;
  EXPECT_EQ(run({"--help"}), 0);
  EXPECT_EQ(run.opens, 0);
  EXPECT_EQ(run.out.str().rfind("Aufruf: rovaload DATEI\n", 0), 0u);
  EXPECT_NE(run.out.str().find("ROVA_COM2"), std::string::npos);
  EXPECT_NE(run.out.str().find("über"), std::string::npos);  // UTF-8 on the terminal
}

TEST(Rovaload, MissingPortGivesFehlerAndTheSystemError) {
  TempDir dir;
  Loader run;
  run.open_fault = serial::SerialFault::kMissing;
  EXPECT_EQ(run({dir.Write("p.bin", {1})}), 1);
  EXPECT_EQ(run.out.str(), "Fehler!\n");
  EXPECT_EQ(run.err.str(), "rovaload: COM2 (/dev/ttyUSB1): not present (No such file or directory)\n");
}

TEST(Rovaload, PortLostMidFileStopsWithFehler) {
  TempDir dir;
  Loader run;
  run.fail = true;
  run.fail_after = 6 + 3 + 2;  // two inits, the opening signals, two bytes
  EXPECT_EQ(run({dir.Write("p.bin", {1, 2, 3, 4, 5})}), 1);
  EXPECT_EQ(run.out.str(), "\n..\nFehler!\n");
  EXPECT_EQ(run.err.str(), "rovaload: COM2 (/dev/ttyUSB1): disconnected (Input/output error)\n");
  EXPECT_EQ(run.line->sent(), (std::vector<std::uint8_t>{1, 2}));
}

std::vector<std::string> LogLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(test_support::ReadFile(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Rovaload, SessionLogEventByEvent) {
  TempDir dir;
  Loader run;
  run.log_path = dir.File("session.json");
  const std::string file = dir.Write("p\"q.bin", {0x41, 0x00, 0xFF});
  EXPECT_EQ(run({file}), 0);
  EXPECT_EQ(run.out.str(), "\n...\nok\n");
  EXPECT_EQ(run.err.str(), "");
  const std::string name = dir.str() + "/p\\\"q.bin";  // as a JSON string has it
  const std::vector<std::string> expected = {
      R"({"t_ms":0.000,"event":"start","program":"rovaload"})",
      R"({"t_ms":0.000,"event":"transfer_start","file":")" + name + R"("})",
      R"({"t_ms":0.000,"event":"lines","dtr":0,"rts":1,"state":2})",
      R"({"t_ms":0.000,"event":"lines","dtr":1,"rts":1,"state":3})",
      R"({"t_ms":100.000,"event":"lines","dtr":1,"rts":0,"state":1})",
      R"({"t_ms":500.000,"event":"byte","value":65})",
      R"({"t_ms":520.000,"event":"byte","value":0})",
      R"({"t_ms":540.000,"event":"byte","value":255})",
      R"({"t_ms":560.000,"event":"lines","dtr":1,"rts":1,"state":3})",
      R"({"t_ms":660.000,"event":"lines","dtr":0,"rts":1,"state":2})",
      R"({"t_ms":760.000,"event":"lines","dtr":0,"rts":0,"state":0})",
      R"({"t_ms":760.000,"event":"transfer_end","bytes":3,"result":"ok"})",
  };
  EXPECT_EQ(LogLines(run.log_path), expected);
  // The line and the pauses are those of a run without the log.
  EXPECT_EQ(Dump(run.line->events()), Dump(Framed({0x41, 0x00, 0xFF})));
}

// A file name is the user's bytes, not always UTF-8: its log line still has
// to read as JSON, so that the log compares line by line with the simulator's.
TEST(Rovaload, AFileNameThatIsNotUtf8StillGivesAValidLogLine) {
  TempDir dir;
  Loader run;
  run.log_path = dir.File("session.json");
  const std::string file = dir.Write("na\xFFme.bin", {0x41});
  EXPECT_EQ(run({file}), 0);
  EXPECT_EQ(run.out.str(), "\n.\nok\n");
  const std::vector<std::string> lines = LogLines(run.log_path);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], R"({"t_ms":0.000,"event":"transfer_start","file":")" + dir.str() +
                          "/na\xEF\xBF\xBDme.bin\"}");
}

TEST(Rovaload, SessionLogAppendsAndRecordsAFailedRun) {
  TempDir dir;
  Loader run;
  run.log_path = dir.Write("session.json", "before\n");
  run.fail = true;
  run.fail_after = 6 + 3 + 1;
  EXPECT_EQ(run({dir.Write("p.bin", {1, 2, 3})}), 1);
  const std::vector<std::string> lines = LogLines(run.log_path);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "before");
  EXPECT_EQ(lines[1], R"({"t_ms":0.000,"event":"start","program":"rovaload"})");
  EXPECT_EQ(lines.back(), R"({"t_ms":520.000,"event":"transfer_end","bytes":1,"result":"failed"})");
}

TEST(Rovaload, ALogThatCannotBeWrittenIsToldOnceOnStderrAndTheFileStillGoesOut) {
  struct Case {
    std::string path, told;
  } cases[] = {
      // The reasons in the words of the file commands' messages, in UTF-8.
      {"/nonexistent-dir/s.json", "rovaload: ROVA_LOG /nonexistent-dir/s.json: Ungültiger Dateiname\n"},
      {"/dev/full", "rovaload: ROVA_LOG /dev/full: Datenträger voll\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TempDir dir;
    Loader run;
    run.log_path = c.path;
    EXPECT_EQ(run({dir.Write("p.bin", {1, 2, 3})}), 0);
    EXPECT_EQ(run.out.str(), "\n...\nok\n");
    EXPECT_EQ(run.err.str(), c.told);
    EXPECT_EQ(run.line->sent(), (std::vector<std::uint8_t>{1, 2, 3}));
  }
}

// A disk that fills up in the middle of a line: the line is taken back, so
// that the file holds whole JSON lines only; stdout stays as it is.
TEST(Rovaload, ALogWriteCutShortLeavesOnlyWholeLines) {
  TempDir dir;
  Loader run;
  run.log_path = dir.File("session.json");
  const std::string program = dir.Write("p.bin", {1, 2, 3});
  const std::string start = R"({"t_ms":0.000,"event":"start","program":"rovaload"})";
  {
    // Room for the start line and part of the next one.
    test_support::FileSizeLimit limit(start.size() + 1 + 10);
    EXPECT_EQ(run({program}), 0);
  }
  EXPECT_EQ(test_support::ReadFile(run.log_path), start + "\n");
  EXPECT_EQ(run.out.str(), "\n...\nok\n");
  EXPECT_EQ(run.err.str(), "rovaload: ROVA_LOG " + run.log_path + ": Datenträger voll\n");
  EXPECT_EQ(run.line->sent(), (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
