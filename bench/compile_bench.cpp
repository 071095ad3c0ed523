// Compile times in batch mode (quiet, listing into rows that are thrown away):
// a program of the maximal 512 bytes, and sources of 1, 2 and 4 MB that are
// mostly comment and empty lines.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

#include "compiler/batch.h"
#include "compiler/compiler.h"
#include "platform/clock.h"
#include "shell/settings.h"

namespace {

constexpr std::string_view kTable =
    "LADE 23XX\r\nAUS 5AXX\r\nMERKE 4ARR\r\nSCHLEIFE HS\r\nWIEDERHOLE JS\r\n"
    "WENNNULL 7B0000JZ\r\nWEITER JE\r\nUNTERPROGRAMM PD\r\nZURUECK 60SO\r\n";

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Lines of two bytes each, padded at each page end, up to exactly 512.
std::string MaximalProgram() {
  std::string s;
  int cc = 9;
  int line = 0;
  while (true) {
    if ((cc & 0xFF) >= 0xF0) cc = (cc | 0xFF) + 1;
    if (cc + 2 > 512) break;
    switch (line++ % 4) {
      case 0: s += "lade 17      ; Wert\r\n"; break;
      case 1: s += "aus 1\r\n"; break;
      case 2: s += "merke 3\r\n"; break;
      default: s += "lade 0FH\r\n"; break;
    }
    cc += 2;
  }
  return s;  // the final line feed pads the last page to 512
}

std::string MostlyComments(std::size_t bytes) {
  std::string s;
  s.reserve(bytes + 64);
  int n = 0;
  while (s.size() < bytes) {
    if (n % 1000 == 0)
      s += "lade 5\r\n";
    else if (n % 3 == 0)
      s += "\r\n";
    else
      s += "; Kommentarzeile, die nichts erzeugt\r\n";
    ++n;
  }
  return s;
}

struct Timing {
  double min_us, median_us;
};

Timing TimeCompile(const std::string& path, int runs, int expected_counter) {
  platform::RealClock clock;
  NullBuffer null_buffer;
  std::ostream null_out(&null_buffer);
  compiler::Compiler c;
  compiler::ReadMacroTable(
      c.table, std::span(reinterpret_cast<const std::uint8_t*>(kTable.data()), kTable.size()));
  shell::Settings settings;
  shell::ShellState state;
  state.SourceName = path;
  state.SourceIsLoaded = true;
  state.QuietCompile = true;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    compiler::RowPrinter rows(null_out, false);
    const auto t0 = clock.NowUs();
    compiler::Compile(c, settings, state, rows);
    rows.Finish();
    times.push_back(static_cast<double>(clock.NowUs() - t0));
    if (c.ErrorCode != 0 || (expected_counter >= 0 && c.code.CodeCounter != expected_counter)) {
      std::fprintf(stderr, "unexpected result: error %d, counter %d\n", c.ErrorCode,
                   c.code.CodeCounter);
      std::exit(1);
    }
  }
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2]};
}

std::string WriteTemp(const std::string& name, const std::string& bytes) {
  const auto path = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace

int main() {
  const std::string program = MaximalProgram();
  const std::string p512 = WriteTemp("rova-bench-512.ROV", program);
  const Timing t512 = TimeCompile(p512, 2000, 512);
  std::printf("512-byte program (%zu source bytes): min %.1f us, median %.1f us per compile\n",
              program.size(), t512.min_us, t512.median_us);
  std::filesystem::remove(p512);

  for (std::size_t mb : {1, 2, 4}) {
    const std::string source = MostlyComments(mb << 20);
    const std::string path = WriteTemp("rova-bench-big.ROV", source);
    const Timing t = TimeCompile(path, 10, -1);
    std::printf("%zu MB of mostly comments: min %.2f ms, median %.2f ms, %.2f ns per byte\n", mb,
                t.min_us / 1000, t.median_us / 1000, t.min_us * 1000 / static_cast<double>(source.size()));
    std::filesystem::remove(path);
  }
  return 0;
}
