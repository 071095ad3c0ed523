// Transfer and terminal on the real clock against rovasim on 127.0.0.1.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "link/link.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/wait.h"
#include "platform/screen.h"
#include "serial/rfc2217.h"
#include "tests/serial/slow_server.h"
#include "tests/support/files.h"
#include "tools/rovasim_process.h"
#include "ui/ui.h"

namespace {

// Keys written into a pipe by the test, read like a terminal's.
class PipeKeys : public platform::KeySource, public platform::WaitSource {
 public:
  PipeKeys() {
    if (::pipe(fds_) != 0) std::abort();
  }
  ~PipeKeys() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void Type(std::string_view s) {
    if (::write(fds_[1], s.data(), s.size()) != static_cast<ssize_t>(s.size())) std::abort();
  }
  bool KeyPressed() override {
    pollfd p{fds_[0], POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  platform::KeyEvent ReadKeyEvent() override {
    std::uint8_t b = 27;
    if (::read(fds_[0], &b, 1) != 1) b = 27;
    if (b == 27 && watch != nullptr) at_esc = *watch;
    return platform::KeyEvent::Char(b);
  }
  int WaitFd() const override { return fds_[0]; }
  const platform::Screen* watch = nullptr;
  platform::Screen at_esc;

 private:
  int fds_[2];
};

// A Ui over keys from a pipe, on the real clock, as the link meets it.
struct PipeUi {
  PipeUi() { ui.waiter.Watch(keys); }
  platform::Screen screen;
  platform::Console console{screen};
  PipeKeys keys;
  platform::RealClock clock;
  ui::Ui ui{screen, console, keys, clock};
};

TEST(LinkEndToEnd, TransferThenTerminalThroughTheSimulatedTarget) {
  test_support::TempDir tmp{"link-e2e"};
  const std::string dir = tmp.str();
  std::string error;
  auto sim = rovasim::Process::Start({"--save", dir + "/got.bin"}, &error);
  ASSERT_NE(sim, nullptr) << error;

  PipeUi rig;
  platform::Screen& screen = rig.screen;
  PipeKeys& keys = rig.keys;
  ui::Ui& ui = rig.ui;
  boardlink::SerialPort port;
  port.device = sim->address();
  ASSERT_TRUE(boardlink::EnsureOpen(port));

  std::array<std::uint8_t, 2048> code{};
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>(0xF8 + i);
  ASSERT_TRUE(boardlink::RunTransfer(ui, port, std::span(code).first(10), "E2E.ROV"));
  for (int i = 0; i < 100 && sim->Output().find("loaded") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string out = sim->Output();
  EXPECT_NE(out.find("loaded 10 bytes\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("short:"), std::string::npos) << out;
  EXPECT_EQ(test_support::ReadFile(dir + "/got.bin"), std::string(reinterpret_cast<const char*>(code.data()), 10));

  // The simulator echoes between frames: 65 and 255 come back.
  std::thread typist([&] {
    keys.Type("65\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    keys.Type("255\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keys.Type("\x1b");
  });
  keys.watch = &screen;
  boardlink::RunByteTerminal(ui, port);
  typist.join();
  std::string right, left;
  for (int c = 36; c < 44; ++c) right.push_back(static_cast<char>(keys.at_esc.at(c, 5).ch));
  for (int c = 2; c < 6; ++c) left.push_back(static_cast<char>(keys.at_esc.at(c, 7).ch));
  EXPECT_EQ(right, "65 255  ");
  EXPECT_EQ(left, "255 ");
  const std::string log = sim->Output();
  EXPECT_NE(log.find("byte 0x41 (65)"), std::string::npos) << log;
  EXPECT_NE(log.find("answer 0xFF (255)"), std::string::npos) << log;
  EXPECT_FALSE(boardlink::PortFailed(port));
}

// A network serial server closes at once a connection to a port in use
// there: the message says so, and lists none of this machine's devices.
TEST(LinkEndToEnd, AServerThatClosesAtOnceIsNamedAsSuch) {
  std::string error;
  auto sim = rovasim::Process::Start({}, &error);
  ASSERT_NE(sim, nullptr) << error;
  serial::SerialError first_error;
  auto first = serial::OpenSerialLine(sim->address(), first_error);
  ASSERT_NE(first, nullptr) << serial::DescribeSerialError(first_error);

  PipeUi rig;
  platform::Screen& screen = rig.screen;
  PipeKeys& keys = rig.keys;
  ui::Ui& ui = rig.ui;
  boardlink::SerialPort port;
  port.device = sim->address();
  keys.watch = &screen;
  keys.Type("\x1b");
  const std::array<std::uint8_t, 3> code = {1, 2, 3};
  EXPECT_FALSE(boardlink::RunTransfer(ui, port, std::span<const std::uint8_t>(code), "E2E.ROV"));
  EXPECT_EQ(port.error.fault, serial::SerialFault::kClosedAtOnce);
  std::string shown;
  for (int row = 5; row < 24; ++row) {
    for (int c = 2; c < 80; ++c) shown.push_back(static_cast<char>(keys.at_esc.at(c, row).ch));
    shown.push_back('\n');
  }
  EXPECT_NE(shown.find(platform::Utf8ToCp437("Der Netzwerk-Server für COM2 hat die Verbindung sofort geschlossen.")),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("Port dort belegt? Das andere Programm beenden, dann erneut versuchen."), std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("rova --ports"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Schnittstelle gefunden"), std::string::npos) << shown;
}

// A transfer is done only once the board's side has taken all of it, the
// last line state too: a program that ends at once after it, with no close
// of its line (killed: the connection is reset, and what is still on its way
// is dropped), loses nothing, even to a server that reads slowly.
TEST(LinkEndToEnd, ATransferIsDoneOnlyOnceTheServerHasTakenAllOfIt) {
  serial_test::SlowComPortServer server(300);
  const std::string address = server.address();
  std::vector<std::uint8_t> code(3000);
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<std::uint8_t>('A' + i % 26);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::Screen screen;
    platform::Console console(screen);
    PipeKeys keys;
    platform::VirtualClock clock;
    ui::Ui ui(screen, console, keys, clock);
    boardlink::SerialPort port;
    port.device = address;
    const bool ok = boardlink::RunTransfer(ui, port, std::span<const std::uint8_t>(code), "E2E.ROV");
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(server.WaitForEnd(10000));
  const std::string got = server.data();
  EXPECT_EQ(got.size(), code.size());
  EXPECT_TRUE(got == std::string(code.begin(), code.end()));
  const std::vector<std::uint8_t> controls = server.controls();
  ASSERT_FALSE(controls.empty());
  EXPECT_EQ(controls.back(), serial::rfc2217::kControlRtsOff);
}

}  // namespace
