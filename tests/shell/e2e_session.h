// rova under a pseudo-terminal in a directory of its own: the pieces the
// shell's end-to-end tests share.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/screen.h"
#include "terminal/terminal.h"
#include "tests/platform/e2e_harness.h"
#include "tests/support/files.h"
#include "tools/rovasim_process.h"

namespace rova_e2e {

namespace fs = std::filesystem;
using e2e::Key;
using e2e::LogEvent;

inline std::string ReadBytes(const fs::path& p) {
  return test_support::ReadFile(p);
}
inline void WriteBytes(const fs::path& p, std::string_view bytes) {
  test_support::WriteFile(p, bytes);
}

inline std::string Utf8(std::string_view cp437) {
  return platform::Cp437ToUtf8(cp437);
}

// The cells a UTF-8 text takes on the screen: one for each character.
inline std::size_t CellCount(std::string_view utf8) {
  std::size_t cells = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++cells;
  return cells;
}

// The text with blanks after it up to `width` cells.
inline std::string Padded(std::string_view utf8, std::size_t width) {
  return std::string(utf8) + std::string(width - CellCount(utf8), ' ');
}

// A row of a window as RowText gives it: the frame, the inside (UTF-8, one
// cell per character) padded with blanks to `width` cells, the frame.
inline std::string Framed(const std::string& inside, std::size_t width = 78) {
  return "║" + Padded(inside, width) + "║";
}

// The prefixes of the editor's two-key commands.
inline constexpr std::string_view kCtrlQ = "\x11", kCtrlK = "\x0b";

// The editor window is (1, 4)-(80, 24): its first row (the status line, and
// the prompts) is screen row 5, text row r is screen row 5 + r, text column
// c is screen column c + 1.
constexpr int kStatusRow = 5;
inline int ScreenRow(int text_row) {
  return kStatusRow + text_row;
}

// The editor's status line.
inline std::string Status(int line, int column, bool overwrite = false) {
  std::string l = std::to_string(line), c = std::to_string(column);
  l.resize(5, ' ');
  c.resize(3, ' ');
  return Framed("   Zeile " + l + "Spalte " + c + " " + (overwrite ? "Überschreiben" : "Einfügen"));
}

// The terminal types the tests run rova under, and a type as a test name.
inline std::vector<std::string> TerminalTypes() {
  return {"xterm-256color", "tmux-256color"};
}
inline std::string TermName(const ::testing::TestParamInfo<std::string>& info) {
  return e2e::TermTestName(info.param);
}

// Parameter: the terminal type.
class RovaSession : public ::testing::TestWithParam<std::string> {
 protected:
  test_support::TempDir tmp{"rova_e2e"};
  const fs::path& dir = tmp.path();
  e2e::PtySession s;
  // The simulated board once StartSim has started it: what it received is
  // saved in got.bin, its log is sim_log.
  std::unique_ptr<rovasim::Process> sim;
  fs::path sim_log;

  // The terminal type the program runs under.
  virtual std::string Term() const { return GetParam(); }
  // The character set the terminal reads rova's bytes in (the locale, in
  // Launch's env, says which rova writes).
  virtual std::string Charset() const { return "UTF-8"; }

  void SetUp() override {
    for (const char* f : {"ROVA.TAB", "ROVA.HLP", "DEMO.ROV"})
      fs::copy_file(fs::path(ROVA_EXAMPLES_DIR) / f, dir / f);
  }

