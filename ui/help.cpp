#include "ui/help.h"

#include <array>
#include <string>

#include "platform/cp437.h"
#include "platform/files.h"

namespace ui {

using namespace platform::literals;

namespace {

constexpr int kMaxLinks = 10;

// The help file in its canonical form (an LF or UTF-8 file reads as CR LF in
// code page 437): lines end in CR LF (a lone CR or LF is taken as well) and
// Ctrl+Z ends the file.
class HelpReader {
 public:
  bool Open(std::string_view name) { return !name.empty() && file_.OpenText(name, true); }

  bool Eof() {
    Fill();
    return !has_ || byte_ == 0x1A;
  }

  // One character, line end bytes included; false at the end of the file.
  bool Read(std::uint8_t& b) {
    if (Eof()) return false;
    b = byte_;
    has_ = false;
    return true;
  }

  // The rest of the line (its first `keep` characters), line end consumed.
  std::string ReadLine(std::size_t keep) {
    std::string line;
    std::uint8_t b = 0;
    while (Read(b)) {
      if (b == '\n') break;
      if (b == '\r') {
        if (!Eof() && byte_ == '\n') has_ = false;
        break;
      }
      if (line.size() < keep) line += static_cast<char>(b);
    }
    return line;
  }

  void SkipLine() { ReadLine(0); }

 private:
  void Fill() {
    if (!has_ && !ended_) {
      has_ = file_.ReadByte(byte_);
      ended_ = !has_;
    }
  }

  platform::InputFile file_;
  std::uint8_t byte_ = 0;
  bool has_ = false;
  bool ended_ = false;
};

struct Box {
  int left, top, right, bottom;
};

// Four whole numbers separated by blanks; anything after the fourth is ignored.
bool ParseBox(std::string_view line, Box& box) {
  std::array<int, 4> v{};
  std::size_t i = 0;
  for (int k = 0; k < 4; ++k) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
    if (i >= line.size() || line[i] < '0' || line[i] > '9') return false;
    long n = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
      n = std::min(n * 10 + (line[i] - '0'), 99999L);
      ++i;
    }
    if (k < 3 && i < line.size() && line[i] != ' ' && line[i] != '\t') return false;
    v[static_cast<std::size_t>(k)] = static_cast<int>(negative ? -n : n);
  }
  box = Box{v[0], v[1], v[2], v[3]};
  return true;
}

void WaitForEsc(Ui& ui) {
  while (ReadKeyCode(ui) != 27) {
  }
}

// Opens the topic's windows and runs them; the caller closes them.
void ShowTopic(Ui& ui, HelpReader& file, std::string_view topic) {
  std::string line;
  do {
    line = file.ReadLine(10);
  } while (!file.Eof() && line != topic);
  if (file.Eof()) return;

  Box box{};
  if (!ParseBox(file.ReadLine(255), box)) return;
  if (!OpenBox(ui, box.left, box.top, box.right, box.bottom)) return;

  bool ended = false;
  std::uint8_t b = 0;
  while (file.Read(b)) {
    if (b == '#') {
      ended = true;
      break;
    }
    ui.console.Write(static_cast<char>(b));
  }
  if (!ended) {  // a text without its end mark has no links
    WaitForEsc(ui);
    return;
  }
  file.SkipLine();

  std::array<platform::String10, kMaxLinks> links;
  int n = 0;
  while (n < kMaxLinks && !file.Eof()) {
    links[static_cast<std::size_t>(n)] = file.ReadLine(10);
    if (links[static_cast<std::size_t>(n)] == "helpend") break;
    ++n;
  }

  if (n == 0 || !OpenBox(ui, box.right - 13, box.bottom - n - 2, box.right - 1, box.bottom - 1)) {
    WaitForEsc(ui);
    return;
  }
  std::array<std::string_view, kMaxLinks> items;
  for (int i = 0; i < n; ++i) items[static_cast<std::size_t>(i)] = links[static_cast<std::size_t>(i)];
  MenuSelection s;
  do {
    RunMenu(ui, 1, 1, 10, 1, std::span<const std::string_view>(items.data(), static_cast<std::size_t>(n)), s,
            false, kHelpMenuLook);
    if (s.exit == MenuExit::kChosen && s.item >= 1 && s.item <= n) {
      std::string next = "#";
      next += links[static_cast<std::size_t>(s.item - 1)].view();
      ShowHelp(ui, next);
    }
  } while (s.exit != MenuExit::kEscape);
}

}  // namespace

bool BindHelpFile(Ui& ui, std::string_view name) {
  platform::InputFile probe;
  if (!probe.Open(name)) {
    ui.help_file.clear();
    return false;
  }
  ui.help_file = name;
  return true;
}

void ShowHelp(Ui& ui, std::string_view topic) {
  const platform::String10 wanted = topic;
  const int current = ui.windows.current;
  const int count = ui.windows.count;

  HelpReader file;
  if (!file.Open(ui.help_file)) {
    if (OpenTitledWindow(ui, 20, 12, 60, 15, " Fehler! ")) {
      ui.console.Write("Hilfstext nicht gefunden!");
      ui.console.WriteLn();
      ui.console.Write("Bitte <ESC> drücken "_cp);
      WaitForEsc(ui);
    }
  } else {
    ShowTopic(ui, file, wanted);
  }

  while (ui.windows.count > count) CloseWindow(ui);
  RaiseWindow(ui, current);
}

}  // namespace ui
