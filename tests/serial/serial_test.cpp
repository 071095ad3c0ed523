#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "serial/rfc2217.h"
#include "serial/serial.h"
#include "serial/serial_memory.h"

namespace {

using serial::SerialFault;
namespace r = serial::rfc2217;

TEST(ComDevice, EnvironmentValueOrTheLinuxSerialDevice) {
  EXPECT_EQ(serial::ComDeviceFrom(1, nullptr), "/dev/ttyS0");
  EXPECT_EQ(serial::ComDeviceFrom(2, nullptr), "/dev/ttyS1");
  EXPECT_EQ(serial::ComDeviceFrom(4, ""), "/dev/ttyS3");
  EXPECT_EQ(serial::ComDeviceFrom(2, "/dev/ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_EQ(serial::ComDeviceFrom(2, "rfc2217://localhost:2217"), "rfc2217://localhost:2217");
}

TEST(Rfc2217Address, HostAndPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    std::uint16_t port;
  } cases[] = {
      {"rfc2217://127.0.0.1:2217", true, "127.0.0.1", 2217},
      {"rfc2217://board.local:4001/", true, "board.local", 4001},
      {"rfc2217://[::1]:7000", true, "::1", 7000},
      {"rfc2217://host", false, "", 0},
      {"rfc2217://host:", false, "", 0},
      {"rfc2217://:80", false, "", 0},
      {"rfc2217://host:0", false, "", 0},
      {"rfc2217://host:65536", false, "", 0},
      {"rfc2217://host:12a", false, "", 0},
      {"rfc2217://::1:80", false, "", 0},
      {"/dev/ttyUSB0", false, "", 0},
      {"telnet://host:23", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string host;
    std::uint16_t port = 0;
    ASSERT_EQ(serial::ParseRfc2217Address(c.text, host, port), c.ok);
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}

TEST(Rfc2217, ModemCommandsNeverPassThroughRtsAlone) {
  struct Case {
    std::uint8_t from, to;
    bool all;
    std::vector<std::uint8_t> commands;
  } cases[] = {
      {0, 3, false, {r::kControlDtrOn, r::kControlRtsOn}},
      {3, 0, false, {r::kControlRtsOff, r::kControlDtrOff}},
      {3, 1, false, {r::kControlRtsOff}},
      {1, 3, false, {r::kControlRtsOn}},
      {3, 2, false, {r::kControlDtrOff}},
      {2, 0, false, {r::kControlRtsOff}},
      {0, 2, false, {r::kControlRtsOn}},
      {1, 2, false, {r::kControlDtrOff, r::kControlRtsOn}},
      {2, 1, false, {r::kControlDtrOn, r::kControlRtsOff}},
      {1, 1, false, {}},
      {0, 0, true, {r::kControlRtsOff, r::kControlDtrOff}},
      {0, 3, true, {r::kControlDtrOn, r::kControlRtsOn}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.from) << " -> " << int(c.to));
    EXPECT_EQ(r::ModemCommands(c.from, c.to, c.all), c.commands);
  }
}

TEST(Rfc2217, DecoderSplitsDataAndCommandsAcrossAnySplit) {
  std::string stream;
  const std::uint8_t data1[] = {'A', 0xFF, 'B'};
  r::AppendData(stream, data1);
  r::AppendNegotiation(stream, r::kDo, r::kOptComPort);
  r::AppendComPort(stream, r::kSetControl + r::kServerOffset, 0xFF);
  r::AppendData(stream, std::uint8_t{0xFF});
  stream += "\xFF\xF1";  // IAC NOP
  r::AppendData(stream, std::uint8_t{'C'});
  for (std::size_t split = 0; split <= stream.size(); ++split) {
    SCOPED_TRACE(split);
    r::Decoder d;
    std::string data;
    std::vector<r::Command> commands;
    auto on_data = [&](std::uint8_t b) { data.push_back(static_cast<char>(b)); };
    auto on_cmd = [&](const r::Command& c) { commands.push_back(c); };
    const auto* p = reinterpret_cast<const std::uint8_t*>(stream.data());
    d.Feed(std::span(p, split), on_data, on_cmd);
    d.Feed(std::span(p + split, stream.size() - split), on_data, on_cmd);
    EXPECT_EQ(data, std::string("A\xFF" "B\xFF" "C"));
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].verb, r::kDo);
    EXPECT_EQ(commands[0].option, r::kOptComPort);
    EXPECT_EQ(commands[1].verb, r::kSb);
    EXPECT_EQ(commands[1].option, r::kOptComPort);
    EXPECT_EQ(commands[1].sub, (std::vector<std::uint8_t>{r::kSetControl + r::kServerOffset, 0xFF}));
  }
}

TEST(Rfc2217, BaudRateGoesInNetworkOrder) {
  std::string out;
  r::AppendBaudrate(out, r::kSetBaudrate, 9600);
  EXPECT_EQ(out, std::string("\xFF\xFA\x2C\x01\x00\x00\x25\x80\xFF\xF0", 10));
}

TEST(DeviceLine, DevicesThatAreNoSerialPort) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string pty = ::ptsname(master);
  struct Case {
    std::string device;
    SerialFault fault;
  } cases[] = {
      {"/dev/rova-no-such-port", SerialFault::kMissing},
      {"/nonexistent-dir/ttyUSB0", SerialFault::kMissing},
      {"/dev/null", SerialFault::kNotSerial},
      {"/tmp", SerialFault::kNotSerial},
      {"rfc2217://nohostport", SerialFault::kMissing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    serial::SerialError error;
    EXPECT_EQ(serial::OpenSerialLine(c.device, error), nullptr);
    EXPECT_EQ(error.fault, c.fault);
    EXPECT_FALSE(error.detail.empty());
    EXPECT_FALSE(serial::DescribeSerialError(error).empty());
  }
  ::close(master);
}

// A simulator's or socat's virtual serial port: a pseudo-terminal carries
// bytes but has no modem lines; the line says so and takes line changes
// without them.
TEST(DeviceLine, APseudoTerminalIsALineWithoutModemLines) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string pty = ::ptsname(master);
  serial::SerialError error;
  auto line = serial::OpenSerialLine(pty, error);
  ASSERT_NE(line, nullptr) << serial::DescribeSerialError(error);
  EXPECT_FALSE(line->HasModemLines());
  EXPECT_TRUE(line->SetModemControl(serial::kModemDtr | serial::kModemRts));
  EXPECT_TRUE(line->SetModemControl(0));
  for (std::uint8_t b : {std::uint8_t{0x41}, std::uint8_t{0x00}, std::uint8_t{0xFF}})
    ASSERT_TRUE(line->Send(b));
  EXPECT_TRUE(line->SetModemControl(serial::kModemRts)) << "after the bytes have left";
  std::uint8_t got[3] = {};
  std::size_t n = 0;
  for (int i = 0; i < 100 && n < 3; ++i) {
    const ssize_t r = ::read(master, got + n, 3 - n);
    if (r > 0) n += static_cast<std::size_t>(r);
  }
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(got[0], 0x41);
  EXPECT_EQ(got[1], 0x00);
  EXPECT_EQ(got[2], 0xFF);
  const std::uint8_t back[] = {0x0D, 0x7F};
  ASSERT_EQ(::write(master, back, 2), 2);
  std::uint8_t b = 0;
  ASSERT_TRUE(line->Receive(b, 1000));
  EXPECT_EQ(b, 0x0D) << "raw: no line discipline in between";
  ASSERT_TRUE(line->Receive(b, 1000));
  EXPECT_EQ(b, 0x7F);
  EXPECT_FALSE(line->failed());
  line.reset();
  ::close(master);
}

