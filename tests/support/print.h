// gtest shows a test parameter in the test list and in failure messages
// through a PrintTo found beside the parameter's type; without one it dumps
// the bytes. The parameter structs of the tests give theirs with these.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace test_support {

// A case by its name.
template <typename Case>
void PrintName(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Words joined by blanks; "(none)" when there are none.
void PrintWords(const std::vector<std::string>& words, std::ostream* os);

}  // namespace test_support
