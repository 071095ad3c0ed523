// The record of a session on the link, kept when ROVA_LOG names a file: every
// byte to and from the board, each change of the line states, and the start
// and end of each transfer and terminal session. One JSON object per line,
// with the milliseconds since the log was opened, in the words of rovasim's
// log: "byte" is a byte to the board, "answer" a byte from it, "lines" the
// states of DTR and RTS; so the two logs of one session read side by side.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace boardlink {

class SessionLog {
 public:
  // Appends to the file at path (created when missing) and writes the
  // "start" event naming the program. A file that cannot be opened or
  // written fails the log: nothing more is written, failure() says why. The
  // file holds whole lines only: a line that could not be written to its end
  // is taken back.
  SessionLog(platform::Clock& clock, const std::string& path, std::string_view program);
  ~SessionLog();
  SessionLog(const SessionLog&) = delete;
  SessionLog& operator=(const SessionLog&) = delete;

  void Sent(std::uint8_t byte);
  void Received(std::uint8_t byte);
  // The line states just set: written when they differ from the last ones.
  void Lines(std::uint8_t state);
  // The line was given up: the next one opened starts with both lines off.
  void LineClosed() { lines_ = 0; }
  // An event of its own with more fields ("\"bytes\":12"), for the start and
  // end of a transfer or terminal session.
  // A text from outside (a name) goes into fields as platform::JsonString
  // makes it, so that the line stays JSON.
  void Mark(std::string_view event, std::string_view fields = {});

  bool failed() const { return !failure_.empty(); }
  // Why it failed, in the words of the file commands' messages (CP437:
  // "Datenträger voll", "Ungültiger Dateiname", ...).
  const std::string& failure() const { return failure_; }
  const std::string& path() const { return path_; }
  // True once, the first time it is asked after the log failed: the one time
  // to tell the user.
  bool TakeFailureNotice();

 private:
  void Write(std::string_view fields);
  void Fail(int errnum);

  platform::Clock& clock_;
  std::uint64_t start_us_;
  std::string path_;
  int fd_ = -1;
  std::string failure_;
  bool noticed_ = false;
  std::uint8_t lines_ = 0;
};

}  // namespace boardlink
