// The batch compiler `rovac`: one compile as the screen program runs it, with
// the listing on standard output and the code file written on success.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compiler.h"

namespace compiler {

// Exit statuses besides 0 and the error codes 1-11 of a failed compile.
constexpr int kExitUsage = 64;
constexpr int kExitNoInput = 66;
constexpr int kExitCantCreate = 73;

// The listing as rows of unlimited width: going to a column overwrites the row
// from there, as on the screen, and a line end ends the row. Ended rows are
// collected and go to the stream in large blocks.
class RowPrinter final : public CompileHost {
 public:
  // `terminal`: the stream is a terminal, so bytes go out as the glyphs the PC
  // shows; otherwise they go out as the CP437 bytes they are.
  RowPrinter(std::ostream& out, bool terminal);
  ~RowPrinter() override;  // the ended rows go out; a row begun is dropped
  RowPrinter(const RowPrinter&) = delete;
  RowPrinter& operator=(const RowPrinter&) = delete;

  void Write(std::string_view cp437) override;
  void LineEnd() override;
  void GotoColumn(int col) override;
  void Clear() override;  // ends a row that was begun; ended rows stay
  void ListLine(std::string_view echo, std::string_view address_and_code, bool quiet) override;
  void Finish();          // the same at the end, and every row goes out
  // Not to a terminal: asked before rows holding a byte above 127 go out; true
  // sends them in UTF-8 (each byte as its character, control bytes as they
  // are). Without it they go out as the CP437 bytes they are.
  void SetUtf8(std::function<bool()> utf8) { utf8_ = std::move(utf8); }

 private:
  // The ended rows not yet written, then the row begun; the storage only grows.
  char* Room(std::size_t n) {
    return buffer_.size() >= size_ + n ? buffer_.data() + size_ : Grow(n);
  }
  char* Grow(std::size_t n);
  void Flush();
  std::ostream& out_;
  bool terminal_;
  std::function<bool()> utf8_;
  std::vector<char> buffer_;
  std::size_t size_ = 0;
  std::size_t row_start_ = 0;  // where in buffer_ the row begun starts
  std::size_t col_ = 0;
};

// What `rovac --lsp` takes from the command line.
struct ServerSettings {
  std::string table = "ROVA.TAB";  // the host's name of the macro table
  int page = 0;                    // the start page
};

struct BatchIo {
  std::ostream& out;
  std::ostream& err;
  bool out_is_terminal = false;
  // The language server that --lsp runs, with its exit status; without one
  // --lsp is an unknown option.
  std::function<int(const ServerSettings&)> language_server = {};
};

// args: the command-line arguments after the program name, as the host gives
// them (UTF-8 file names). Returns the exit status.
int RunBatch(std::span<const std::string> args, BatchIo io);

}  // namespace compiler
