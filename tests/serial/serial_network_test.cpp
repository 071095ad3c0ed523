// The RFC 2217 line against rovasim and against peers that are no com port
// server, all on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <span>
#include <string>
#include <thread>

#include "serial/rfc2217.h"
#include "serial/serial.h"
#include "tests/serial/slow_server.h"
#include "tools/rovasim_process.h"

namespace {

using serial::SerialFault;

// A listening socket on a free loopback port.
struct Listener {
  int fd = -1;
  std::uint16_t port = 0;
  Listener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 2);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { ::close(fd); }
  std::string address() const { return "rfc2217://127.0.0.1:" + std::to_string(port); }
};

std::unique_ptr<rovasim::Process> Sim(std::vector<std::string> args = {}) {
  std::string error;
  auto sim = rovasim::Process::Start(args, &error);
  EXPECT_NE(sim, nullptr) << error;
  return sim;
}

TEST(Rfc2217Line, BytesBothWaysIncludingTheTelnetEscape) {
  auto sim = Sim();
  ASSERT_NE(sim, nullptr);
  serial::SerialError error;
  auto line = serial::OpenSerialLine(sim->address(), error);
  ASSERT_NE(line, nullptr) << serial::DescribeSerialError(error);
  EXPECT_GE(line->PollFd(), 0);
  EXPECT_FALSE(line->DataReady());
  const std::uint8_t bytes[] = {0xFF, 0x00, 0x0D, 0xFA, 0xF0, 0xFF, 0x41};
  for (auto b : bytes) ASSERT_TRUE(line->Send(b));
  for (auto b : bytes) {
    std::uint8_t got = 0;
    ASSERT_TRUE(line->Receive(got, 2000));
    EXPECT_EQ(got, b);
  }
  std::uint8_t got = 0;
  EXPECT_FALSE(line->Receive(got, 50));  // the time-out
  EXPECT_FALSE(line->failed());
  const std::string out = sim->Output();
  EXPECT_NE(out.find("format 9600 8N2"), std::string::npos) << out;
  EXPECT_NE(out.find("byte 0xFF (255)"), std::string::npos);
}

