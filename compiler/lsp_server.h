// `rovac --lsp`: the compiler as a language server (JSON-RPC with
// Content-Length framing on standard input and output). Every open document
// is compiled as rovac compiles a file, from a fresh compiler each time; the
// editor gets the first error, the listing beside the lines, the commands of
// the macro table and the procedures of the source.
#pragma once

#include <ostream>

#include "compiler/batch.h"

namespace compiler::lsp {

// Reads messages from in_fd until `exit` or the end of the input and writes
// nothing but protocol messages to out_fd; `log` gets what a user may want
// to read. Returns the exit status: 0 after shutdown, 1 without.
int RunServer(const ServerSettings& settings, int in_fd, int out_fd, std::ostream& log);

}  // namespace compiler::lsp
