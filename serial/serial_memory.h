// A serial line in memory for tests: it records every call with the virtual
// clock's time, lets bytes "arrive" at chosen times and can fail on cue.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "serial/serial.h"

namespace serial {

struct SerialEvent {
  enum class Kind : std::uint8_t { kFormat, kModem, kSend, kDiscard, kReceive, kTimeout, kDrain };
  Kind kind;
  std::uint8_t value = 0;  // modem value, byte sent or received, or 0
  std::uint64_t time_us = 0;
  friend bool operator==(const SerialEvent&, const SerialEvent&) = default;
};

std::string ToString(const SerialEvent& event);

class MemorySerialLine : public SerialLine {
 public:
  explicit MemorySerialLine(platform::VirtualClock& clock) : clock_(clock) {}

  bool SetLineFormat(const LineFormat& format) override;
  bool SetModemControl(std::uint8_t value) override;
  bool Send(std::uint8_t byte) override;
  // Recorded; what was sent has always left.
  bool Drain() override;
  bool DataReady() override;
  // Waits (advancing the clock without recording a delay) until a byte is
  // due or the time-out has passed.
  bool Receive(std::uint8_t& byte, int timeout_ms) override;
  void DiscardInput() override;
  int PollFd() const override { return -1; }
  bool HasModemLines() const override { return modem_lines_; }
  // A line without modem lines, as a pseudo-terminal is: SetModemControl
  // is still recorded, for it is what the caller did.
  void SetHasModemLines(bool has) { modem_lines_ = has; }

  // Bytes from the target, due now or at a given time.
  void Feed(std::span<const std::uint8_t> bytes);
  void Feed(std::uint8_t byte) { FeedAt(clock_.NowUs(), byte); }
  void FeedAt(std::uint64_t time_us, std::uint8_t byte);
  std::size_t incoming() const { return incoming_.size(); }

  // The next call that touches the line, after `calls` more successful ones,
  // fails with the fault.
  void FailAfter(std::size_t calls, SerialFault fault, std::string detail = "test fault");

  const std::vector<SerialEvent>& events() const { return events_; }
  std::vector<std::uint8_t> sent() const;
  std::vector<std::uint8_t> modem_values() const;
  std::uint8_t modem() const { return modem_; }
  const LineFormat& format() const { return format_; }

 private:
  bool Step();  // counts a call; false when the line has failed
  void Record(SerialEvent::Kind kind, std::uint8_t value);
  std::vector<std::uint8_t> ValuesOf(SerialEvent::Kind kind) const;

  struct Incoming {
    std::uint64_t due_us;
    std::uint8_t byte;
  };
  platform::VirtualClock& clock_;
  std::vector<SerialEvent> events_;
  std::deque<Incoming> incoming_;
  std::uint8_t modem_ = 0;
  bool modem_lines_ = true;
  LineFormat format_{};
  bool fail_armed_ = false;
  std::size_t fail_countdown_ = 0;
  SerialFault fail_fault_ = SerialFault::kNone;
  std::string fail_detail_;
};

}  // namespace serial
