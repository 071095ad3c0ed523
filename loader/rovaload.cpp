#include "loader/rovaload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <memory>

#include "platform/cp437.h"
#include "platform/files.h"

namespace rovaload {

namespace {

using namespace platform::literals;

constexpr int kComNumber = 2;

constexpr std::string_view kUsage =
    "Aufruf: rovaload DATEI\n"
    "        rovaload --help | -h | --version\n"
    "Sendet die Bytes von DATEI unverändert über die zweite serielle\n"
    "Schnittstelle (COM2) an das Zielsystem.\n"
    "COM2 ist das Gerät in der Umgebungsvariablen ROVA_COM2 (ein Gerätepfad wie\n"
    "/dev/ttyUSB0 oder rfc2217://HOST:PORT), sonst /dev/ttyS1.\n"
    "ROVA_LOG=DATEI hängt ein Protokoll jedes Bytes und jeder Leitungsänderung\n"
    "an DATEI an.\n"
    "Ende mit 0, wenn die Datei gesendet wurde, mit 1, wenn die Datei oder die\n"
    "Schnittstelle nicht benutzt werden konnte. Mehr: man rovaload.\n"_cp;

// The port as this program drives it: the line states set whole, the last
// one kept.
class Port {
 public:
  explicit Port(serial::SerialLine& line) : line_(line) {}

  bool Init() {
    if (!line_.SetLineFormat(serial::LineFormat{})) return false;
    if (!Set(0)) return false;
    line_.DiscardInput();
    return !line_.failed();
  }
  bool Set(std::uint8_t state) {
    if (!line_.SetModemControl(state)) return false;
    state_ = state;
    return true;
  }
  bool Send(std::uint8_t b) { return line_.Send(b); }
  std::uint8_t state() const { return state_; }

 private:
  serial::SerialLine& line_;
  std::uint8_t state_ = 0;
};

// One step of the load frame.
struct Step {
  enum class Kind : std::uint8_t { kLines, kPause, kBytes };
  Kind kind;
  std::uint8_t lines = 0;  // kLines: DTR bit 0, RTS bit 1
  std::uint16_t ms = 0;    // kPause: its length; kBytes: the pause after each byte
};
constexpr Step LinesStep(std::uint8_t state) { return {Step::Kind::kLines, state}; }
constexpr Step PauseStep(std::uint16_t ms) { return {Step::Kind::kPause, 0, ms}; }
constexpr Step BytesStep(std::uint16_t pace_ms) { return {Step::Kind::kBytes, 0, pace_ms}; }

constexpr std::uint8_t kDtr = serial::kModemDtr, kRts = serial::kModemRts;

// RTS a moment before DTR, both for 100 ms, DTR alone for 400 ms and the
// file, 20 ms after each byte, both again, RTS alone, both off. The frame
// runs also when the file cannot be read.
constexpr Step kFrame[] = {
    LinesStep(kRts), LinesStep(kDtr | kRts), PauseStep(100),
    LinesStep(kDtr), PauseStep(400),
    BytesStep(20),
    LinesStep(kDtr | kRts), PauseStep(100),
    LinesStep(kRts), PauseStep(100),
    LinesStep(0),
};

// The session log: one JSON object per line, in the words of rovasim's log
// ("byte" to the board, "lines" the states of DTR and RTS), with the
// milliseconds since the program started; each line written at once.
class SessionLog {
 public:
  SessionLog(platform::Clock& clock, const std::string& path) : clock_(clock), start_us_(clock.NowUs()), path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) {
      Fail(errno);
      return;
    }
    Write("\"event\":\"start\",\"program\":\"rovaload\"");
  }
  ~SessionLog() {
    if (fd_ >= 0) ::close(fd_);
  }
  SessionLog(const SessionLog&) = delete;
  SessionLog& operator=(const SessionLog&) = delete;

  void Write(std::string_view fields) {
    if (fd_ < 0) return;
    const std::uint64_t us = clock_.NowUs() - start_us_;
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "{\"t_ms\":%llu.%03llu,", static_cast<unsigned long long>(us / 1000),
                  static_cast<unsigned long long>(us % 1000));
    std::string line = stamp;
    line += fields;
    line += "}\n";
    // Whole lines only: a write that stops part way is taken back.
    if (const int e = platform::AppendWholeLine(fd_, line); e != 0) Fail(e);
  }
  void Byte(std::uint8_t b) {
    char fields[40];
    std::snprintf(fields, sizeof fields, "\"event\":\"byte\",\"value\":%u", b);
    Write(fields);
  }
  void Lines(std::uint8_t before, std::uint8_t state) {
    if (state == before) return;
    char fields[64];
    std::snprintf(fields, sizeof fields, "\"event\":\"lines\",\"dtr\":%d,\"rts\":%d,\"state\":%u", state & 1,
                  (state >> 1) & 1, state);
    Write(fields);
  }
  // The failure (UTF-8, for stderr), the first time it is asked for after the
  // log failed.
  bool TakeFailure(std::string& text) {
    if (failure_.empty() || told_) return false;
    told_ = true;
    text = failure_;
    return true;
  }

 private:
  void Fail(int errnum) {
    // In the words of the file commands' messages.
    failure_ = path_ + ": " + platform::Cp437ToUtf8(platform::WriteFailureText(errnum));
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  platform::Clock& clock_;
  std::uint64_t start_us_;
  std::string path_;
  int fd_ = -1;
  std::string failure_;
  bool told_ = false;
};

