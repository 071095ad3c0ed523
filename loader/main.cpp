#include <iostream>
#include <string>
#include <vector>

#include "loader/rovaload.h"

int main(int argc, char** argv) {
  std::vector<std::string> params(argv + 1, argv + argc);
  platform::RealClock clock;
  rovaload::Environment env{{}, {}, clock, std::cout, std::cerr};
  return rovaload::Run(params, env);
}
