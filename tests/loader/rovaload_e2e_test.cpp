// rovaload and rovasim as real processes on 127.0.0.1.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/e2e_harness.h"
#include "tests/support/files.h"
#include "tools/rovasim_process.h"

namespace {

using test_support::ReadFile;

struct Temp : test_support::TempDir {
  Temp() : TempDir("rovaload-e2e") {}
};

// Runs rovaload with COM2 pointed at `device`.
e2e::RunResult RunRovaload(const std::string& device, const std::vector<std::string>& args,
                           const std::vector<std::string>& more_env = {}) {
  e2e::RunOptions o;
  o.argv = {ROVALOAD_PATH};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = {"ROVA_COM2=" + device};
  o.env.insert(o.env.end(), more_env.begin(), more_env.end());
  o.unset = {"ROVA_LOG"};
  return e2e::Run(o);
}

TEST(RovaloadEndToEnd, SimulatedTargetReceivesTheFileInItsFrame) {
  Temp tmp;
  std::string error;
  auto sim = rovasim::Process::Start({"--once", "--log", tmp.File("log.json"), "--save", tmp.File("got.bin")}, &error);
  ASSERT_NE(sim, nullptr) << error;
  const std::string file = tmp.File("prog.bin");
  const std::string bytes = std::string("\x01\xFF\xFF\x0D\x0A\x1A\x00\xF0", 8);
  std::ofstream(file, std::ios::binary) << bytes;

  const e2e::RunResult r = RunRovaload(sim->address(), {file});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\n........\nok\n");
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(sim->Wait(3000), 0);
  EXPECT_EQ(ReadFile(tmp.File("got.bin")), bytes);

  const auto log = e2e::ReadLog(tmp.File("log.json"));
  std::vector<long> states;
  std::string received;
  std::vector<double> byte_times;
  double t_dtr_alone = -1, t_after = -1;
  int frames = 0;
  for (const auto& e : log) {
    if (e.event == "lines") {
      const long state = e.Number("state");
      states.push_back(state);
      if (state == 1) t_dtr_alone = e.t_ms;
      if (state == 3 && t_dtr_alone >= 0 && t_after < 0) t_after = e.t_ms;
    }
    if (e.event == "byte") {
      received.push_back(static_cast<char>(e.Number("value")));
      byte_times.push_back(e.t_ms);
      EXPECT_EQ(states, (std::vector<long>{2, 3, 1})) << "a byte outside DTR alone";
    }
    EXPECT_NE(e.event, "answer") << "a byte of the frame was answered";
    if (e.event == "frame") {
      ++frames;
      EXPECT_EQ(e.Number("bytes"), 8);
      EXPECT_NE(e.line.find("\"short_gaps\":[]"), std::string::npos) << e.line;
    }
  }
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(states, (std::vector<long>{2, 3, 1, 3, 2, 0}));
  EXPECT_EQ(received, bytes);
  ASSERT_EQ(byte_times.size(), 8u);
  // The simulator's own verdict allows 0.5 ms; this is the plain arithmetic.
  EXPECT_GE(byte_times[0] - t_dtr_alone, 400 - 0.5);
  for (std::size_t i = 1; i < byte_times.size(); ++i) EXPECT_GE(byte_times[i] - byte_times[i - 1], 20 - 0.5);
  EXPECT_GE(t_after - byte_times.back(), 20 - 0.5);
}

TEST(RovaloadEndToEnd, NothingListeningIsAFailure) {
  Temp tmp;
  std::string error;
  std::uint16_t port;
  {
    auto sim = rovasim::Process::Start({}, &error);
    ASSERT_NE(sim, nullptr) << error;
    port = sim->port();
  }  // stopped: the port is free again
  const std::string file = tmp.File("p.bin");
  std::ofstream(file) << "x";
  const std::string address = "rfc2217://127.0.0.1:" + std::to_string(port);
  const e2e::RunResult r = RunRovaload(address, {file});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Fehler!\n");
  EXPECT_EQ(r.err.rfind("rovaload: COM2 (" + address + "): not present", 0), 0u) << r.err;
}

TEST(RovaloadEndToEnd, TargetGoneMidTransferEndsWithFehler) {
  Temp tmp;
  std::string error;
  auto sim = rovasim::Process::Start({}, &error);
  ASSERT_NE(sim, nullptr) << error;
  const std::string file = tmp.File("p.bin");
  std::ofstream(file) << std::string(100, 'a');  // two seconds of bytes
  const std::string address = sim->address();
  std::thread stopper([&] {
    for (int i = 0; i < 300 && sim->Output().find("byte 0x61") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sim.reset();
  });
  const e2e::RunResult r = RunRovaload(address, {file});
  stopper.join();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(r.out.size() - 9), "\nFehler!\n") << r.out;
  EXPECT_LT(r.out.size(), 100u + 12u);
  EXPECT_NE(r.err.find("disconnected"), std::string::npos) << r.err;
}

TEST(RovaloadEndToEnd, SessionLogReadsLikeTheSimulatorsLog) {
  Temp tmp;
  std::string error;
  auto sim = rovasim::Process::Start({"--once", "--log", tmp.File("sim.json")}, &error);
  ASSERT_NE(sim, nullptr) << error;
  const std::string file = tmp.File("prog.bin");
  std::string bytes;
  for (int i = 0; i < 24; ++i) bytes.push_back(static_cast<char>(i * 11));
  std::ofstream(file, std::ios::binary) << bytes;

  const e2e::RunResult r =
      RunRovaload(sim->address(), {file}, {"ROVA_LOG=" + tmp.File("own.json")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\n" + std::string(24, '.') + "\nok\n");
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(sim->Wait(3000), 0);

  // The same events in the same words on both sides of the line.
  auto pick = [](const std::vector<e2e::LogEvent>& log) {
    std::vector<std::string> picked;
    for (const e2e::LogEvent& e : log)
      if (e.event == "byte" || e.event == "lines")
        picked.push_back(e.event + " " +
                         std::to_string(e.Number(e.event == "byte" ? "value" : "state")));
    return picked;
  };
  const auto own = e2e::ReadLog(tmp.File("own.json"));
  const auto sim_log = e2e::ReadLog(tmp.File("sim.json"));
  EXPECT_EQ(pick(own), pick(sim_log));
  EXPECT_EQ(pick(own).size(), 24u + 6u);
  ASSERT_GE(own.size(), 2u);
  EXPECT_EQ(own.front().event, "start");
  EXPECT_EQ(own[1].event, "transfer_start");
  EXPECT_EQ(own.back().event, "transfer_end");
  EXPECT_EQ(own.back().Number("bytes"), 24);
}

}  // namespace