// Reads the file byte by byte through a buffer.
class Input {
 public:
  ~Input() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = errno;
      return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
      error_ = EISDIR;
      return false;
    }
    return true;
  }
  // False at the end of the file or on an error (error() tells).
  bool Next(std::uint8_t& b) {
    if (pos_ == fill_) {
      ssize_t n;
      do {
        n = ::read(fd_, buffer_, sizeof buffer_);
      } while (n < 0 && errno == EINTR);
      if (n < 0) error_ = errno;
      if (n <= 0) return false;
      pos_ = 0;
      fill_ = static_cast<std::size_t>(n);
    }
    b = buffer_[pos_++];
    return true;
  }
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::uint8_t buffer_[4096];
  std::size_t pos_ = 0, fill_ = 0;
};

}  // namespace

int Run(std::span<const std::string> params, Environment& env) {
  std::ostream& out = env.out;
  if (!params.empty() && (params[0] == "--help" || params[0] == "-h")) {
    out << platform::Cp437ToUtf8(kUsage);
    return out.flush() ? 0 : 1;
  }
  if (!params.empty() && params[0] == "--version") {
    out << "rovaload 1.1\n";
    return out.flush() ? 0 : 1;
  }
  std::unique_ptr<SessionLog> log;
  if (!env.log_path.empty()) log = std::make_unique<SessionLog>(env.clock, env.log_path);
  // A log that cannot be written is told once, on stderr, so that the dots
  // and the result on stdout stay as they are; the work goes on without it.
  auto tell_log_failure = [&] {
    std::string text;
    if (log && log->TakeFailure(text)) env.err << "rovaload: ROVA_LOG " << text << '\n';
  };
  tell_log_failure();

  const std::string device = env.device.empty() ? serial::ComDevice(kComNumber) : env.device;
  bool at_line_start = true;
  std::size_t sent = 0;
  auto port_failed = [&](const serial::SerialError& e) {
    if (!at_line_start) out << '\n';
    out << "Fehler!\n" << std::flush;
    env.err << "rovaload: COM" << kComNumber << " (" << device
            << "): " << serial::DescribeSerialError(e) << '\n';
    if (log) log->Write("\"event\":\"transfer_end\",\"bytes\":" + std::to_string(sent) + ",\"result\":\"failed\"");
    tell_log_failure();
    return 1;
  };

  serial::SerialError open_error;
  std::unique_ptr<serial::SerialLine> line =
      env.open ? env.open(device, open_error) : serial::OpenSerialLine(device, open_error);
  // Without a file nothing was asked for: a port that cannot be used is no
  // failure then, and the run stays silent.
  if (!line) {
    if (params.empty()) return 0;
    if (!open_error) open_error.fault = serial::SerialFault::kMissing;
    if (log) log->Write("\"event\":\"transfer_start\",\"file\":" + platform::JsonString(params[0]));
    return port_failed(open_error);
  }
  Port port(*line);
  // Once for the serial module, once for the main program.
  const bool ready = port.Init() && port.Init();
  if (params.empty()) return 0;
  const std::string& name = params[0];
  if (log) log->Write("\"event\":\"transfer_start\",\"file\":" + platform::JsonString(name));
  if (!ready) return port_failed(line->error());

  platform::Clock& clock = env.clock;
  int file_error = 0;
  for (const Step& step : kFrame) {
    switch (step.kind) {
      case Step::Kind::kLines: {
        const std::uint8_t before = port.state();
        if (!port.Set(step.lines)) return port_failed(line->error());
        if (log) log->Lines(before, step.lines);
        break;
      }
      case Step::Kind::kPause:
        clock.DelayMs(step.ms);
        break;
      case Step::Kind::kBytes: {
        out << '\n' << std::flush;
        Input file;
        if (!file.Open(name)) {
          file_error = file.error();
        } else {
          std::uint8_t b;
          while (file.Next(b)) {
            if (!port.Send(b)) return port_failed(line->error());
            // The pause counts from the write: the log and the dot lie inside it.
            const std::uint64_t written = clock.NowUs();
            ++sent;
            if (log) log->Byte(b);
            out << '.' << std::flush;
            at_line_start = false;
            clock.DelayMsFrom(written, step.ms);
          }
          file_error = file.error();
          out << '\n';
          at_line_start = true;
        }
        out << (file_error != 0 ? "Fehler!" : "ok") << '\n' << std::flush;
        if (file_error != 0) env.err << "rovaload: " << name << ": " << platform::ErrorString(file_error) << '\n';
        break;
      }
    }
  }
  // Done once the bytes and the last line state have left the line.
  if (!line->Drain()) return port_failed(line->error());
  if (log)
    log->Write("\"event\":\"transfer_end\",\"bytes\":" + std::to_string(sent) + ",\"result\":\"" +
               (file_error != 0 ? "failed" : "ok") + "\"");
  tell_log_failure();
  return file_error != 0 ? 1 : 0;
}

}  // namespace rovaload
