#include "tools/rovasim_frame.h"

#include <cstdio>
#include <utility>

namespace rovasim {

namespace {
constexpr std::uint8_t kDtr = 1, kRts = 2, kBoth = 3;
}  // namespace

void FrameRecognizer::AddGap(Gap gap) {
  if (gaps_.size() < kMaxShortGapsListed)
    gaps_.push_back(std::move(gap));
  else
    ++more_gaps_;
}

void FrameRecognizer::Check(const std::string& what, double ms, double min_ms) {
  if (ms < min_ms - tolerance_) AddGap({what, ms, min_ms});
}

void FrameRecognizer::StartFrame() {
  phase_ = Phase::kBothOnBefore;
  program_.clear();
  gaps_.clear();
  more_gaps_ = 0;
}

void FrameRecognizer::Abort(double t, const std::string& reason) {
  Finish(Report::Kind::kAborted, t, reason);
}

void FrameRecognizer::Finish(Report::Kind kind, double t, const std::string& reason) {
  Report r;
  r.kind = kind;
  r.t_ms = t;
  r.program = std::move(program_);
  r.short_gaps = std::move(gaps_);
  r.more_short_gaps = more_gaps_;
  r.reason = reason;
  reports_.push_back(std::move(r));
  program_.clear();
  gaps_.clear();
  more_gaps_ = 0;
  phase_ = Phase::kIdle;
}

void FrameRecognizer::Lines(double t, std::uint8_t state) {
  state &= kBoth;
  if (has_pending_ && t - pending_t_ < settle_) {
    // The pending state did not last: part of one change.
    pending_ = state;
    pending_t_ = t;
    if (pending_ == state_) has_pending_ = false;
    return;
  }
  Commit();
  if (state == state_) return;
  has_pending_ = true;
  pending_ = state;
  pending_t_ = t;
}

void FrameRecognizer::Tick(double now) {
  if (has_pending_ && now - pending_t_ >= settle_) Commit();
}

void FrameRecognizer::Commit() {
  if (!has_pending_) return;
  has_pending_ = false;
  if (pending_ != state_) Enter(pending_t_, pending_);
}

void FrameRecognizer::Enter(double t, std::uint8_t state) {
  const double lasted = t - state_t_;
  const std::uint8_t before = state_;
  state_ = state;
  state_t_ = t;
  switch (phase_) {
    case Phase::kIdle:
      if (state == kBoth) {
        StartFrame();
      } else if (state == kRts && before == 0) {
        phase_ = Phase::kReset;
      } else if (state == kDtr) {
        Abort(t, "DTR alone without both lines on first");
      }
      return;
    case Phase::kReset:
      if (state == 0) {
        Report r;
        r.kind = Report::Kind::kReset;
        r.t_ms = t;
        r.pulse_ms = lasted;
        if (lasted < kMinResetPulse - tolerance_) r.short_gaps.push_back({"reset pulse", lasted, kMinResetPulse});
        reports_.push_back(std::move(r));
        phase_ = Phase::kIdle;
      } else if (state == kBoth) {
        StartFrame();  // RTS went on a moment before DTR
      } else {
        Abort(t, "DTR alone after RTS alone");
      }
      return;
    case Phase::kBothOnBefore:
      if (state == kDtr) {
        Check("both lines on before loading", lasted, kMinBothOnBefore);
        phase_ = Phase::kLoading;
      } else {
        Abort(t, state == 0 ? "both lines off before loading" : "RTS alone before loading");
      }
      return;
    case Phase::kLoading:
      if (state == kBoth) {
        if (program_.empty())
          Check("DTR alone before the end (no bytes)", lasted, kMinBeforeFirstByte);
        else
          Check("after the last byte", t - last_byte_t_, kMinAfterLastByte);
        phase_ = Phase::kBothOnAfter;
      } else {
        Abort(t, state == 0 ? "both lines off while loading" : "RTS alone while loading");
      }
      return;
    case Phase::kBothOnAfter:
      if (state == kRts) {
        Check("both lines on after loading", lasted, kMinBothOnAfter);
        phase_ = Phase::kRtsAfter;
      } else {
        Abort(t, state == 0 ? "both lines off without RTS alone" : "DTR alone after loading");
      }
      return;
    case Phase::kRtsAfter:
      if (state == 0) {
        Check("RTS alone after loading", lasted, kMinRtsAfter);
        Finish(Report::Kind::kFrame, t, "");
      } else {
        Abort(t, state == kBoth ? "both lines on again after loading" : "DTR alone after loading");
      }
      return;
  }
}

bool FrameRecognizer::Byte(double t, std::uint8_t byte) {
  Commit();
  if (phase_ == Phase::kIdle) return false;
  if (phase_ != Phase::kLoading) {
    char what[64];
    std::snprintf(what, sizeof what, "byte 0x%02X outside the DTR-alone phase", byte);
    AddGap({what, 0, 0});
    return true;
  }
  if (program_.empty()) {
    Check("DTR alone before the first byte", t - state_t_, kMinBeforeFirstByte);
  } else {
    char what[64];
    std::snprintf(what, sizeof what, "between bytes %zu and %zu", program_.size() - 1,
                  program_.size());
    Check(what, t - last_byte_t_, kMinByteGap);
  }
  program_.push_back(byte);
  last_byte_t_ = t;
  return true;
}

void FrameRecognizer::End(double t) {
  Commit();
  if (phase_ != Phase::kIdle) Abort(t, "connection closed during the frame");
}

std::vector<Report> FrameRecognizer::TakeReports() {
  std::vector<Report> r;
  r.swap(reports_);
  return r;
}

}  // namespace rovasim
