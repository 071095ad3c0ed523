#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "link_rig.h"
#include "platform/cp437.h"

namespace {

using namespace platform::literals;
using link_test::Rig;
using platform::SerialEvent;
using platform::SerialFault;
using Kind = platform::SerialEvent::Kind;

TEST(SerialPort, InitDropsBothLinesThenSetsTheFormatThenDropsWaitingInput) {
  Rig rig;
  rig.prepare = [](platform::MemorySerialLine& l) {
    l.SetModemControl(3);
    l.Feed(0x55);
  };
  ASSERT_TRUE(targetlink::InitSerialPort(rig.port));
  const auto& ev = rig.line->events();
  ASSERT_EQ(ev.size(), 4u);  // the first is the preparation
  EXPECT_EQ(ev[1], (SerialEvent{Kind::kModem, 0, 0}));
  EXPECT_EQ(ev[2], (SerialEvent{Kind::kFormat, 0, 0}));
  EXPECT_EQ(ev[3], (SerialEvent{Kind::kDiscard, 0, 0}));
  const platform::LineFormat f = rig.line->format();
  EXPECT_EQ(f.baud, 9600u);
  EXPECT_EQ(f.data_bits, 8);
  EXPECT_EQ(f.parity, 'N');
  EXPECT_EQ(f.stop_bits, 2);
  EXPECT_FALSE(targetlink::DataReady(rig.port));
}

TEST(SerialPort, ReceiveByteReturnsAWaitingByteAtOnce) {
  Rig rig;
  ASSERT_TRUE(targetlink::EnsureOpen(rig.port));
  rig.line->Feed(13);
  EXPECT_TRUE(targetlink::DataReady(rig.port));
  EXPECT_EQ(targetlink::ReceiveByte(rig.port, rig.clock), 13);
  EXPECT_EQ(rig.clock.NowUs(), 0u);
  EXPECT_TRUE(rig.clock.delays().empty());
}

TEST(SerialPort, ReceiveByteTimesOutThenPausesTenMillisecondsAndGivesZero) {
  Rig rig;
  ASSERT_TRUE(targetlink::EnsureOpen(rig.port));
  EXPECT_EQ(targetlink::ReceiveByte(rig.port, rig.clock), 0);
  EXPECT_EQ(rig.clock.NowUs(), (targetlink::kReceiveTimeoutMs + 10) * 1000u);
  EXPECT_EQ(rig.clock.delays(), std::vector<std::uint16_t>{10});
  // A byte due within the time-out is waited for.
  rig.clock.ClearDelays();
  rig.line->FeedAt(rig.clock.NowUs() + 5000, 77);
  EXPECT_EQ(targetlink::ReceiveByte(rig.port, rig.clock), 77);
  EXPECT_TRUE(rig.clock.delays().empty());
}

TEST(SerialPort, ComNumbersOfTheFourBaseAddresses) {
  EXPECT_EQ(targetlink::ComNumberOf(0x3F8), 1);
  EXPECT_EQ(targetlink::ComNumberOf(0x2F8), 2);
  EXPECT_EQ(targetlink::ComNumberOf(0x3E8), 3);
  EXPECT_EQ(targetlink::ComNumberOf(0x2E8), 4);
  EXPECT_EQ(targetlink::ComNumberOf(0x300), 0);
}

TEST(SerialPort, AttachOpensTheDeviceOfTheComNumberAndKeepsIt) {
  Rig rig;
  ::setenv("ROVA_COM3", "rfc2217://127.0.0.1:4000", 1);
  ::unsetenv("ROVA_COM1");
  EXPECT_TRUE(targetlink::AttachPort(rig.port, 3));
  EXPECT_EQ(rig.opened_device, "rfc2217://127.0.0.1:4000");
  EXPECT_EQ(rig.port.com_number, 3);
  EXPECT_TRUE(targetlink::AttachPort(rig.port, 1));
  EXPECT_EQ(rig.opened_device, "/dev/ttyS0");
  EXPECT_EQ(rig.opens, 2);
  targetlink::InitSerialPort(rig.port);
  targetlink::SetModemControl(rig.port, 1);
  EXPECT_EQ(rig.opens, 2);
  rig.open_fault = SerialFault::kMissing;
  EXPECT_FALSE(targetlink::AttachPort(rig.port, 2));
  EXPECT_EQ(rig.port.error.fault, SerialFault::kMissing);
  EXPECT_TRUE(targetlink::PortFailed(rig.port));
  ::unsetenv("ROVA_COM3");
}

TEST(SerialPort, FaultTextsNameThePort) {
  struct Case {
    SerialFault fault;
    std::string_view text;
    std::string_view hint;
  } cases[] = {
      {SerialFault::kNone, "Schnittstelle COM4 nicht vorhanden.",
       "Gerät angeschlossen? Sonst ROVA_COM4 auf das Gerät setzen."},
      {SerialFault::kMissing, "Schnittstelle COM4 nicht vorhanden.",
       "Gerät angeschlossen? Sonst ROVA_COM4 auf das Gerät setzen."},
      {SerialFault::kNoAccess, "Kein Zugriff auf Schnittstelle COM4: keine Berechtigung.",
       "Abhilfe: Benutzer in die Gruppe dialout aufnehmen, neu anmelden."},
      {SerialFault::kNotSerial, "Schnittstelle COM4 ist keine serielle Schnittstelle.",
       "ROVA_COM4 muss ein serielles Gerät nennen, z. B. /dev/ttyUSB0."},
      {SerialFault::kBusy, "Schnittstelle COM4 wird von einem anderen Programm benutzt.",
       "Das andere Programm beenden, dann erneut versuchen."},
      {SerialFault::kNotRfc2217, "Der Netzwerk-Server für COM4 spricht kein RFC 2217.",
       "Dort muss ein RFC-2217-Server laufen, z. B. rovasim."},
      {SerialFault::kLineFormat, "Schnittstelle COM4 kann 9600 Baud 8N2 nicht einstellen.", ""},
      {SerialFault::kDisconnected, "Verbindung zu COM4 unterbrochen.",
       "Gerät wieder anschließen; der nächste Versuch öffnet es neu."},
      {SerialFault::kStalled, "Schnittstelle COM4 nimmt keine Daten an.", ""},
      {SerialFault::kIo, "Fehler an Schnittstelle COM4.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    targetlink::SerialPort port;
    port.com_number = 4;
    port.error.fault = c.fault;
    EXPECT_EQ(targetlink::PortFaultText(port), platform::Utf8ToCp437(c.text));
    EXPECT_EQ(targetlink::PortFaultHint(port), platform::Utf8ToCp437(c.hint));
  }
}

TEST(SerialPort, AFailedLineIsGivenUpAndOpenedAgainOnNextUse) {
  Rig rig;
  ASSERT_TRUE(targetlink::EnsureOpen(rig.port));
  rig.line->FailAfter(0, SerialFault::kDisconnected);
  EXPECT_FALSE(targetlink::SendByte(rig.port, 1));
  EXPECT_TRUE(targetlink::PortFailed(rig.port));
  EXPECT_EQ(rig.port.error.fault, SerialFault::kDisconnected);
  EXPECT_FALSE(targetlink::SendByte(rig.port, 2));  // no crash without a line
  EXPECT_FALSE(targetlink::DataReady(rig.port));
  ASSERT_TRUE(targetlink::InitSerialPort(rig.port));
  EXPECT_EQ(rig.opens, 2);
  EXPECT_EQ(rig.port.error.fault, SerialFault::kNone);
}

}  // namespace
