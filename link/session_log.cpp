#include "link/session_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/files.h"

namespace boardlink {

SessionLog::SessionLog(platform::Clock& clock, const std::string& path, std::string_view program)
    : clock_(clock), start_us_(clock.NowUs()), path_(path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd_ < 0) {
    Fail(errno);
    return;
  }
  Write("\"event\":\"start\",\"program\":" + platform::JsonString(program));
}

SessionLog::~SessionLog() {
  if (fd_ >= 0) ::close(fd_);
}

void SessionLog::Fail(int errnum) {
  failure_ = platform::WriteFailureText(errnum);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// One write per event: the line is the kernel's as soon as it happened, so a
// session killed a moment later keeps it; a write that stops part way is
// taken back, so that every line of the file reads as JSON.
void SessionLog::Write(std::string_view fields) {
  if (fd_ < 0) return;
  const std::uint64_t us = clock_.NowUs() - start_us_;
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "{\"t_ms\":%llu.%03llu,", static_cast<unsigned long long>(us / 1000),
                static_cast<unsigned long long>(us % 1000));
  std::string line = stamp;
  line += fields;
  line += "}\n";
  if (const int e = platform::AppendWholeLine(fd_, line); e != 0) Fail(e);
}

void SessionLog::Sent(std::uint8_t byte) {
  char fields[40];
  std::snprintf(fields, sizeof fields, "\"event\":\"byte\",\"value\":%u", byte);
  Write(fields);
}

void SessionLog::Received(std::uint8_t byte) {
  char fields[40];
  std::snprintf(fields, sizeof fields, "\"event\":\"answer\",\"value\":%u", byte);
  Write(fields);
}

void SessionLog::Lines(std::uint8_t state) {
  if (state == lines_) return;
  lines_ = state;
  char fields[64];
  std::snprintf(fields, sizeof fields, "\"event\":\"lines\",\"dtr\":%d,\"rts\":%d,\"state\":%u", state & 1,
                (state >> 1) & 1, state);
  Write(fields);
}

void SessionLog::Mark(std::string_view event, std::string_view fields) {
  std::string all = "\"event\":\"";
  all += event;
  all += '"';
  if (!fields.empty()) {
    all += ',';
    all += fields;
  }
  Write(all);
}

bool SessionLog::TakeFailureNotice() {
  if (!failed() || noticed_) return false;
  noticed_ = true;
  return true;
}

}  // namespace boardlink
