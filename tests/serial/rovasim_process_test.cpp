// The simulated board that a test starts ends with the test: a test program
// that is killed (a time-out, a crash) leaves no rovasim listening behind.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "tools/rovasim_process.h"

namespace {

bool Listens(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

TEST(RovasimProcess, EndsWhenTheProgramThatStartedItIsKilled) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  const pid_t starter = ::fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    ::close(p[0]);
    std::string error;
    auto sim = rovasim::Process::Start({}, &error);
    const std::uint16_t port = sim ? sim->port() : 0;
    if (::write(p[1], &port, sizeof port) != sizeof port) _exit(1);
    ::pause();  // killed from outside; no destructor runs
    _exit(0);
  }
  ::close(p[1]);
  std::uint16_t port = 0;
  ASSERT_EQ(::read(p[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  ::close(p[0]);
  ASSERT_NE(port, 0);
  ASSERT_TRUE(Listens(port));

  ::kill(starter, SIGKILL);
  ::waitpid(starter, nullptr, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (Listens(port) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(Listens(port)) << "rovasim still listens on " << port;
}

}  // namespace
