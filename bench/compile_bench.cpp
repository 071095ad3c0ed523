// Compile times in batch mode (quiet, listing into rows that are thrown away):
// a program of the maximal 512 bytes, and sources of 1, 2 and 4 MB that are
// mostly comment and empty lines; then the rovac program against cat on the
// 1 and 4 MB sources, each with its output to /dev/null and to a file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
  compiler::CompileOptions options;
  compiler::CompileSource source;
  source.SourceName = path;
  source.SourceIsLoaded = true;
  source.QuietCompile = true;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    compiler::RowPrinter rows(null_out, false);
    const auto t0 = clock.NowUs();
    compiler::Compile(c, options, source, rows);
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

// Wall times of a program run with its standard output on `out_path`.
Timing RunMs(std::vector<std::string> argv, const std::string& out_path, int runs) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  platform::RealClock clock;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = 0;
    const auto t0 = clock.NowUs();
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
      std::fprintf(stderr, "cannot start %s\n", args[0]);
      std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    times.push_back(static_cast<double>(clock.NowUs() - t0));
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "%s failed\n", args[0]);
      std::exit(1);
    }
  }
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2]};
}

void CompareWithCat(const char* rovac) {
  const std::string table = WriteTemp("rova-bench.TAB", std::string(kTable));
  const std::string code = (std::filesystem::temp_directory_path() / "rova-bench.BIN").string();
  const std::string listing = (std::filesystem::temp_directory_path() / "rova-bench.LST").string();
  // Medians, and in brackets the fastest run, which a busy machine disturbs least.
  std::printf("\n%-6s %-10s %16s %16s %12s\n", "source", "output", "rovac ms", "cat ms",
              "ratio");
  for (std::size_t mb : {1, 4}) {
    const std::string path = WriteTemp("rova-bench-big.ROV", MostlyComments(mb << 20));
    for (const std::string& out : {std::string("/dev/null"), listing}) {
      const Timing r = RunMs({rovac, "--table", table, "-o", code, path}, out, 41);
      const Timing k = RunMs({"cat", path}, out, 41);
      std::printf("%zu MB   %-10s %7.2f (%6.2f) %7.2f (%6.2f) %5.1f (%4.1f)\n", mb,
                  out == listing ? "file" : "/dev/null", r.median_us / 1000, r.min_us / 1000,
                  k.median_us / 1000, k.min_us / 1000, r.median_us / k.median_us,
                  r.min_us / k.min_us);
    }
    std::filesystem::remove(path);
  }
  std::filesystem::remove(table);
  std::filesystem::remove(code);
  std::filesystem::remove(listing);
}

}  // namespace

// With the rovac program's path as the argument, it is compared with cat too.
int main(int argc, char** argv) {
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
  if (argc > 1) CompareWithCat(argv[1]);
  return 0;
}
