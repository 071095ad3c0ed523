// The simulated board's session with a client that sends any stream and then
// closes. Properties: the session ends, it logs exactly one byte event per
// data byte of the stream, every JSON log line is one object, and what it
// sends back is a well-formed Telnet stream (every command a known verb).
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_support.h"
#include "serial/rfc2217.h"
#include "tools/rovasim_session.h"

namespace {

namespace r = serial::rfc2217;

int Listener() {
  static const int fd = [] {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 1) != 0)
      std::abort();
    return s;
  }();
  return fd;
}

std::vector<std::string> ReadLines(FILE* f) {
  std::vector<std::string> lines;
  std::rewind(f);
  char buf[512];
  std::string line;
  while (std::fgets(buf, sizeof buf, f)) {
    line += buf;
    if (!line.empty() && line.back() == '\n') {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> stream(data, std::min<std::size_t>(size, 8192));
  std::size_t data_bytes = 0;
  r::Decoder ref;
  ref.Feed(stream, [&](std::uint8_t) { ++data_bytes; }, [](const r::Command&) {});

  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) std::abort();
  FILE* human = std::tmpfile();
  FILE* json = std::tmpfile();
  if (!human || !json) std::abort();

  // The client: sends everything, closes its sending side, and reads the
  // answers until the session closes.
  std::string answers;
  std::thread client([&] {
    std::size_t done = 0;
    while (done < stream.size()) {
      const ssize_t n = ::send(sv[1], stream.data() + done, stream.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::shutdown(sv[1], SHUT_WR);
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(sv[1], buf, sizeof buf, 0)) > 0) answers.append(buf, static_cast<std::size_t>(n));
  });

  rovasim::Options options;
  rovasim::Log log(human, json);
  sigset_t mask;
  sigemptyset(&mask);
  static volatile sig_atomic_t stop = 0;
  rovasim::RunSession(sv[0], Listener(), options, log, rovasim::RealNowNs(), mask, stop);
  ::shutdown(sv[0], SHUT_RDWR);
  client.join();
  ::close(sv[0]);
  ::close(sv[1]);

  std::size_t byte_events = 0;
  for (const std::string& l : ReadLines(json)) {
    FUZZ_CHECK(l.rfind("{\"t_ms\":", 0) == 0);
    FUZZ_CHECK(l.size() >= 2 && l.compare(l.size() - 2, 2, "}\n") == 0);
    if (l.find("\"event\":\"byte\"") != std::string::npos) ++byte_events;
  }
  FUZZ_CHECK(byte_events == data_bytes);
  std::fclose(human);
  std::fclose(json);

  r::Decoder back;
  const auto* a = reinterpret_cast<const std::uint8_t*>(answers.data());
  back.Feed(std::span(a, answers.size()), [](std::uint8_t) {}, [](const r::Command& c) {
    FUZZ_CHECK(c.verb == r::kWill || c.verb == r::kWont || c.verb == r::kDo || c.verb == r::kDont ||
               c.verb == r::kSb || (c.verb >= 241 && c.verb <= 249));
  });
  return 0;
}
