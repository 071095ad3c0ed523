// The one path of the bytes and line states of the link besides the wire:
// each goes to the session log and then to whatever shows it. The load
// frames of Run and Reset are tables of steps run over that path.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "link/link.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace boardlink {

// How a byte is shown: in the receive window of the terminal, and (the
// hexadecimal one) in the transfer window.
struct ByteFormat {
  std::string_view title;  // of the receive window while the format is on
  int base;                // of the numbers typed in the send line
  void (*append)(std::uint8_t byte, std::string& out);  // the byte and its blank
};

// Decimal (the terminal's first), hexadecimal, hexadecimal with the character.
std::span<const ByteFormat> ByteFormats();
const ByteFormat& HexFormat();

// Writes text whole: when it does not fit in the rest of the row, it starts
// the next one, so that no number is broken across two rows.
void WriteWhole(platform::Console& c, std::string_view text);

// What shows the bytes of the link as they pass.
class ByteDisplay {
 public:
  virtual ~ByteDisplay() = default;
  virtual void Sent(std::uint8_t) {}
  // All that came at once: shown at once.
  virtual void Received(std::span<const std::uint8_t>) {}
};

// The log (when the port has one), then the display (when there is one).
class Sink {
 public:
  Sink(SessionLog* log, ByteDisplay* display) : log_(log), display_(display) {}
  void Sent(std::uint8_t byte);
  void Received(std::span<const std::uint8_t> bytes);
  void Lines(std::uint8_t state);
  void LineClosed();
  void Mark(std::string_view event, std::string_view fields = {});

 private:
  SessionLog* log_;
  ByteDisplay* display_;
};

// One step of a load frame.
struct FrameStep {
  enum class Kind : std::uint8_t { kInit, kLines, kPause, kBytes };
  Kind kind;
  std::uint8_t lines = 0;  // kLines: DTR bit 0, RTS bit 1
  std::uint16_t ms = 0;    // kPause: its length; kBytes: the pause after each byte
};
constexpr FrameStep InitStep() { return {FrameStep::Kind::kInit}; }
constexpr FrameStep LinesStep(std::uint8_t state) { return {FrameStep::Kind::kLines, state}; }
constexpr FrameStep PauseStep(std::uint16_t ms) { return {FrameStep::Kind::kPause, 0, ms}; }
constexpr FrameStep BytesStep(std::uint16_t pace_ms) { return {FrameStep::Kind::kBytes, 0, pace_ms}; }

constexpr std::uint8_t kBoth = serial::kModemDtr | serial::kModemRts;

// Run: the port set up, both lines for 100 ms, DTR alone for 200 ms and the
// bytes, 20 ms after each, both again, RTS alone, then both off.
inline constexpr FrameStep kRunFrame[] = {
    InitStep(),         PauseStep(50),
    LinesStep(kBoth),   PauseStep(100),
    LinesStep(serial::kModemDtr), PauseStep(200),
    BytesStep(20),
    LinesStep(kBoth),   PauseStep(100),
    LinesStep(serial::kModemRts), PauseStep(100),
    LinesStep(0),
};

// Reset: RTS alone for 100 ms.
inline constexpr FrameStep kResetFrame[] = {
    LinesStep(serial::kModemRts), PauseStep(100), LinesStep(0)};

// Runs the steps on the port; the bytes go out at the bytes step. Each pause
// after a byte counts from the moment the byte was written, so that logging
// and drawing it lie inside the pause. The frame is done when what it sent,
// its last line state too, has left the line (DrainPort). False when the port
// failed, or when `ending` (if given) said so before a step or a byte while
// bytes were still to go: the frame is then cut short and both lines are left
// off, that state gone out.
bool RunFrame(std::span<const FrameStep> steps, SerialPort& port, std::span<const std::uint8_t> bytes,
              Sink& sink, platform::Clock& clock, const std::function<bool()>& ending = {});

}  // namespace boardlink
