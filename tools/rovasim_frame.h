// What the simulated target makes of the line states and bytes it receives:
// the load frame (both lines on, DTR alone while the bytes come, both on,
// RTS alone, both off), the reset pulse (RTS alone), and every pause that was
// shorter than the board needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rovasim {

// Minimum pauses in milliseconds.
constexpr double kMinBothOnBefore = 100;  // both lines on before DTR alone
constexpr double kMinBeforeFirstByte = 200;
constexpr double kMinByteGap = 20;
constexpr double kMinAfterLastByte = 20;
constexpr double kMinBothOnAfter = 100;
constexpr double kMinRtsAfter = 100;
constexpr double kMinResetPulse = 100;

// The short pauses a report lists at most; the rest are counted. A frame
// whose every byte came too early would otherwise list one for each byte.
constexpr std::size_t kMaxShortGapsListed = 16;

struct Gap {
  std::string what;
  double ms = 0;
  double min_ms = 0;
};

struct Report {
  enum class Kind { kFrame, kReset, kAborted } kind = Kind::kFrame;
  double t_ms = 0;                    // when it ended
  std::vector<std::uint8_t> program;  // kFrame: the bytes received
  std::vector<Gap> short_gaps;        // the first kMaxShortGapsListed
  std::size_t more_short_gaps = 0;    // those beyond them
  double pulse_ms = 0;                // kReset
  std::string reason;                 // kAborted
};

class FrameRecognizer {
 public:
  // A line state that lasts less than settle_ms is the in-between state of
  // one change (two commands of one modem-control value) and is skipped.
  explicit FrameRecognizer(double tolerance_ms = 0.5, double settle_ms = 2.0)
      : tolerance_(tolerance_ms), settle_(settle_ms) {}

  // DTR bit 0, RTS bit 1.
  void Lines(double t_ms, std::uint8_t state);
  // True when the byte belongs to a frame (or arrives while one is going on).
  bool Byte(double t_ms, std::uint8_t byte);
  // Takes a pending state as settled once settle_ms has passed.
  void Tick(double now_ms);
  // The connection ended.
  void End(double t_ms);
  // When Tick has something to do, or a negative value.
  double NextTick() const { return has_pending_ ? pending_t_ + settle_ : -1; }
  bool InProgress() const { return phase_ != Phase::kIdle || (has_pending_ && pending_ != 0); }

  std::vector<Report> TakeReports();

 private:
  enum class Phase { kIdle, kBothOnBefore, kLoading, kBothOnAfter, kRtsAfter, kReset };
  void Commit();
  void Enter(double t, std::uint8_t state);
  void Check(const std::string& what, double ms, double min_ms);
  void AddGap(Gap gap);
  void StartFrame();
  void Abort(double t, const std::string& reason);
  // Reports the frame so far (with its short pauses) and starts afresh.
  void Finish(Report::Kind kind, double t, const std::string& reason);

  double tolerance_;
  double settle_;
  bool has_pending_ = false;
  std::uint8_t pending_ = 0;
  double pending_t_ = 0;
  std::uint8_t state_ = 0;
  double state_t_ = 0;
  Phase phase_ = Phase::kIdle;
  std::vector<std::uint8_t> program_;
  double last_byte_t_ = 0;
  std::vector<Gap> gaps_;
  std::size_t more_gaps_ = 0;
  std::vector<Report> reports_;
};

}  // namespace rovasim