// Bytes for the target must never go to the screen the program draws on.
TEST(DeviceLine, TheTerminalTheProgramRunsInIsNoPort) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string pty = ::ptsname(master);
  const int slave = ::open(pty.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(::dup2(slave, STDIN_FILENO), STDIN_FILENO);
  serial::SerialError error;
  auto line = serial::OpenSerialLine(pty, error);
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ::close(slave);
  ::close(master);
  EXPECT_EQ(line, nullptr);
  EXPECT_EQ(error.fault, SerialFault::kBusy) << serial::DescribeSerialError(error);
}

TEST(MemoryLine, RecordsWithTheClockAndFailsOnCue) {
  platform::VirtualClock clock;
  serial::MemorySerialLine line(clock);
  line.FeedAt(5000, 9);
  line.FeedAt(1000, 8);
  EXPECT_FALSE(line.DataReady());
  clock.DelayMs(1);
  EXPECT_TRUE(line.DataReady());
  std::uint8_t b = 0;
  ASSERT_TRUE(line.Receive(b, 0));
  EXPECT_EQ(b, 8);
  ASSERT_TRUE(line.Receive(b, 10));  // waits until 5 ms
  EXPECT_EQ(b, 9);
  EXPECT_EQ(clock.NowUs(), 5000u);
  line.FailAfter(1, SerialFault::kDisconnected);
  EXPECT_TRUE(line.Send(1));
  EXPECT_FALSE(line.Send(2));
  EXPECT_FALSE(line.SetModemControl(3));
  EXPECT_EQ(line.error().fault, SerialFault::kDisconnected);
  EXPECT_EQ(line.sent(), std::vector<std::uint8_t>{1});
}

}  // namespace