TEST(Rfc2217Line, AnswerOptionAndLineStates) {
  auto sim = Sim({"--answer", "0x2A"});
  ASSERT_NE(sim, nullptr);
  serial::SerialError error;
  auto line = serial::OpenSerialLine(sim->address(), error);
  ASSERT_NE(line, nullptr);
  ASSERT_TRUE(line->Send(7));
  std::uint8_t got = 0;
  ASSERT_TRUE(line->Receive(got, 2000));
  EXPECT_EQ(got, 0x2A);
  ASSERT_TRUE(line->SetModemControl(serial::kModemRts));
  std::this_thread::sleep_for(std::chrono::milliseconds(110));
  ASSERT_TRUE(line->SetModemControl(0));
  for (int i = 0; i < 100 && sim->Output().find("reset pulse") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string out = sim->Output();
  EXPECT_NE(out.find("lines DTR=0 RTS=1"), std::string::npos) << out;
  EXPECT_NE(out.find("reset pulse"), std::string::npos) << out;
  EXPECT_EQ(out.find("too short"), std::string::npos) << out;
}

TEST(Rfc2217Line, PeerGoneIsDisconnectedAndNothingHangs) {
  auto sim = Sim();
  ASSERT_NE(sim, nullptr);
  serial::SerialError error;
  auto line = serial::OpenSerialLine(sim->address(), error);
  ASSERT_NE(line, nullptr);
  sim.reset();
  const auto start = std::chrono::steady_clock::now();
  bool ok = true;
  for (int i = 0; i < 50 && ok; ++i) {
    ok = line->Send(0x55) && line->SetModemControl(static_cast<std::uint8_t>(i & 3));
    line->DataReady();
    ok = ok && !line->failed();
  }
  EXPECT_TRUE(line->failed());
  EXPECT_EQ(line->error().fault, SerialFault::kDisconnected) << serial::DescribeSerialError(line->error());
  EXPECT_EQ(line->PollFd(), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The simulator, as network serial servers do, closes a second connection at
// once: nothing on this machine holds the port.
TEST(Rfc2217Line, ASecondConnectionToTheSimulatorIsClosedAtOnce) {
  auto sim = Sim();
  ASSERT_NE(sim, nullptr);
  serial::SerialError error;
  auto first = serial::OpenSerialLine(sim->address(), error);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(serial::OpenSerialLine(sim->address(), error), nullptr);
  EXPECT_EQ(error.fault, SerialFault::kClosedAtOnce) << serial::DescribeSerialError(error);
  first.reset();
  std::unique_ptr<serial::SerialLine> again;
  for (int i = 0; i < 50 && !again; ++i) {  // the simulator notices the close
    again = serial::OpenSerialLine(sim->address(), error);
    if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(again, nullptr);
}

TEST(Rfc2217Line, PeersThatAreNoComPortServer) {
  {
    // Nothing listens.
    std::uint16_t port;
    {
      Listener l;
      port = l.port;
    }
    serial::SerialError error;
    EXPECT_EQ(serial::OpenSerialLine("rfc2217://127.0.0.1:" + std::to_string(port), error), nullptr);
    EXPECT_EQ(error.fault, SerialFault::kMissing);
  }
  {
    // Accepts (in the backlog) and never speaks.
    Listener l;
    serial::SerialError error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(serial::OpenSerialLine(l.address(), error), nullptr);
    EXPECT_EQ(error.fault, SerialFault::kNotRfc2217);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  }
  {
    // Refuses the com port option.
    Listener l;
    std::thread server([&] {
      const int c = ::accept(l.fd, nullptr, nullptr);
      const unsigned char refuse[] = {serial::rfc2217::kIac, serial::rfc2217::kDont,
                                      serial::rfc2217::kOptComPort};
      ::send(c, refuse, sizeof refuse, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ::close(c);
    });
    serial::SerialError error;
    EXPECT_EQ(serial::OpenSerialLine(l.address(), error), nullptr);
    EXPECT_EQ(error.fault, SerialFault::kNotRfc2217);
    server.join();
  }
}

// A burst far larger than what the line keeps for its reader, sent by a
// server that writes as fast as the connection takes it: the line stops
// reading while its store is full, so the server waits and nothing is lost.
TEST(Rfc2217Line, ABurstLargerThanTheBufferArrivesWhole) {
  constexpr std::size_t kBurst = 200000;
  Listener l;
  std::thread server([&] {
    const int c = ::accept(l.fd, nullptr, nullptr);
    ASSERT_GE(c, 0);
    std::string hello;
    serial::rfc2217::AppendNegotiation(hello, serial::rfc2217::kWill,
                                         serial::rfc2217::kOptComPort);
    ::send(c, hello.data(), hello.size(), MSG_NOSIGNAL);
    // The burst answers the client's first data byte.
    serial::rfc2217::Decoder decoder;
    bool asked = false;
    while (!asked) {
      std::uint8_t buf[256];
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      decoder.Feed(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)),
                   [&](std::uint8_t) { asked = true; }, [](const serial::rfc2217::Command&) {});
    }
    std::string burst;
    for (std::size_t i = 0; i < kBurst; ++i)
      serial::rfc2217::AppendData(burst, static_cast<std::uint8_t>(i));
    std::size_t done = 0;
    while (asked && done < burst.size()) {
      const ssize_t n = ::send(c, burst.data() + done, burst.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Open until the client has gone, so that the line does not end early.
    std::uint8_t rest[256];
    while (::recv(c, rest, sizeof rest, 0) > 0) {
    }
    ::close(c);
  });
  serial::SerialError error;
  auto line = serial::OpenSerialLine(l.address(), error);
  ASSERT_NE(line, nullptr) << serial::DescribeSerialError(error);
  ASSERT_TRUE(line->Send(0x31));
  // The whole burst reaches the connection before anything is read from it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::size_t got = 0;
  std::size_t wrong = 0;
  std::uint8_t b = 0;
  while (got < kBurst && line->Receive(b, 2000)) {
    if (b != static_cast<std::uint8_t>(got) && wrong++ == 0)
      ADD_FAILURE() << "byte " << got << " is " << int{b};
    ++got;
  }
  EXPECT_EQ(got, kBurst);
  EXPECT_EQ(wrong, 0u);
  EXPECT_FALSE(line->Receive(b, 50)) << "nothing beyond the burst";
  EXPECT_FALSE(line->failed()) << serial::DescribeSerialError(line->error());
  line.reset();
  server.join();
}

// Dropping the input drops all that has arrived, also what waits behind a
// full store; what the server sends afterwards is read as usual.
TEST(Rfc2217Line, DiscardInputAlsoDropsWhatWaitsBehindAFullStore) {
  constexpr std::size_t kBurst = 200000;
  Listener l;
  std::atomic<bool> burst_sent{false};
  std::thread server([&] {
    const int c = ::accept(l.fd, nullptr, nullptr);
    ASSERT_GE(c, 0);
    // Room enough in the kernel for the whole burst while nobody reads.
    int room = 4 << 20;
    ::setsockopt(c, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    std::string hello;
    serial::rfc2217::AppendNegotiation(hello, serial::rfc2217::kWill,
                                         serial::rfc2217::kOptComPort);
    ::send(c, hello.data(), hello.size(), MSG_NOSIGNAL);
    serial::rfc2217::Decoder decoder;
    int asked = 0;
    std::uint8_t buf[256];
    for (ssize_t n; (n = ::recv(c, buf, sizeof buf, 0)) > 0;) {
      decoder.Feed(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)),
                   [&](std::uint8_t b) {
                     ++asked;
                     std::string out;
                     if (b == 1) {
                       // Values below the answer's 0x55.
                       for (std::size_t i = 0; i < kBurst; ++i)
                         serial::rfc2217::AppendData(out, static_cast<std::uint8_t>(i % 0x55));
                     } else {
                       out = "\x55";
                     }
                     for (std::size_t done = 0; done < out.size();) {
                       const ssize_t m = ::send(c, out.data() + done, out.size() - done, MSG_NOSIGNAL);
                       if (m <= 0) break;
                       done += static_cast<std::size_t>(m);
                     }
                     if (b == 1) burst_sent = true;
                   },
                   [](const serial::rfc2217::Command&) {});
    }
    ::close(c);
  });
  serial::SerialError error;
  auto line = serial::OpenSerialLine(l.address(), error);
  ASSERT_NE(line, nullptr) << serial::DescribeSerialError(error);
  ASSERT_TRUE(line->Send(1));
  for (int i = 0; i < 500 && !burst_sent; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(burst_sent) << "the kernel did not take the burst";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::uint8_t b = 0;
  ASSERT_TRUE(line->DataReady());
  line->DiscardInput();
  ASSERT_TRUE(line->Send(2));
  std::size_t before_answer = 0;
  bool answered = false;
  while (line->Receive(b, 2000)) {
    if (b == 0x55) {
      answered = true;
      break;
    }
    ++before_answer;
  }
  EXPECT_TRUE(answered);
  // Bytes still on their way at the discard may come; the ones waiting in
  // the socket (all but a window's worth) may not.
  EXPECT_LT(before_answer, kBurst / 4) << "of " << kBurst;
  EXPECT_FALSE(line->failed());
  line.reset();
  server.join();
}

// rovasim --burst answers the first data byte with that many bytes at once,
// counting 0..255 round; later bytes get the usual answer.
TEST(Rfc2217Line, RovasimBurstOptionThroughTheLine) {
  constexpr std::size_t kBurst = 150000;
  auto sim = Sim({"--burst", std::to_string(kBurst)});
  ASSERT_NE(sim, nullptr);
  serial::SerialError error;
  auto line = serial::OpenSerialLine(sim->address(), error);
  ASSERT_NE(line, nullptr) << serial::DescribeSerialError(error);
  ASSERT_TRUE(line->Send(0x31));
  // Nothing is read for a while: the simulator must neither drop the client
  // nor lose a byte meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::size_t got = 0;
  std::size_t wrong = 0;
  std::uint8_t b = 0;
  while (got < kBurst && line->Receive(b, 2000)) {
    if (b != static_cast<std::uint8_t>(got) && wrong++ == 0)
      ADD_FAILURE() << "byte " << got << " is " << int{b};
    ++got;
  }
  EXPECT_EQ(got, kBurst);
  EXPECT_EQ(wrong, 0u);
  EXPECT_FALSE(line->Receive(b, 50)) << "one burst only";
  ASSERT_TRUE(line->Send(0x32));
  ASSERT_TRUE(line->Receive(b, 2000));
  EXPECT_EQ(b, 0x32) << "then the echo";
  ASSERT_TRUE(line->Send(0x33));
  ASSERT_TRUE(line->Receive(b, 2000));
  EXPECT_EQ(b, 0x33);
  EXPECT_FALSE(line->failed()) << serial::DescribeSerialError(line->error());
  const std::string out = sim->Output();
  EXPECT_NE(out.find("burst of " + std::to_string(kBurst) + " bytes"), std::string::npos) << out;
  EXPECT_EQ(out.find("disconnected"), std::string::npos) << out;
}

// What a server that reads slowly has not yet taken waits on the client's
// side. A close then must not reset the connection (it would drop all that),
// and a change of the lines, or a drain, waits until the bytes before it
// have been taken.
std::string SendMany(serial::SerialLine& line, std::size_t count) {
  std::string sent;
  for (std::size_t i = 0; i < count; ++i) {
    const auto b = static_cast<std::uint8_t>('A' + i % 26);
    if (!line.Send(b)) break;
    sent.push_back(static_cast<char>(b));
  }
  return sent;
}

TEST(Rfc2217Line, AClosedLineLosesNothingToAServerThatReadsSlowly) {
  serial_test::SlowComPortServer server(300);
  serial::SerialError error;
  auto line = serial::OpenSerialLine(server.address(), error);
  ASSERT_NE(line, nullptr) << serial::DescribeSerialError(error);
  const std::string sent = SendMany(*line, 4000);
  ASSERT_EQ(sent.size(), 4000u);
  line.reset();
  ASSERT_TRUE(server.WaitForEnd(10000));
  EXPECT_EQ(server.end(), serial_test::SlowComPortServer::End::kClosed);
  EXPECT_EQ(server.data().size(), sent.size());
  EXPECT_TRUE(server.data() == sent);
}

TEST(Rfc2217Line, ALineChangeAndADrainWaitUntilTheServerHasTakenTheBytes) {
  for (const bool by_drain : {false, true}) {
    SCOPED_TRACE(by_drain ? "drain" : "line change");
    serial_test::SlowComPortServer server(300);
    serial::SerialError error;
    auto line = serial::OpenSerialLine(server.address(), error);
    ASSERT_NE(line, nullptr) << serial::DescribeSerialError(error);
    const std::string sent = SendMany(*line, 4000);
    ASSERT_EQ(sent.size(), 4000u);
    EXPECT_FALSE(server.reading());
    ASSERT_TRUE(by_drain ? line->Drain() : line->SetModemControl(serial::kModemDtr));
    // Taken: the server has had to read to make room for them.
    EXPECT_TRUE(server.reading());
    ASSERT_TRUE(line->SetModemControl(serial::kModemRts));
    line.reset();
    ASSERT_TRUE(server.WaitForEnd(10000));
    EXPECT_EQ(server.end(), serial_test::SlowComPortServer::End::kClosed);
    EXPECT_EQ(server.data().size(), sent.size());
    EXPECT_TRUE(server.data() == sent);
    const std::vector<std::uint8_t> controls = server.controls();
    ASSERT_FALSE(controls.empty());
    // The last line state, sent just before the close, reached it too.
    EXPECT_EQ(controls.back(), serial::rfc2217::kControlRtsOn);
  }
}

}  // namespace
