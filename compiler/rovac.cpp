// rovac: the macro compiler for scripts and Makefiles, and with --lsp the
// language server for the user's own editor.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "compiler/batch.h"
#include "compiler/lsp_server.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  compiler::BatchIo io{std::cout, std::cerr, ::isatty(1) == 1};
  io.language_server = [](const compiler::ServerSettings& settings) {
    return compiler::lsp::RunServer(settings, 0, 1, std::cerr);
  };
  const int status = compiler::RunBatch(args, io);
  std::cout.flush();
  return status;
}
