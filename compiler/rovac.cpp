// rovac: the macro compiler for scripts and Makefiles.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "compiler/batch.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = compiler::RunBatch(args, {std::cout, std::cerr, ::isatty(1) == 1});
  std::cout.flush();
  return status;
}
