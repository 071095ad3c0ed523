#include "link/pipeline.h"

#include "link/session_log.h"

namespace boardlink {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendDecimal(std::uint8_t b, std::string& out) {
  out += std::to_string(b);
  out += ' ';
}

void AppendHex(std::uint8_t b, std::string& out) {
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 0x0F];
  out += ' ';
}

// The character beside its number: what the board sent as text reads as
// text. Control codes, DEL and the bytes above ASCII show as a middle dot.
void AppendHexAndChar(std::uint8_t b, std::string& out) {
  constexpr char kNoCharacter = '\xFA';
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 0x0F];
  out += '=';
  out += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : kNoCharacter;
  out += ' ';
}

constexpr ByteFormat kFormats[] = {
    {" Empfangen ", 10, AppendDecimal},
    {" Empfangen (hex) ", 16, AppendHex},
    {" Empfangen (hex+Zeichen) ", 16, AppendHexAndChar},
};

}  // namespace

std::span<const ByteFormat> ByteFormats() { return kFormats; }
const ByteFormat& HexFormat() { return kFormats[1]; }

void WriteWhole(platform::Console& c, std::string_view text) {
  const int left = c.viewport().Width() - c.WhereX() + 1;
  if (c.WhereX() > 1 && static_cast<int>(text.size()) > left) c.WriteLn();
  c.Write(text);
}

void Sink::Sent(std::uint8_t byte) {
  if (log_) log_->Sent(byte);
  if (display_) display_->Sent(byte);
}

void Sink::Received(std::span<const std::uint8_t> bytes) {
  if (log_)
    for (std::uint8_t b : bytes) log_->Received(b);
  if (display_) display_->Received(bytes);
}

void Sink::Lines(std::uint8_t state) {
  if (log_) log_->Lines(state);
}

void Sink::LineClosed() {
  if (log_) log_->LineClosed();
}

void Sink::Mark(std::string_view event, std::string_view fields) {
  if (log_) log_->Mark(event, fields);
}

namespace {

bool SetLines(SerialPort& port, Sink& sink, std::uint8_t state) {
  if (!SetModemControl(port, state)) return false;
  sink.Lines(state);
  return true;
}

bool RunStep(const FrameStep& step, SerialPort& port, std::span<const std::uint8_t> bytes, Sink& sink,
             platform::Clock& clock, const std::function<bool()>& cut_short) {
  switch (step.kind) {
    case FrameStep::Kind::kInit:
      // Both lines off is a line state too.
      if (!InitSerialPort(port)) return false;
      sink.Lines(0);
      return true;
    case FrameStep::Kind::kLines:
      return SetLines(port, sink, step.lines);
    case FrameStep::Kind::kPause:
      clock.DelayMs(step.ms);
      return true;
    case FrameStep::Kind::kBytes:
      for (std::uint8_t b : bytes) {
        if (cut_short()) return false;
        if (!SendByte(port, b)) return false;
        // From here the pause runs: the byte is written, what follows for it
        // lies inside the pause, and no two writes come closer than it.
        const std::uint64_t written = clock.NowUs();
        sink.Sent(b);
        clock.DelayMsFrom(written, step.ms);
      }
      return true;
  }
  return false;
}

}  // namespace

bool RunFrame(std::span<const FrameStep> steps, SerialPort& port, std::span<const std::uint8_t> bytes,
              Sink& sink, platform::Clock& clock, const std::function<bool()>& ending) {
  bool bytes_out = false;
  bool cut = false;
  // The lines off, and that state gone out, before the frame counts as cut.
  const std::function<bool()> cut_short = [&] {
    if (bytes_out || !ending || !ending()) return false;
    if (SetLines(port, sink, 0)) DrainPort(port);
    cut = true;
    return true;
  };
  for (const FrameStep& step : steps) {
    if (cut_short()) return false;
    if (!RunStep(step, port, bytes, sink, clock, cut_short)) {
      if (!cut && PortFailed(port)) sink.LineClosed();
      return false;
    }
    if (step.kind == FrameStep::Kind::kBytes) bytes_out = true;
  }
  // Done only once its bytes and its last line state have left the line.
  if (!DrainPort(port)) {
    sink.LineClosed();
    return false;
  }
  return true;
}

}  // namespace boardlink
