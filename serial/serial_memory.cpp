#include "serial/serial_memory.h"

#include <algorithm>
#include <cstdio>

namespace serial {

std::string ToString(const SerialEvent& e) {
  const char* kind = "?";
  switch (e.kind) {
    case SerialEvent::Kind::kFormat: kind = "format"; break;
    case SerialEvent::Kind::kModem: kind = "modem"; break;
    case SerialEvent::Kind::kSend: kind = "send"; break;
    case SerialEvent::Kind::kDiscard: kind = "discard"; break;
    case SerialEvent::Kind::kReceive: kind = "receive"; break;
    case SerialEvent::Kind::kTimeout: kind = "timeout"; break;
    case SerialEvent::Kind::kDrain: kind = "drain"; break;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%llu.%03llu ms %s %u",
                static_cast<unsigned long long>(e.time_us / 1000),
                static_cast<unsigned long long>(e.time_us % 1000), kind, e.value);
  return buf;
}

bool MemorySerialLine::Step() {
  if (failed()) return false;
  if (fail_armed_) {
    if (fail_countdown_ == 0) {
      fail_armed_ = false;
      return Fail(fail_fault_, 0, fail_detail_);
    }
    --fail_countdown_;
  }
  return true;
}

void MemorySerialLine::Record(SerialEvent::Kind kind, std::uint8_t value) {
  events_.push_back({kind, value, clock_.NowUs()});
}

bool MemorySerialLine::SetLineFormat(const LineFormat& format) {
  if (!Step()) return false;
  format_ = format;
  Record(SerialEvent::Kind::kFormat, 0);
  return true;
}

bool MemorySerialLine::SetModemControl(std::uint8_t value) {
  if (!Step()) return false;
  modem_ = value & (kModemDtr | kModemRts);
  Record(SerialEvent::Kind::kModem, modem_);
  return true;
}

bool MemorySerialLine::Send(std::uint8_t byte) {
  if (!Step()) return false;
  Record(SerialEvent::Kind::kSend, byte);
  return true;
}

bool MemorySerialLine::Drain() {
  if (!Step()) return false;
  Record(SerialEvent::Kind::kDrain, 0);
  return true;
}

bool MemorySerialLine::DataReady() {
  if (!Step()) return false;
  return !incoming_.empty() && incoming_.front().due_us <= clock_.NowUs();
}

bool MemorySerialLine::Receive(std::uint8_t& byte, int timeout_ms) {
  if (!Step()) return false;
  const std::uint64_t now = clock_.NowUs();
  const std::uint64_t limit = now + static_cast<std::uint64_t>(std::max(timeout_ms, 0)) * 1000;
  if (incoming_.empty() || incoming_.front().due_us > limit) {
    clock_.AdvanceUs(limit - now);
    Record(SerialEvent::Kind::kTimeout, 0);
    return false;
  }
  if (incoming_.front().due_us > now) clock_.AdvanceUs(incoming_.front().due_us - now);
  byte = incoming_.front().byte;
  incoming_.pop_front();
  Record(SerialEvent::Kind::kReceive, byte);
  return true;
}

void MemorySerialLine::DiscardInput() {
  if (!Step()) return;
  const std::uint64_t now = clock_.NowUs();
  while (!incoming_.empty() && incoming_.front().due_us <= now) incoming_.pop_front();
  Record(SerialEvent::Kind::kDiscard, 0);
}

void MemorySerialLine::Feed(std::span<const std::uint8_t> bytes) {
  for (auto b : bytes) Feed(b);
}

void MemorySerialLine::FeedAt(std::uint64_t time_us, std::uint8_t byte) {
  auto pos = std::upper_bound(incoming_.begin(), incoming_.end(), time_us,
                              [](std::uint64_t t, const Incoming& in) { return t < in.due_us; });
  incoming_.insert(pos, Incoming{time_us, byte});
}

void MemorySerialLine::FailAfter(std::size_t calls, SerialFault fault, std::string detail) {
  fail_armed_ = true;
  fail_countdown_ = calls;
  fail_fault_ = fault;
  fail_detail_ = std::move(detail);
}

std::vector<std::uint8_t> MemorySerialLine::ValuesOf(SerialEvent::Kind kind) const {
  std::vector<std::uint8_t> out;
  for (const auto& e : events_)
    if (e.kind == kind) out.push_back(e.value);
  return out;
}

std::vector<std::uint8_t> MemorySerialLine::sent() const { return ValuesOf(SerialEvent::Kind::kSend); }

std::vector<std::uint8_t> MemorySerialLine::modem_values() const {
  return ValuesOf(SerialEvent::Kind::kModem);
}

}  // namespace serial
