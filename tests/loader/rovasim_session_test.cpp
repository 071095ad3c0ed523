// rovasim as a real process, driven by raw TCP clients that misbehave.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <thread>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/e2e_harness.h"
#include "tests/support/files.h"
#include "tools/rovasim_process.h"

namespace {

std::uint64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000;
}

int Connect(std::uint16_t port, int buffers = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (buffers > 0) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffers, sizeof buffers);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffers, sizeof buffers);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads what arrives within timeout_ms, up to the peer's end or `want` bytes.
std::string ReadFor(int fd, int timeout_ms, std::size_t want) {
  std::string got;
  const std::uint64_t deadline = NowMs() + static_cast<std::uint64_t>(timeout_ms);
  while (got.size() < want) {
    const std::uint64_t now = NowMs();
    if (now >= deadline) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(deadline - now)) <= 0) break;
    char buf[256];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

std::unique_ptr<rovasim::Process> StartSim() {
  std::string error;
  auto sim = rovasim::Process::Start({}, &error);
  EXPECT_TRUE(sim) << error;
  return sim;
}

TEST(RovasimSession, ClientThatNeverReadsNeitherBlocksOthersNorTheSignal) {
  auto sim = StartSim();
  ASSERT_TRUE(sim);
  // Small buffers fill the echo's way back quickly.
  const int hog = Connect(sim->port(), 4096);
  ASSERT_GE(hog, 0);
  ::fcntl(hog, F_SETFL, O_NONBLOCK);
  // Plain data bytes outside a frame are echoed; this client never reads the
  // echo. It writes until the server no longer takes anything for a while
  // (or has dropped it).
  const std::string chunk(65536, 'A');
  std::uint64_t written = 0;
  std::uint64_t last_progress = NowMs();
  while (NowMs() - last_progress < 700 && written < (16u << 20)) {
    const ssize_t n = ::send(hog, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (n > 0) {
      written += static_cast<std::uint64_t>(n);
      last_progress = NowMs();
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      break;  // dropped by the server
    } else {
      pollfd p{hog, POLLOUT, 0};
      ::poll(&p, 1, 50);
    }
  }
  EXPECT_GT(written, 0u);

  // A new client is answered: served (its byte echoed) or told the port is busy.
  const int next = Connect(sim->port());
  ASSERT_GE(next, 0);
  ASSERT_EQ(::send(next, "x", 1, MSG_NOSIGNAL), 1);
  const std::string answer = ReadFor(next, 2000, 1);
  EXPECT_FALSE(answer.empty()) << "the second client got no answer";
  ::close(next);

  sim->Signal(SIGTERM);
  EXPECT_EQ(sim->Wait(1000), 0) << "rovasim did not end within a second of SIGTERM";
  ::close(hog);
}

TEST(RovasimSession, StopsOnSigintWhileIdle) {
  auto sim = StartSim();
  ASSERT_TRUE(sim);
  const int client = Connect(sim->port());
  ASSERT_GE(client, 0);
  ASSERT_EQ(::send(client, "x", 1, MSG_NOSIGNAL), 1);
  EXPECT_EQ(ReadFor(client, 2000, 1), "x");
  sim->Signal(SIGINT);
  EXPECT_EQ(sim->Wait(1000), 0);
  ::close(client);
}

TEST(RovasimSession, ImmediateReconnectsAreServedNotRefused) {
  auto sim = StartSim();
  ASSERT_TRUE(sim);
  int refused = 0;
  for (int i = 0; i < 50; ++i) {
    const int fd = Connect(sim->port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, "x", 1, MSG_NOSIGNAL), 1);
    const std::string got = ReadFor(fd, 2000, 1);
    if (got != "x") ++refused;
    ::close(fd);
  }
  EXPECT_EQ(refused, 0) << "of 50 immediate reconnects";
  EXPECT_EQ(sim->Output().find("refused"), std::string::npos);
}

TEST(RovasimSession, SecondClientWhileOneIsConnectedIsRefused) {
  auto sim = StartSim();
  ASSERT_TRUE(sim);
  const int first = Connect(sim->port());
  ASSERT_GE(first, 0);
  ASSERT_EQ(::send(first, "x", 1, MSG_NOSIGNAL), 1);
  ASSERT_EQ(ReadFor(first, 2000, 1), "x");
  const int second = Connect(sim->port());
  ASSERT_GE(second, 0);
  EXPECT_EQ(ReadFor(second, 2000, 100), "rovasim: port in use\r\n");
  ::close(second);
  ASSERT_EQ(::send(first, "y", 1, MSG_NOSIGNAL), 1);
  EXPECT_EQ(ReadFor(first, 2000, 1), "y");
  ::close(first);
}

