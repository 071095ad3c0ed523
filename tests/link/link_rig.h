// A fresh system for link tests: screen, keys, virtual clock, toolkit and a
// port whose device is an in-memory line.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/link.h"
#include "serial/serial_memory.h"
#include "tests/support/fake_devices.h"
#include "tests/ui/ui_fixture.h"

namespace link_test {

// Hands the port a line that forwards to a recorder the test keeps, so the
// recording outlives the port giving the line up after a failure.
class ForwardingLine : public serial::SerialLine {
 public:
  explicit ForwardingLine(serial::MemorySerialLine& to) : to_(to) {}
  bool SetLineFormat(const serial::LineFormat& f) override { return Take(to_.SetLineFormat(f)); }
  bool SetModemControl(std::uint8_t v) override { return Take(to_.SetModemControl(v)); }
  bool Send(std::uint8_t b) override { return Take(to_.Send(b)); }
  bool Drain() override { return Take(to_.Drain()); }
  bool DataReady() override { return Take(to_.DataReady()); }
  bool Receive(std::uint8_t& b, int t) override { return Take(to_.Receive(b, t)); }
  void DiscardInput() override {
    to_.DiscardInput();
    Take(true);
  }
  int PollFd() const override { return to_.PollFd(); }
  bool HasModemLines() const override { return to_.HasModemLines(); }

 private:
  bool Take(bool r) {
    if (to_.failed() && !failed()) Fail(to_.error().fault, to_.error().errnum, to_.error().detail);
    return r;
  }
  serial::MemorySerialLine& to_;
};

struct Rig : ui_test::UiStack {
  // The devices a port message lists: none unless a test adds some.
  test_support::FakeDevices devices;
  boardlink::SerialPort port;
  std::vector<std::unique_ptr<serial::MemorySerialLine>> lines;
  serial::MemorySerialLine* line = nullptr;  // the line of the last open
  int opens = 0;
  std::string opened_device;
  std::function<void(serial::MemorySerialLine&)> prepare;  // called on each new line
  serial::SerialFault open_fault = serial::SerialFault::kNone;

  Rig() {
    port.com_number = 2;
    port.device = "/dev/ttyUSB0";
    port.device_roots = devices.roots();
    port.opener = [this](const std::string& device, serial::SerialError& error)
        -> std::unique_ptr<serial::SerialLine> {
      ++opens;
      opened_device = device;
      if (open_fault != serial::SerialFault::kNone) {
        error = {open_fault, 0, "test"};
        line = nullptr;
        return nullptr;
      }
      lines.push_back(std::make_unique<serial::MemorySerialLine>(clock));
      line = lines.back().get();
      if (prepare) prepare(*line);
      return std::make_unique<ForwardingLine>(*line);
    };
  }

  // The text of a screen row from col, len cells long.
  std::string Text(int col, int row, int len) const { return Row(row, col, col + len - 1); }
  std::string RowText(int row) const { return Row(row); }
};

}  // namespace link_test
