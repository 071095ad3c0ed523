// The search for serial devices over a device folder and device tree of the
// test's own.
#include "serial/serial_ports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fake_devices.h"

namespace {

using Kind = serial::FoundPort::Kind;
using test_support::FakeDevices;

TEST(FindSerialPorts, StableNamesFirstThenTheDevicesThatAnswerInNumberOrder) {
  FakeDevices d;
  d.Usb("ttyUSB0", "1-2", "0403", "6001", "FTDI", "FT232R USB UART", "ftdi_sio",
        "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  d.Usb("ttyACM0", "1-3", "2341", "0043", "Arduino (www.arduino.cc)", "", "cdc_acm");
  d.Usb("ttyUSB3", "1-4", "1a86", "7523", "", "USB Serial", "ch341-uart");
  d.Uart("ttyS0", 4);
  d.Uart("ttyS1", 0);   // an empty slot
  d.Uart("ttyS10", 1);  // after ttyS2, not before
  d.Uart("ttyS2", 14);
  d.Node("ttyUSB1");    // a device file left behind: nothing behind it
  d.Node("ttyS3");      // no tree entry at all
  d.Node("tty0");
  d.Node("ttySX");
  d.Node("ttyUSB");

  const std::vector<serial::FoundPort> found = serial::FindSerialPorts(d.roots());
  std::vector<std::string> devices;
  for (const auto& p : found) devices.push_back(p.device);
  EXPECT_EQ(devices, (std::vector<std::string>{d.Path("ttyUSB0"), d.Path("ttyACM0"),
                                               d.Path("ttyUSB3"), d.Path("ttyS0"),
                                               d.Path("ttyS2"), d.Path("ttyS10")}));
  ASSERT_EQ(found.size(), 6u);

  const serial::FoundPort& ftdi = found[0];
  EXPECT_EQ(ftdi.stable, d.Path("serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
  EXPECT_EQ(ftdi.name(), ftdi.stable);
  EXPECT_EQ(ftdi.kind, Kind::kUsbSerial);
  EXPECT_EQ(ftdi.manufacturer, "FTDI");
  EXPECT_EQ(ftdi.product, "FT232R USB UART");
  EXPECT_EQ(ftdi.usb_id, "0403:6001");
  EXPECT_EQ(ftdi.driver, "ftdi_sio");

  const serial::FoundPort& acm = found[1];
  EXPECT_TRUE(acm.stable.empty());
  EXPECT_EQ(acm.name(), acm.device);
  EXPECT_EQ(acm.kind, Kind::kUsbModem);
  EXPECT_EQ(acm.manufacturer, "Arduino (www.arduino.cc)");
  EXPECT_EQ(acm.product, "");
  EXPECT_EQ(acm.usb_id, "2341:0043");
  EXPECT_EQ(acm.driver, "cdc_acm");

  EXPECT_EQ(found[2].product, "USB Serial");
  EXPECT_EQ(found[2].usb_id, "1a86:7523");

  EXPECT_EQ(found[3].kind, Kind::kUart);
  EXPECT_EQ(found[3].uart, "16550A");
  EXPECT_EQ(found[3].usb_id, "");
  EXPECT_EQ(found[4].uart, "NS16550A");
  EXPECT_EQ(found[5].uart, "8250");
}

TEST(FindSerialPorts, AStableNameForAnUnknownKindOfDeviceIsStillListed) {
  FakeDevices d;
  d.Node("ttyXRUSB0");
  d.ById("usb-Exar_XR21V1410-if00", "ttyXRUSB0");
  const auto found = serial::FindSerialPorts(d.roots());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].device, d.Path("ttyXRUSB0"));
  EXPECT_EQ(found[0].kind, Kind::kOther);
  EXPECT_EQ(found[0].product, "");
}

TEST(FindSerialPorts, NothingThereIsAnEmptyList) {
  FakeDevices d;
  EXPECT_TRUE(serial::FindSerialPorts(d.roots()).empty());
  const serial::DeviceRoots gone{(std::filesystem::path(d.dev()) / "none").string(),
                                   (std::filesystem::path(d.sys()) / "none").string()};
  EXPECT_TRUE(serial::FindSerialPorts(gone).empty());
}

}  // namespace