// The line states as an RFC 2217 client sets them: one SET-CONTROL command
// per value, all in one write.
void SetControl(int fd, std::initializer_list<std::uint8_t> values) {
  std::string out;
  for (std::uint8_t v : values) out += std::string{'\xFF', '\xFA', 44, 5, static_cast<char>(v), '\xFF', '\xF0'};
  ASSERT_EQ(::send(fd, out.data(), out.size(), MSG_NOSIGNAL), static_cast<ssize_t>(out.size()));
}
constexpr std::uint8_t kDtrOn = 8, kDtrOff = 9, kRtsOn = 11, kRtsOff = 12;

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(6)); }

// A client whose every write leaves at once, as rova's and rovaload's do.
int ConnectAtOnce(std::uint16_t port) {
  const int fd = Connect(port);
  int one = 1;
  if (fd >= 0) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Both lines on, DTR alone with the bytes, then either the rest of the load
// frame or both lines off at once (a frame cut short).
void SendFrame(int fd, const std::string& bytes, bool whole) {
  SetControl(fd, {kRtsOn, kDtrOn});
  Pause();
  SetControl(fd, {kRtsOff});
  Pause();
  if (!bytes.empty()) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  Pause();
  if (!whole) {
    SetControl(fd, {kDtrOff});
    return;
  }
  SetControl(fd, {kRtsOn});
  Pause();
  SetControl(fd, {kDtrOff});
  Pause();
  SetControl(fd, {kRtsOff});
}

// Waits until the log holds `count` frames, loaded or cut short.
bool WaitForFrames(const std::string& log, int count) {
  const std::uint64_t deadline = NowMs() + 10000;
  while (NowMs() < deadline) {
    const auto events = e2e::ReadLog(log);
    if (e2e::Count(events, "frame") + e2e::Count(events, "aborted") >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// --save holds the bytes of the last frame the log names, whatever came
// before: a frame cut short, even one without a byte, replaces the program
// of the frame before it.
TEST(RovasimSession, SaveHoldsTheBytesOfTheLastFrameLogged) {
  test_support::TempDir tmp{"rovasim-save"};
  const std::string log = tmp.File("log.json"), saved = tmp.File("got.bin");
  std::string error;
  auto sim = rovasim::Process::Start({"--log", log, "--save", saved}, &error);
  ASSERT_TRUE(sim) << error;
  const int fd = ConnectAtOnce(sim->port());
  ASSERT_GE(fd, 0);
  struct Frame {
    std::string bytes;
    bool whole;  // else cut short
  } frames[] = {{"ABC", true}, {"", false}, {"DEF", true}, {"XY", false}, {"", true}};
  int loaded = 0, cut_short = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE(std::string(f.whole ? "frame" : "cut short") + " of \"" + f.bytes + "\"");
    SendFrame(fd, f.bytes, f.whole);
    (f.whole ? loaded : cut_short) += 1;
    ASSERT_TRUE(WaitForFrames(log, loaded + cut_short)) << test_support::ReadFile(log);
    const auto events = e2e::ReadLog(log);
    EXPECT_EQ(e2e::Count(events, "frame"), loaded) << test_support::ReadFile(log);
    EXPECT_EQ(e2e::Count(events, "aborted"), cut_short);
    EXPECT_EQ(test_support::ReadFile(saved), f.bytes);
  }
  ::close(fd);
}

// A frame whose every byte comes too early: its log line lists the first
// short pauses and counts the rest, and stays short.
TEST(RovasimSession, ALogLineStaysShortHoweverManyPausesWereShort) {
  test_support::TempDir tmp{"rovasim-gaps"};
  const std::string log = tmp.File("log.json");
  std::string error;
  auto sim = rovasim::Process::Start({"--log", log}, &error);
  ASSERT_TRUE(sim) << error;
  const int fd = ConnectAtOnce(sim->port());
  ASSERT_GE(fd, 0);
  SendFrame(fd, std::string(2000, 'A'), true);
  ASSERT_TRUE(WaitForFrames(log, 1)) << test_support::ReadFile(log);
  for (const e2e::LogEvent& e : e2e::ReadLog(log)) {
    EXPECT_LT(e.line.size(), 4096u) << e.line.substr(0, 200);
    if (e.event == "frame") {
      EXPECT_EQ(e.Number("bytes"), 2000);
      EXPECT_GT(e.Number("more_short_gaps"), 1900);
    }
  }
  const std::string out = sim->Output();
  EXPECT_NE(out.find("more short pauses"), std::string::npos);
  EXPECT_LT(std::count(out.begin(), out.end(), '\n'), 2100 + 40);
  ::close(fd);
}

}  // namespace
