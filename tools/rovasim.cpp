// rovasim: a stand-in for the target board behind an RFC 2217 server on
// 127.0.0.1. It logs every line-state change and every byte with a time stamp,
// recognises load frames and reset pulses, and answers bytes between frames.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/rovasim_session.h"

namespace {

volatile sig_atomic_t g_stop = 0;  // set by SIGINT/SIGTERM only
void OnSignal(int) { g_stop = 1; }

// UTF-8 like the terminal it is read in.
void Usage(FILE* f) {
  std::fputs(
      "Aufruf: rovasim [--port N] [--log DATEI] [--save DATEI] [--answer BYTE] [--once]\n"
      "                [--tolerance MS] [--burst N]\n"
      "        rovasim --help | -h | --version\n"
      "Ein RFC-2217-Server auf 127.0.0.1, der das Zielsystem nachbildet: er\n"
      "protokolliert jede Änderung der Steuerleitungen und jedes Byte mit Zeitstempel,\n"
      "erkennt Ladevorgänge und Reset-Impulse und antwortet auf Bytes außerhalb\n"
      "eines Ladevorgangs.\n"
      "  --port N        TCP-Port (Vorgabe 2217; 0 wählt einen freien)\n"
      "  --log DATEI     jedes Ereignis zusätzlich als JSON-Zeile in DATEI\n"
      "  --save DATEI    die Bytes des letzten Ladevorgangs in DATEI schreiben (auch\n"
      "                  eines abgebrochenen: die bis dahin empfangenen)\n"
      "  --answer BYTE   jedes Byte außerhalb eines Ladevorgangs mit BYTE\n"
      "                  beantworten (Vorgabe: Echo)\n"
      "  --burst N       das erste Byte außerhalb eines Ladevorgangs (je Verbindung)\n"
      "                  mit N Bytes auf einmal beantworten: 0, 1, ... 255, 0, ...\n"
      "                  (1..100000000); danach wie sonst\n"
      "  --once          nach dem Ende der ersten Verbindung beenden\n"
      "  --tolerance MS  Pausen melden, die um mehr als MS kürzer sind als\n"
      "                  vorgeschrieben (Vorgabe 0.5)\n"
      "rova oder rovaload erreichen ihn mit ROVA_COM2=rfc2217://127.0.0.1:PORT.\n"
      "Ein Client, der seine Antworten nicht liest, wird getrennt. Mehr: man rovasim.\n",
      f);
}

bool ParseInt(const char* s, long lo, long hi, long& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s, &end, 0);
  if (errno != 0 || end == s || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  rovasim::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "rovasim: %s braucht einen Wert\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    long v = 0;
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (a == "--version") {
      std::fputs("rovasim 1.1\n", stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (a == "--port") {
      if (!ParseInt(value(), 0, 65535, v)) {
        std::fprintf(stderr, "rovasim: ungültiger Port\n");
        return 2;
      }
      options.port = static_cast<int>(v);
    } else if (a == "--log") {
      options.log_file = value();
    } else if (a == "--save") {
      options.save_file = value();
    } else if (a == "--answer") {
      if (!ParseInt(value(), 0, 255, v)) {
        std::fprintf(stderr, "rovasim: --answer braucht ein Byte (0..255 oder 0x00..0xFF)\n");
        return 2;
      }
      options.answer = static_cast<int>(v);
    } else if (a == "--burst") {
      if (!ParseInt(value(), 1, 100000000, v)) {
        std::fprintf(stderr, "rovasim: --burst braucht eine Anzahl (1..100000000)\n");
        return 2;
      }
      options.burst = v;
    } else if (a == "--once") {
      options.once = true;
    } else if (a == "--tolerance") {
      options.tolerance_ms = std::atof(value());
    } else {
      Usage(stderr);
      return 2;
    }
  }

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // The stop signals stay blocked except inside the waits, so that one that
  // comes between the check of g_stop and the wait still ends the wait.
  sigset_t stop_signals, wait_mask;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop_signals, &wait_mask);
  sigdelset(&wait_mask, SIGINT);
  sigdelset(&wait_mask, SIGTERM);

  FILE* json = nullptr;
  if (!options.log_file.empty()) {
    json = std::fopen(options.log_file.c_str(), "w");
    if (json == nullptr) {
      std::fprintf(stderr, "rovasim: %s: %s\n", options.log_file.c_str(), std::strerror(errno));
      return 1;
    }
  }

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(options.port));
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 4) != 0) {
    std::fprintf(stderr, "rovasim: 127.0.0.1:%d: %s\n", options.port, std::strerror(errno));
    return 1;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::printf("rovasim: listening on 127.0.0.1:%u\n", ntohs(addr.sin_port));
  std::fflush(stdout);

  rovasim::Log log(stdout, json);
  log.StopWith(wait_mask, g_stop);
  const double start_ns = rovasim::RealNowNs();
  while (!g_stop) {
    pollfd p{listener, POLLIN, 0};
    const int r = ::ppoll(&p, 1, nullptr, &wait_mask);
    if (r < 0 && errno == EINTR) continue;
    const int fd = r > 0 ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK) : -1;
    if (fd < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
      std::fprintf(stderr, "rovasim: accept: %s\n", std::strerror(errno));
      break;
    }
    rovasim::RunSession(fd, listener, options, log, start_ns, wait_mask, g_stop);
    ::close(fd);
    if (options.once) break;
  }
  ::close(listener);
  if (json) std::fclose(json);
  return 0;
}
