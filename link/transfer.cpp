#include <algorithm>
#include <string>
#include <vector>

#include "link/link.h"
#include "link/link_internal.h"
#include "link/pipeline.h"
#include "link/session_log.h"
#include "platform/cp437.h"
#include "ui/ui.h"

namespace boardlink {

using namespace platform::literals;

namespace {

// A device path longer than a line keeps its end, where its own name is.
std::string DeviceLine(const std::string& device, std::size_t width) {
  std::string line{"Gerät: "_cp};
  std::string shown = platform::Utf8ToCp437(device);
  if (line.size() + shown.size() > width) shown = "..." + shown.substr(shown.size() - (width - line.size() - 3));
  return line + shown;
}

// At most `rows` lines: where the wrong device or one not there explains the
// failure, the devices present follow the advice.
std::vector<std::string> FaultLines(const SerialPort& port, std::size_t width, std::size_t rows) {
  std::vector<std::string> lines = {PortFaultText(port).str()};
  lines.push_back(DeviceLine(port.device, width));
  const platform::String80 hint = PortFaultHint(port);
  if (!hint.empty()) lines.push_back(hint.str());
  if (FaultListsPorts(port) && rows > lines.size() + 1) {
    // One cell to spare: a line that fills its row would put the next one a
    // row further down.
    const std::vector<std::string> list =
        ShortPortList(serial::FindSerialPorts(port.device_roots), port.com_number, width - 1,
                      rows - lines.size() - 1);
    lines.insert(lines.end(), list.begin(), list.end());
  }
  lines.emplace_back("Bitte eine Taste drücken."_cp);
  return lines;
}

std::size_t Widest(const std::vector<std::string>& lines) {
  std::size_t w = 0;
  for (const auto& l : lines) w = std::max(w, l.size());
  return w;
}

void AwaitKey(ui::Ui& ui) {
  // The key is taken whole: what the reader keeps of it (F9's scan code "C",
  // Home's second half Left) would act on the menu behind the message.
  ui::ReadWholeKey(ui);
}

}  // namespace

void ShowPortFaultBox(ui::Ui& ui, const SerialPort& port, std::string_view title) {
  constexpr std::size_t kMaxInner = platform::kScreenCols - 4;  // frame and a blank each side
  constexpr std::size_t kMaxRows = platform::kScreenRows - 5;    // below the bar, in the frame
  const std::vector<std::string> lines = FaultLines(port, kMaxInner, kMaxRows);
  const int inner = static_cast<int>(std::max(Widest(lines), title.size()));
  const int outer = inner + 4;
  const int left = (platform::kScreenCols - outer) / 2 + 1;
  const int top = std::min(10, platform::kScreenRows - 1 - static_cast<int>(lines.size()));
  ui::OpenTitledWindow(ui, left, top, left + outer - 1, top + static_cast<int>(lines.size()) + 1, title);
  platform::Console& c = ui.console;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    c.GotoXY(2, static_cast<int>(i) + 1);
    c.Write(lines[i]);
  }
  AwaitKey(ui);
  ui::CloseWindow(ui);
}

void ShowPortFault(ui::Ui& ui, const SerialPort& port) {
  platform::Console& c = ui.console;
  const auto width = static_cast<std::size_t>(c.viewport().Width());
  const auto height = static_cast<std::size_t>(c.viewport().Height());
  const std::vector<std::string> lines = FaultLines(port, width, height);
  // A narrow window (the terminal's) would wrap the words: a box that fits.
  if (Widest(lines) > width) {
    ShowPortFaultBox(ui, port, {});
    return;
  }
  if (c.WhereX() != 1) c.WriteLn();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) c.WriteLn();
    c.Write(lines[i]);
  }
  AwaitKey(ui);
}

namespace {

// The transfer window shows each byte in hex as it goes out.
class TransferDisplay : public ByteDisplay {
 public:
  explicit TransferDisplay(platform::Console& c) : c_(c) {}
  void Sent(std::uint8_t b) override {
    text_.clear();
    HexFormat().append(b, text_);
    WriteWhole(c_, text_);
  }

 private:
  platform::Console& c_;
  std::string text_;
};

}  // namespace

void NoteLogFailure(ui::Ui& ui, const SerialPort& port) {
  if (port.log == nullptr || !port.log->TakeFailureNotice()) return;
  // A long path keeps its end, where the file's own name is.
  const std::string head{"Kein Protokoll: "};
  const std::string tail = ": " + port.log->failure();
  std::string path = platform::Utf8ToCp437(port.log->path());
  const std::size_t room = platform::kScreenCols - std::min<std::size_t>(head.size() + tail.size() + 3, platform::kScreenCols);
  if (head.size() + path.size() + tail.size() > platform::kScreenCols)
    path = "..." + path.substr(path.size() - std::min(path.size(), room));
  ui::ShowStatusLine(ui, head + path + tail);
}

bool RunTransfer(ui::Ui& ui, SerialPort& port, std::optional<std::span<const std::uint8_t>> program,
                 std::string_view title) {
  NoteLogFailure(ui, port);
  ui::OpenTitledWindow(ui, 1, 4, 80, 24, title);
  ui.console.ClrScr();
  TransferDisplay display(ui.console);
  Sink sink(port.log, &display);
  sink.Mark("transfer_start", "\"bytes\":" + std::to_string(program ? program->size() : 0));
  // Told to end (the terminal has gone) while bytes are still to go: the rest
  // is not sent, the target is not started, and the line is left idle.
  const auto ending = [&ui] { return ui.keys.EndRequested(); };
  bool ok = true;
  if (program) {
    ok = EnsureOpen(port);
    if (ok) NoteMissingModemLines(ui, port, " Run ");
    ok = ok && RunFrame(kRunFrame, port, *program, sink, ui.clock, ending);
  }
  const bool cut_short = !ok && ui.keys.EndRequested();
  sink.Mark("transfer_end", ok          ? "\"result\":\"ok\""
                            : cut_short ? "\"result\":\"cut short\""
                                        : "\"result\":\"failed\"");
  if (ok && !ui.keys.EndRequested())
    ui.clock.PauseMs(500);
  else if (!ok && !cut_short)
    ShowPortFault(ui, port);
  ui.console.ClrScr();
  ui::CloseWindow(ui);
  NoteLogFailure(ui, port);
  return ok;
}

bool ResetTarget(ui::Ui& ui, SerialPort& port) {
  NoteLogFailure(ui, port);
  Sink sink(port.log, nullptr);
  bool ok = EnsureOpen(port);
  if (ok) NoteMissingModemLines(ui, port, " Reset ");
  ok = ok && RunFrame(kResetFrame, port, {}, sink, ui.clock);
  if (!ok) ShowPortFaultBox(ui, port, " Reset ");
  NoteLogFailure(ui, port);
  return ok;
}

}  // namespace boardlink
