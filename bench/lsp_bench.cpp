// rovac --lsp on a source of 60,000 lines (4 MB), as an editor drives it:
// the time from a change to its diagnostics and inlay hints (the answer to
// the hints request sent right behind the change), for single changes and
// for typing a word into a line, each keystroke sent when the last one was
// answered; then the semantic tokens of the whole. Beside it: rovac
// compiling the same file. Once for an error-free source and once for one
// whose error is on its last line.
//
//   lsp_bench [ROVAC]      (default: the rovac that was built)
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "compiler/lsp_message.h"
#include "platform/clock.h"

namespace {

using json = nlohmann::json;
constexpr int kLines = 60000;

constexpr std::string_view kTable =
    "LADE 23XX\r\nAUS 5AXX\r\nMERKE 4ARR\r\nSCHLEIFE HS\r\nWIEDERHOLE JS\r\n"
    "WENNNULL 7B0000JZ\r\nWEITER JE\r\nUNTERPROGRAMM PD\r\nZURUECK 60SO\r\nENDE 76\r\n";

// 60,000 lines of about 70 bytes: comments, with a command every 1000 lines.
std::string Source(bool error_at_end) {
  std::string s;
  s.reserve(4300000);
  char line[128];
  for (int n = 1; n <= kLines; ++n) {
    if (n == kLines && error_at_end) {
      s += "falsch 1\n";
    } else if (n % 1000 == 0) {
      std::snprintf(line, sizeof line, "  lade %d              ; Zeile %05d: ein Befehl, der Code setzt\n",
                    n / 1000, n);
      s += line;
    } else {
      std::snprintf(line, sizeof line,
                    "; Z%05d Kommentar: lade 1  aus 2  lade 20  zaehle 1  wennnull weiter\n", n);
      s += line;
    }
  }
  return s;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Child {
  pid_t pid = -1;
  int to = -1, from = -1;
};

Child Spawn(const std::vector<std::string>& argv, const std::string& cwd, bool pipes) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) std::exit(1);
  posix_spawn_file_actions_t a;
  posix_spawn_file_actions_init(&a);
  if (pipes) {
    posix_spawn_file_actions_adddup2(&a, in[0], 0);
    posix_spawn_file_actions_adddup2(&a, out[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&a, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&a, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addclose(&a, in[1]);
  posix_spawn_file_actions_addclose(&a, out[0]);
  posix_spawn_file_actions_addchdir_np(&a, cwd.c_str());
  std::vector<char*> args;
  for (const std::string& s : argv) args.push_back(const_cast<char*>(s.c_str()));
  args.push_back(nullptr);
  Child c;
  if (posix_spawn(&c.pid, args[0], &a, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", args[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&a);
  ::close(in[0]);
  ::close(out[1]);
  c.to = in[1];
  c.from = out[0];
  if (!pipes) {
    ::close(c.to);
    ::close(c.from);
  }
  return c;
}

class Client {
 public:
  Client(const std::string& rovac, const std::string& dir) : child_(Spawn({rovac, "--lsp"}, dir, true)), reader_(child_.from) {}
  ~Client() {
    ::close(child_.to);
    int status = 0;
    ::waitpid(child_.pid, &status, 0);
    ::close(child_.from);
  }
  void Send(const json& m) { compiler::lsp::WriteAll(child_.to, compiler::lsp::Frame(m.dump())); }
  int Request(const std::string& method, json params) {
    Send({{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", method}, {"params", std::move(params)}});
    return id_;
  }
  void Notify(const std::string& method, json params) {
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }
  // Reads until the diagnostics of `version` and the answer to `id` are there
  // (-1: not waited for); the number of diagnostics.
  std::size_t Await(int version, int id) {
    bool have_diagnostics = version < 0, have_answer = id < 0;
    std::size_t count = 0;
    while (!have_diagnostics || !have_answer) {
      std::string body;
      if (reader_.Read(body) != compiler::lsp::FrameStatus::kMessage) {
        std::fprintf(stderr, "the server ended\n");
        std::exit(1);
      }
      const json m = json::parse(body, nullptr, false);
      if (m.value("method", "") == "textDocument/publishDiagnostics" &&
          m["params"].value("version", -2) == version) {
        have_diagnostics = true;
        count = m["params"]["diagnostics"].size();
      } else if (m.contains("id") && m["id"] == id) {
        have_answer = true;
      }
    }
    return count;
  }

 private:
  Child child_;
  compiler::lsp::MessageReader reader_;
  int id_ = 0;
};

double RovacMs(const std::string& rovac, const std::string& dir, const std::string& file, int runs,
               bool expect_error) {
  platform::RealClock clock;
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = clock.NowUs();
    const Child c = Spawn({rovac, "--table", "ROVA.TAB", "-o", "/dev/null", file}, dir, false);
    int status = 0;
    ::waitpid(c.pid, &status, 0);
    t.push_back(static_cast<double>(clock.NowUs() - t0) / 1000);
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0) != expect_error) {
      std::fprintf(stderr, "rovac: unexpected status\n");
      std::exit(1);
    }
  }
  return Median(t);
}

void Run(const std::string& rovac, bool error_at_end) {
  const auto dir = std::filesystem::temp_directory_path() / ("rova-lsp-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "ROVA.TAB", std::ios::binary) << kTable;
  const std::string text = Source(error_at_end);
  std::ofstream(dir / "BENCH.ROV", std::ios::binary) << text;
  const std::string uri = "file://" + (dir / "BENCH.ROV").string();
  std::printf("\n%s: %d lines, %.2f MB\n", error_at_end ? "error on the last line" : "error-free",
              kLines, static_cast<double>(text.size()) / (1 << 20));
  std::printf("  rovac on the file:                        median %7.2f ms\n",
              RovacMs(rovac, dir.string(), "BENCH.ROV", 21, error_at_end));

  platform::RealClock clock;
  Client c(rovac, dir.string());
  c.Await(-1, c.Request("initialize", {{"capabilities", json::object()}}));
  c.Notify("initialized", json::object());
  auto t0 = clock.NowUs();
  c.Notify("textDocument/didOpen",
           {{"textDocument", {{"uri", uri}, {"languageId", "rova"}, {"version", 1}, {"text", text}}}});
  const std::size_t found = c.Await(1, -1);
  std::printf("  open (4 MB message) to diagnostics:              %7.2f ms (%zu diagnostics)\n",
              static_cast<double>(clock.NowUs() - t0) / 1000, found);
  const json whole = {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", kLines + 1}, {"character", 0}}}};
  int version = 1;
  const auto change = [&](int line, int from, int to, const std::string& new_text) {
    const json range = {{"start", {{"line", line}, {"character", from}}}, {"end", {{"line", line}, {"character", to}}}};
    c.Notify("textDocument/didChange",
             {{"textDocument", {{"uri", uri}, {"version", ++version}}},
              {"contentChanges", json::array({{{"range", range}, {"text", new_text}}})}});
    const int id = c.Request("textDocument/inlayHint", {{"textDocument", {{"uri", uri}}}, {"range", whole}});
    return c.Await(version, id);
  };
  // Single changes all over the document: a character into a comment and out.
  std::vector<double> single;
  for (int i = 0; i < 100; ++i) {
    const int line = 1 + (i * 599) % (kLines - 2);
    t0 = clock.NowUs();
    change(line, 2, 2, "x");
    single.push_back(static_cast<double>(clock.NowUs() - t0) / 1000);
    change(line, 2, 3, "");
  }
  std::printf("  a change to diagnostics and inlay hints:  median %7.2f ms, longest %7.2f ms\n",
              Median(single), *std::max_element(single.begin(), single.end()));
  // Typing into the middle of the document, a command line at a time.
  std::vector<double> typing;
  const int line = kLines / 2 - 1;
  change(line, 0, 200, "");
  const std::string word = "  lade 17 ; eine neue Zeile mitten im Text";
  for (int round = 0; round < 5; ++round) {
    for (std::size_t k = 0; k < word.size(); ++k) {
      t0 = clock.NowUs();
      change(line, static_cast<int>(k), static_cast<int>(k), word.substr(k, 1));
      typing.push_back(static_cast<double>(clock.NowUs() - t0) / 1000);
    }
    change(line, 0, 200, "");
  }
  std::printf("  typing (%zu keystrokes), each to its answer: median %7.2f ms, longest %7.2f ms\n",
              typing.size(), Median(typing), *std::max_element(typing.begin(), typing.end()));
  t0 = clock.NowUs();
  c.Await(-1, c.Request("textDocument/semanticTokens/full", {{"textDocument", {{"uri", uri}}}}));
  std::printf("  the semantic tokens of the whole document:        %7.2f ms\n",
              static_cast<double>(clock.NowUs() - t0) / 1000);
  c.Await(-1, c.Request("shutdown", nullptr));
  c.Notify("exit", json::object());
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string rovac = argc > 1 ? argv[1] : ROVAC_PATH;
  Run(rovac, false);
  Run(rovac, true);
  return 0;
}