  // com2: the device or address for COM2; empty names a device that is not there.
  // env: further variables, replacing these.
  void Launch(std::vector<std::string> args, const std::string& com2 = "",
              std::vector<std::string> env = {}) {
    e2e::LaunchOptions o;
    o.program = ROVA_PATH;
    o.args = std::move(args);
    o.cwd = dir.string();
    o.term = Term();
    o.charset = Charset();
    o.env.push_back("ROVA_COM2=" + (com2.empty() ? (dir / "no-such-port").string() : com2));
    o.env.push_back("ROVA_SKIP_BANNER=1");
    for (std::string& e : env) o.env.push_back(std::move(e));
    std::string error;
    ASSERT_TRUE(s.Start(o, &error)) << error;
  }
  // The first wait for a key: input sent earlier could be lost while the
  // terminal is being taken over.
  // The box that lists start-up problems before the editor opens at once
  // (a missing port, for one) is passed with Enter; StartupBox() waits for it.
  void Ready() {
    StartupBox();
    if (s.screen().Contains("Beim Start:")) Press(Key::kEnter);
  }
  void StartupBox() { ASSERT_TRUE(s.WaitForTitle(1)) << s.Describe(); }
  // Sends one key and waits until it was handled and the program waits again
  // (see PtySession::Mark).
  void Press(std::string_view bytes, int timeout_ms = 10000) {
    ASSERT_TRUE(s.Handle(bytes, timeout_ms)) << s.Describe();
  }
  void Press(Key key, int timeout_ms = 10000) { Press(e2e::KeySequence(Term(), key), timeout_ms); }
  // For a key whose work is watched on the way: Mark before it is sent,
  // Settled once the program waits again.
  unsigned Mark() { return s.Mark(); }
  void Settled(unsigned mark, int timeout_ms = 10000) {
    ASSERT_TRUE(s.Handled(mark, timeout_ms)) << s.Describe();
  }
  // Reads what the program has written so far.
  void Drain() { s.Drain(); }
  // Each character (UTF-8) as a key of its own.
  void Type(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
      std::size_t n = 1;
      const auto lead = static_cast<unsigned char>(utf8[i]);
      if (lead >= 0xF0) n = 4;
      else if (lead >= 0xE0) n = 3;
      else if (lead >= 0xC0) n = 2;
      Press(utf8.substr(i, n));
      if (HasFatalFailure()) return;
      i += n;
    }
  }
  bool RowHas(int row, std::string_view utf8) {
    return s.RowText(row).find(utf8) != std::string::npos;
  }
  bool WaitRowHas(int row, std::string_view utf8, int timeout_ms = 10000) {
    return s.WaitFor([&] { return RowHas(row, utf8); }, timeout_ms);
  }
  bool WaitGone(std::string_view utf8, int timeout_ms = 10000) {
    return s.WaitFor([&] { return !s.screen().Contains(utf8); }, timeout_ms);
  }
  // len cells of a row from col on.
  std::string Cells(int row, int col, int len) {
    std::string t;
    for (int c = col; c < col + len; ++c) t += s.Cell(c, row).text;
    return t;
  }
  // The editor's text row (see kStatusRow).
  void ExpectText(int text_row, const std::string& utf8) {
    EXPECT_EQ(s.RowText(ScreenRow(text_row)), Framed(utf8)) << s.Describe();
  }
  // The bar alone: no window below it.
  bool BarAlone() {
    return RowHas(2, "File") && s.RowText(4) == std::string(80, ' ') &&
           s.RowText(5) == std::string(80, ' ');
  }
  // File > Quit and y. Each screen check waits for the screen: a title seen
  // late can make a wait for handled input return before the screen shows
  // that input.
  void Quit() {
    Press("f");
    ASSERT_TRUE(s.WaitFor([&] { return RowHas(8, "Quit"); })) << s.Describe();
    Press("q");
    ASSERT_TRUE(s.WaitForText(" Exit to DOS  y/n ? ")) << s.Describe();
    s.Send("y");
    ASSERT_TRUE(s.WaitForExit()) << s.Describe();
    EXPECT_EQ(s.exit_code(), 0);
  }

  // The colours a cell of this PC attribute shows, once the screen shows
  // them or the wait is over (see Quit). A bright foreground may also arrive
  // as its normal colour in bold.
  void ExpectColours(int col, int row, std::uint8_t attr) {
    const terminal::CellLook want =
        terminal::LookOf(platform::Cell{'x', attr}, terminal::ColourMode::kSixteenColours);
    const auto fg_of = [](const e2e::CellInfo& c) { return c.fg == -1 ? 7 : c.fg; };
    const auto bg_of = [](const e2e::CellInfo& c) { return c.bg == -1 ? 0 : c.bg; };
    const auto fg_ok = [&](const e2e::CellInfo& c) {
      const int fg = fg_of(c);
      return fg == want.fg || (want.fg >= 8 && fg == want.fg - 8 && c.bold);
    };
    s.WaitFor([&] {
      const e2e::CellInfo c = s.Cell(col, row);
      return fg_ok(c) && bg_of(c) == want.bg;
    });
    const e2e::CellInfo got = s.Cell(col, row);
    EXPECT_TRUE(fg_ok(got)) << "fg " << fg_of(got) << (got.bold ? " bold" : "") << " at " << col
                            << "," << row << ", want " << want.fg;
    EXPECT_EQ(bg_of(got), want.bg) << "bg at " << col << "," << row;
  }

  // The code rovac makes of `source` as NAME.ROV with `table` (empty: the
  // folder's ROVA.TAB) in the folder `batch` (empty: the folder's batch/),
  // where NAME.BIN stays.
  std::string BatchCompile(const std::string& name, const std::string& source,
                           std::string table = "", fs::path batch = {}) {
    if (batch.empty()) batch = dir / "batch";
    if (table.empty()) table = ReadBytes(dir / "ROVA.TAB");
    fs::create_directories(batch);
    WriteBytes(batch / "ROVA.TAB", table);
    WriteBytes(batch / (name + ".ROV"), source);
    e2e::RunOptions o;
    o.argv = {ROVAC_PATH, name + ".ROV"};
    o.cwd = batch.string();
    const e2e::RunResult r = e2e::Run(o);
    EXPECT_EQ(r.status, 0) << name << "\n" << r.err;
    return ReadBytes(batch / (name + ".BIN"));
  }

  // Starts the simulated board with further arguments.
  void StartSim(const std::vector<std::string>& args = {}) {
    sim_log = dir / "sim.json";
    std::vector<std::string> all = {"--save", (dir / "got.bin").string(), "--log",
                                    sim_log.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::string error;
    sim = rovasim::Process::Start(all, &error);
    ASSERT_TRUE(sim) << error;
  }
  std::vector<LogEvent> SimLog() const { return e2e::ReadLog(sim_log); }
  // For failure messages: the board's log and what it printed.
  std::string SimLogText() const { return ReadBytes(sim_log) + (sim ? sim->Output() : ""); }
  // Waits until the board has logged the event `count` times. Keeps reading
  // rova's screen meanwhile, or, once rova has ended, looks at the log every
  // few milliseconds.
  bool WaitForEvent(const std::string& event, int count = 1, int timeout_ms = 30000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (e2e::Count(SimLog(), event) >= count) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      if (s.exited())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      else
        s.Pump(20);
    }
  }
};

}  // namespace rova_e2e
