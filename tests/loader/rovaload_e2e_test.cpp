// rovaload and rovasim as real processes on 127.0.0.1.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tools/rovasim_process.h"

extern char** environ;

namespace {

using test_support::ReadFile;

struct Temp : test_support::TempDir {
  Temp() : TempDir("rovaload-e2e") {}
};

struct Result {
  int status = -1;
  std::string out, err;
};

// Runs rovaload with COM2 pointed at `device`.
Result RunRovaload(const Temp& tmp, const std::string& device, const std::vector<std::string>& args,
                   const std::vector<std::string>& more_env = {}) {
  std::vector<std::string> env_s = {"ROVA_COM2=" + device};
  env_s.insert(env_s.end(), more_env.begin(), more_env.end());
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("ROVA_COM2=", 0) != 0 && std::string(*e).rfind("ROVA_LOG=", 0) != 0)
      env_s.push_back(*e);
  std::vector<char*> envp;
  for (auto& s : env_s) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_s = {ROVALOAD_PATH};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string out = tmp.File("out.txt"), err = tmp.File("err.txt");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  Result r;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) return r;
  posix_spawn_file_actions_destroy(&fa);
  int st = 0;
  ::waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  return r;
}

struct Event {
  std::string name;
  double t = 0;
  long value = -1;  // byte value or line state
  std::string line;
};

double Number(const std::string& line, const std::string& key) {
  const auto at = line.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::atof(line.c_str() + at + key.size() + 3);
}

std::vector<Event> ReadLog(const std::string& path) {
  std::vector<Event> events;
  std::istringstream in(ReadFile(path));
  std::string line;
  while (std::getline(in, line)) {
    Event e;
    const auto at = line.find("\"event\":\"");
    if (at == std::string::npos) continue;
    e.name = line.substr(at + 9, line.find('"', at + 9) - at - 9);
    e.t = Number(line, "t_ms");
    if (e.name == "byte" || e.name == "answer") e.value = static_cast<long>(Number(line, "value"));
    if (e.name == "lines") e.value = static_cast<long>(Number(line, "state"));
    e.line = line;
    events.push_back(e);
  }
  return events;
}

TEST(RovaloadEndToEnd, SimulatedTargetReceivesTheFileInItsFrame) {
  Temp tmp;
  std::string error;
  auto sim = rovasim::Process::Start({"--once", "--log", tmp.File("log.json"), "--save", tmp.File("got.bin")}, &error);
  ASSERT_NE(sim, nullptr) << error;
  const std::string file = tmp.File("prog.bin");
  const std::string bytes = std::string("\x01\xFF\xFF\x0D\x0A\x1A\x00\xF0", 8);
  std::ofstream(file, std::ios::binary) << bytes;

  const Result r = RunRovaload(tmp, sim->address(), {file});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\n........\nok\n");
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(sim->Wait(3000), 0);
  EXPECT_EQ(ReadFile(tmp.File("got.bin")), bytes);

  const auto log = ReadLog(tmp.File("log.json"));
  std::vector<long> states;
  std::string received;
  std::vector<double> byte_times;
  double t_dtr_alone = -1, t_after = -1;
  int frames = 0;
  for (const auto& e : log) {
    if (e.name == "lines") {
      states.push_back(e.value);
      if (e.value == 1) t_dtr_alone = e.t;
      if (e.value == 3 && t_dtr_alone >= 0 && t_after < 0) t_after = e.t;
    }
    if (e.name == "byte") {
      received.push_back(static_cast<char>(e.value));
      byte_times.push_back(e.t);
      EXPECT_EQ(states, (std::vector<long>{2, 3, 1})) << "a byte outside DTR alone";
    }
    EXPECT_NE(e.name, "answer") << "a byte of the frame was answered";
    if (e.name == "frame") {
      ++frames;
      EXPECT_EQ(Number(e.line, "bytes"), 8);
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
  const Result r = RunRovaload(tmp, address, {file});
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
  const Result r = RunRovaload(tmp, address, {file});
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

  const Result r = RunRovaload(tmp, sim->address(), {file}, {"ROVA_LOG=" + tmp.File("own.json")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\n" + std::string(24, '.') + "\nok\n");
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(sim->Wait(3000), 0);

  // The same events in the same words on both sides of the line.
  auto pick = [](const std::vector<Event>& log) {
    std::vector<std::string> picked;
    for (const Event& e : log)
      if (e.name == "byte" || e.name == "lines") picked.push_back(e.name + " " + std::to_string(e.value));
    return picked;
  };
  const auto own = ReadLog(tmp.File("own.json"));
  const auto sim_log = ReadLog(tmp.File("sim.json"));
  EXPECT_EQ(pick(own), pick(sim_log));
  EXPECT_EQ(pick(own).size(), 24u + 6u);
  ASSERT_GE(own.size(), 2u);
  EXPECT_EQ(own.front().name, "start");
  EXPECT_EQ(own[1].name, "transfer_start");
  EXPECT_EQ(own.back().name, "transfer_end");
  EXPECT_EQ(Number(own.back().line, "bytes"), 24);
}

}  // namespace
