#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "loader/rovaload.h"

int main(int argc, char** argv) {
  std::vector<std::string> params(argv + 1, argv + argc);
  platform::RealClock clock;
  rovaload::Environment env{{}, {}, clock, std::cout, std::cerr};
  if (const char* log = std::getenv("ROVA_LOG"); log != nullptr) env.log_path = log;
  return rovaload::Run(params, env);
}
