// The network serial line's client against a server that agrees to com port
// control and then sends any stream. Properties: the client never hangs, and
// it hands on exactly the data bytes of the stream (IAC IAC as one 0xFF), in
// order, whatever commands are mixed in.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_support.h"
#include "serial/rfc2217.h"
#include "serial/serial.h"

namespace {

namespace r = serial::rfc2217;

int g_listener = -1;
std::uint16_t g_port = 0;

void Listen() {
  g_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (g_listener < 0 || ::bind(g_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(g_listener, 4) != 0 || ::getsockname(g_listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    std::abort();
  g_port = ntohs(a.sin_port);
}

bool WriteAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (g_listener < 0) Listen();
  const std::span<const std::uint8_t> stream(data, std::min<std::size_t>(size, 4096));

  std::vector<std::uint8_t> expected;
  r::Decoder ref;
  ref.Feed(stream, [&](std::uint8_t b) { expected.push_back(b); }, [](const r::Command&) {});

  std::atomic<bool> opened{false}, done{false};
  std::thread server([&] {
    const int fd = ::accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) std::abort();
    std::string consent;
    r::AppendNegotiation(consent, r::kWill, r::kOptComPort);
    r::AppendNegotiation(consent, r::kDo, r::kOptComPort);
    WriteAll(fd, consent);
    while (!opened) std::this_thread::yield();
    WriteAll(fd, std::string(stream.begin(), stream.end()));
    while (!done) std::this_thread::yield();
    ::close(fd);
  });

  serial::SerialError error;
  auto line = serial::OpenSerialLine("rfc2217://127.0.0.1:" + std::to_string(g_port), error);
  opened = true;
  FUZZ_CHECK(line != nullptr);

  std::vector<std::uint8_t> got;
  std::uint8_t b;
  // Loopback delivers at once; the time-out only ends the wait for a stream
  // that holds fewer data bytes than expected.
  while (got.size() < expected.size() && line->Receive(b, 200)) got.push_back(b);
  done = true;
  server.join();
  FUZZ_CHECK(got == expected);
  return 0;
}
