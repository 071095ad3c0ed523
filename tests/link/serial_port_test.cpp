#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "link_rig.h"
#include "platform/cp437.h"

namespace {

using namespace platform::literals;
using namespace std::string_literals;
using link_test::Rig;
using serial::SerialEvent;
using serial::SerialFault;
using Kind = serial::SerialEvent::Kind;

TEST(SerialPort, InitDropsBothLinesThenSetsTheFormatThenDropsWaitingInput) {
  Rig rig;
  rig.prepare = [](serial::MemorySerialLine& l) {
    l.SetModemControl(3);
    l.Feed(0x55);
  };
  ASSERT_TRUE(boardlink::InitSerialPort(rig.port));
  const auto& ev = rig.line->events();
  ASSERT_EQ(ev.size(), 4u);  // the first is the preparation
  EXPECT_EQ(ev[1], (SerialEvent{Kind::kModem, 0, 0}));
  EXPECT_EQ(ev[2], (SerialEvent{Kind::kFormat, 0, 0}));
  EXPECT_EQ(ev[3], (SerialEvent{Kind::kDiscard, 0, 0}));
  const serial::LineFormat f = rig.line->format();
  EXPECT_EQ(f.baud, 9600u);
  EXPECT_EQ(f.data_bits, 8);
  EXPECT_EQ(f.parity, 'N');
  EXPECT_EQ(f.stop_bits, 2);
  EXPECT_FALSE(boardlink::DataReady(rig.port));
}

TEST(SerialPort, ReceiveByteReturnsAWaitingByteAtOnce) {
  Rig rig;
  ASSERT_TRUE(boardlink::EnsureOpen(rig.port));
  rig.line->Feed(13);
  EXPECT_TRUE(boardlink::DataReady(rig.port));
  EXPECT_EQ(boardlink::ReceiveByte(rig.port, rig.clock), 13);
  EXPECT_EQ(rig.clock.NowUs(), 0u);
  EXPECT_TRUE(rig.clock.delays().empty());
}

TEST(SerialPort, ReceiveByteTimesOutThenPausesTenMillisecondsAndGivesZero) {
  Rig rig;
  ASSERT_TRUE(boardlink::EnsureOpen(rig.port));
  EXPECT_EQ(boardlink::ReceiveByte(rig.port, rig.clock), 0);
  EXPECT_EQ(rig.clock.NowUs(), (boardlink::kReceiveTimeoutMs + 10) * 1000u);
  EXPECT_EQ(rig.clock.delays(), std::vector<std::uint16_t>{10});
  // A byte due within the time-out is waited for.
  rig.clock.ClearDelays();
  rig.line->FeedAt(rig.clock.NowUs() + 5000, 77);
  EXPECT_EQ(boardlink::ReceiveByte(rig.port, rig.clock), 77);
  EXPECT_TRUE(rig.clock.delays().empty());
}

TEST(SerialPort, ComNumbersOfTheFourBaseAddresses) {
  EXPECT_EQ(boardlink::ComNumberOf(0x3F8), 1);
  EXPECT_EQ(boardlink::ComNumberOf(0x2F8), 2);
  EXPECT_EQ(boardlink::ComNumberOf(0x3E8), 3);
  EXPECT_EQ(boardlink::ComNumberOf(0x2E8), 4);
  EXPECT_EQ(boardlink::ComNumberOf(0x300), 0);
}

TEST(SerialPort, AttachOpensTheDeviceOfTheComNumberAndKeepsIt) {
  Rig rig;
  ::setenv("ROVA_COM3", "rfc2217://127.0.0.1:4000", 1);
  ::unsetenv("ROVA_COM1");
  EXPECT_TRUE(boardlink::AttachPort(rig.port, 3));
  EXPECT_EQ(rig.opened_device, "rfc2217://127.0.0.1:4000");
  EXPECT_EQ(rig.port.com_number, 3);
  EXPECT_TRUE(boardlink::AttachPort(rig.port, 1));
  EXPECT_EQ(rig.opened_device, "/dev/ttyS0");
  EXPECT_EQ(rig.opens, 2);
  boardlink::InitSerialPort(rig.port);
  boardlink::SetModemControl(rig.port, 1);
  EXPECT_EQ(rig.opens, 2);
  rig.open_fault = SerialFault::kMissing;
  EXPECT_FALSE(boardlink::AttachPort(rig.port, 2));
  EXPECT_EQ(rig.port.error.fault, SerialFault::kMissing);
  EXPECT_TRUE(boardlink::PortFailed(rig.port));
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
      {SerialFault::kClosedAtOnce, "Der Netzwerk-Server für COM4 hat die Verbindung sofort geschlossen.",
       "Port dort belegt? Das andere Programm beenden, dann erneut versuchen."},
      {SerialFault::kLineFormat, "Schnittstelle COM4 kann 9600 Baud 8N2 nicht einstellen.", ""},
      {SerialFault::kDisconnected, "Verbindung zu COM4 unterbrochen.",
       "Gerät wieder anschließen; der nächste Versuch öffnet es neu."},
      {SerialFault::kStalled, "Schnittstelle COM4 nimmt keine Daten an.", ""},
      {SerialFault::kIo, "Fehler an Schnittstelle COM4.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    boardlink::SerialPort port;
    port.com_number = 4;
    port.error.fault = c.fault;
    EXPECT_EQ(boardlink::PortFaultText(port), platform::Utf8ToCp437(c.text));
    EXPECT_EQ(boardlink::PortFaultHint(port), platform::Utf8ToCp437(c.hint));
  }
}

TEST(SerialPort, AFailedLineIsGivenUpAndOpenedAgainOnNextUse) {
  Rig rig;
  ASSERT_TRUE(boardlink::EnsureOpen(rig.port));
  rig.line->FailAfter(0, SerialFault::kDisconnected);
  EXPECT_FALSE(boardlink::SendByte(rig.port, 1));
  EXPECT_TRUE(boardlink::PortFailed(rig.port));
  EXPECT_EQ(rig.port.error.fault, SerialFault::kDisconnected);
  EXPECT_FALSE(boardlink::SendByte(rig.port, 2));  // no crash without a line
  EXPECT_FALSE(boardlink::DataReady(rig.port));
  ASSERT_TRUE(boardlink::InitSerialPort(rig.port));
  EXPECT_EQ(rig.opens, 2);
  EXPECT_EQ(rig.port.error.fault, SerialFault::kNone);
}

// Three devices as a machine with an adapter, a board and a UART has them.
std::vector<serial::FoundPort> ThreePorts() {
  using PK = serial::FoundPort::Kind;
  serial::FoundPort ftdi;
  ftdi.device = "/dev/ttyUSB0";
  ftdi.stable = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  ftdi.kind = PK::kUsbSerial;
  ftdi.manufacturer = "FTDI";
  ftdi.product = "FT232R USB UART";
  ftdi.usb_id = "0403:6001";
  ftdi.driver = "ftdi_sio";
  serial::FoundPort acm;
  acm.device = "/dev/ttyACM0";
  acm.kind = PK::kUsbModem;
  acm.manufacturer = "Arduino (www.arduino.cc)";
  acm.usb_id = "2341:0043";
  acm.driver = "cdc_acm";
  serial::FoundPort uart;
  uart.device = "/dev/ttyS0";
  uart.kind = PK::kUart;
  uart.uart = "16550A";
  uart.driver = "serial";
  return {ftdi, acm, uart};
}

TEST(PortList, EachDeviceSaysWhatItIs) {
  const auto ports = ThreePorts();
  EXPECT_EQ(boardlink::DescribePort(ports[0]),
            "USB-Seriell-Adapter: FTDI FT232R USB UART, 0403:6001, ftdi_sio");
  EXPECT_EQ(boardlink::DescribePort(ports[1]),
            std::string("USB-Gerät (CDC-ACM): Arduino (www.arduino.cc), 2341:0043, cdc_acm"_cp));
  EXPECT_EQ(boardlink::DescribePort(ports[2]), "serielle Schnittstelle: UART 16550A");
  serial::FoundPort bare;
  bare.device = "/dev/ttyXRUSB0";
  EXPECT_EQ(boardlink::DescribePort(bare), std::string("serielles Gerät"_cp));
  serial::FoundPort named = ports[0];
  named.product = "FTDI FT232R";  // the maker already in the product's name
  EXPECT_EQ(boardlink::DescribePort(named), "USB-Seriell-Adapter: FTDI FT232R, 0403:6001, ftdi_sio");
}

TEST(PortList, TheWholeListNamesDeviceWhatAndTheLineThatUsesIt) {
  const std::vector<std::string> want = {
      "Serielle Schnittstellen:",
      "",
      "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
      std::string("  Gerät: /dev/ttyUSB0"_cp),
      "  USB-Seriell-Adapter: FTDI FT232R USB UART, 0403:6001, ftdi_sio",
      "  ROVA_COM3=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
      "",
      "/dev/ttyACM0",
      std::string("  USB-Gerät (CDC-ACM): Arduino (www.arduino.cc), 2341:0043, cdc_acm"_cp),
      "  ROVA_COM3=/dev/ttyACM0",
      "",
      "/dev/ttyS0",
      "  serielle Schnittstelle: UART 16550A",
      "  ROVA_COM3=/dev/ttyS0",
      "",
      std::string("Die Zeile ROVA_COM3=... vor rova 3 wählt das Gerät; der Name unter /dev/serial/by-id"_cp),
      std::string("bleibt derselbe, an welchem USB-Anschluss der Adapter auch steckt."_cp),
  };
  const std::vector<std::string> got = boardlink::PortListing(ThreePorts(), 3);
  EXPECT_EQ(got, want);
  const std::vector<std::string> none = boardlink::PortListing({}, 2);
  ASSERT_FALSE(none.empty());
  EXPECT_EQ(none[0], "Keine serielle Schnittstelle gefunden.");
}

TEST(PortList, ShortenedToWhatFits) {
  struct Case {
    std::string name;
    std::size_t width, rows;
    bool any;
    std::vector<std::string> want;
  };
  const std::string acm =
      "ROVA_COM2=/dev/ttyACM0  "s + std::string("USB-Gerät (CDC-ACM): Arduino (www.arduino.cc), 2341:0043, cdc_acm"_cp);
  const Case cases[] = {
      {"all fit, long ones cut",
       76,
       5,
       true,
       {"Vorhanden (rova --ports):",
        "ROVA_COM2=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
        acm.substr(0, 73) + "...",
        "ROVA_COM2=/dev/ttyS0  serielle Schnittstelle: UART 16550A"}},
      {"too few rows",
       76,
       3,
       true,
       {"Vorhanden (rova --ports):",
        "ROVA_COM2=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
        "und 2 weitere"}},
      {"exactly enough rows", 76, 4, true, {}},
      {"narrow: the device in place of its stable name",
       40,
       5,
       true,
       {"Vorhanden (rova --ports):",
        "ROVA_COM2=/dev/ttyUSB0  USB-Seriell-A...",
        std::string("ROVA_COM2=/dev/ttyACM0  USB-Gerät (CD..."_cp),
        "ROVA_COM2=/dev/ttyS0  serielle Schnit..."}},
      {"one row is no list", 76, 1, true, {}},
      {"none", 76, 5, false, {"Keine serielle Schnittstelle gefunden (rova --ports)."}},
      {"none, narrow", 40, 5, false, {"Keine serielle Schnittstelle gefunden."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = boardlink::ShortPortList(c.any ? ThreePorts() : std::vector<serial::FoundPort>{},
                                               2, c.width, c.rows);
    for (const std::string& l : got) EXPECT_LE(l.size(), c.width) << l;
    EXPECT_LE(got.size(), c.rows);
    if (c.name == "exactly enough rows") {
      ASSERT_EQ(got.size(), 4u);
      EXPECT_EQ(got[3], "ROVA_COM2=/dev/ttyS0  serielle Schnittstelle: UART 16550A");
      continue;
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST(PortList, OnlyFaultsThatTheDeviceExplainsListThePorts) {
  const std::pair<SerialFault, bool> cases[] = {
      {SerialFault::kMissing, true},       {SerialFault::kNoAccess, true},
      {SerialFault::kNotSerial, true},     {SerialFault::kBusy, true},
      {SerialFault::kNotRfc2217, false},   {SerialFault::kClosedAtOnce, false},
      {SerialFault::kLineFormat, false},
      {SerialFault::kDisconnected, false}, {SerialFault::kStalled, false},
      {SerialFault::kIo, false},
  };
  for (const auto& [fault, lists] : cases) {
    boardlink::SerialPort port;
    port.error.fault = fault;
    EXPECT_EQ(boardlink::FaultListsPorts(port), lists) << static_cast<int>(fault);
  }
}

}  // namespace
