// rova under a pseudo-terminal in a directory of its own: the pieces the
// shell's end-to-end tests share.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/screen.h"
#include "terminal/terminal.h"
#include "tests/platform/e2e_harness.h"
#include "tests/support/files.h"

namespace rova_e2e {

namespace fs = std::filesystem;
using e2e::Key;

inline std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Utf8(std::string_view cp437) { return platform::Cp437ToUtf8(cp437); }

// A row of a window as RowText gives it: the frame, the inside (UTF-8, one
// cell per character) padded with blanks to `width` cells, the frame.
inline std::string Framed(const std::string& inside, std::size_t width = 78) {
  std::size_t cells = 0;
  for (unsigned char c : inside)
    if ((c & 0xC0) != 0x80) ++cells;
  return "║" + inside + std::string(width - cells, ' ') + "║";
}

// Parameter: the terminal type.
class RovaSession : public ::testing::TestWithParam<std::string> {
 protected:
  test_support::TempDir tmp{"rova_e2e"};
  const fs::path& dir = tmp.path();
  e2e::PtySession s;

  // The terminal type the program runs under.
  virtual std::string Term() const { return GetParam(); }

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
  // Sends one key and waits until it was handled and the program waits again.
  // Only the title says that a drawing is complete: the screen can be read
  // halfway through one, so a wait for a text alone may see a mixture.
  void Press(std::string_view bytes, int timeout_ms = 10000) {
    const unsigned before = Mark();
    s.Send(bytes);
    Settled(before, timeout_ms);
  }
  // For a key whose work is watched on the way: Mark before it is sent,
  // Settled once the program waits again.
  unsigned Mark() {
    Drain();
    return s.title_count();
  }
  void Settled(unsigned mark, int timeout_ms = 10000) {
    ASSERT_TRUE(s.WaitForTitle(mark + 1, timeout_ms)) << s.Describe();
  }
  void Press(Key key, int timeout_ms = 10000) {
    Press(e2e::KeySequence(Term(), key), timeout_ms);
  }
  // Reads what the program has written so far.
  void Drain() {
    while (s.Pump(0)) {
    }
  }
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
  // The bar alone: no window below it.
  bool BarAlone() {
    return RowHas(2, "File") && s.RowText(4) == std::string(80, ' ') &&
           s.RowText(5) == std::string(80, ' ');
  }
  void Quit() {
    Press("f");
    ASSERT_TRUE(RowHas(8, "Quit")) << s.Describe();
    Press("q");
    ASSERT_TRUE(s.screen().Contains(" Exit to DOS  y/n ? ")) << s.Describe();
    s.Send("y");
    ASSERT_TRUE(s.WaitForExit()) << s.Describe();
    EXPECT_EQ(s.exit_code(), 0);
  }

  // The colours a cell of this PC attribute shows.
  void ExpectColours(int col, int row, std::uint8_t attr) {
    const terminal::CellLook want =
        terminal::LookOf(platform::Cell{'x', attr}, terminal::ColourMode::kSixteenColours);
    const e2e::CellInfo got = s.Cell(col, row);
    const int fg = got.fg == -1 ? 7 : got.fg;
    const bool fg_ok = fg == want.fg || (want.fg >= 8 && fg == want.fg - 8 && got.bold);
    EXPECT_TRUE(fg_ok) << "fg " << fg << (got.bold ? " bold" : "") << " at " << col << ","
                       << row << ", want " << want.fg;
    EXPECT_EQ(got.bg == -1 ? 0 : got.bg, want.bg) << "bg at " << col << "," << row;
  }
};

inline std::string TermName(const ::testing::TestParamInfo<std::string>& info) {
  std::string n = info.param;
  for (char& c : n)
    if (c == '-') c = '_';
  return n;
}

}  // namespace rova_e2e
