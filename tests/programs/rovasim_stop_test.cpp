// rovasim with its log on a pipe that nobody reads (a paused pager): a stop
// signal still ends it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// rovasim on a free port with its standard output the write end of a pipe.
struct Sim {
  pid_t pid = -1;
  int out = -1;  // the pipe's read end
  int port = 0;

  bool Start(std::string* error) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, p[1], 1);
    const char* argv[] = {ROVASIM_PATH, "--port", "0", nullptr};
    const int rc = posix_spawn(&pid, ROVASIM_PATH, &actions, nullptr,
                               const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(p[1]);
    out = p[0];
    if (rc != 0) {
      *error = "cannot start rovasim";
      return false;
    }
    // The first line names the port.
    std::string first;
    char c;
    while (first.find('\n') == std::string::npos && read(out, &c, 1) == 1) first += c;
    const std::size_t colon = first.rfind(':');
    port = colon == std::string::npos ? 0 : std::atoi(first.c_str() + colon + 1);
    *error = "no port in: " + first;
    return port > 0;
  }
  bool WaitForExit(int timeout_ms, int& status) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  ~Sim() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
  }
};

TEST(RovasimStop, EndsOnSigtermWhileItsLogWaitsOnAFullPipe) {
  Sim sim;
  std::string error;
  ASSERT_TRUE(sim.Start(&error)) << error;
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(sim.port));
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  fcntl(client, F_SETFL, O_NONBLOCK);

  // Every byte is a line of the log: send until the pipe holds nearly all it
  // can (its last pages may stay part empty), then a little more, so that
  // the simulator waits in a write.
  const int capacity = fcntl(sim.out, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 3 * 4096);
  const std::string chunk(512, 'A');
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  int queued = 0;
  while (queued < capacity - 2 * 4096) {
    ASSERT_LT(Clock::now(), deadline) << "the log never filled the pipe: " << queued;
    if (send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ioctl(sim.out, FIONREAD, &queued);
  }
  for (int i = 0; i < 8; ++i) send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  kill(sim.pid, SIGTERM);
  int status = 0;
  ASSERT_TRUE(sim.WaitForExit(1000, status)) << "still running a second after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) || WIFSIGNALED(status));
  close(client);
}

}  // namespace
