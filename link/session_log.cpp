#include "link/session_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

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
  failure_ = std::strerror(errnum);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// One write per event: the line is the kernel's as soon as it happened, so a
// session killed a moment later keeps it.
void SessionLog::Write(std::string_view fields) {
  if (fd_ < 0) return;
  const std::uint64_t us = clock_.NowUs() - start_us_;
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "{\"t_ms\":%llu.%03llu,", static_cast<unsigned long long>(us / 1000),
                static_cast<unsigned long long>(us % 1000));
  std::string line = stamp;
  line += fields;
  line += "}\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? errno : ENOSPC);
      return;
    }
    done += static_cast<std::size_t>(n);
  }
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
