#include "tests/support/print.h"

namespace test_support {

void PrintWords(const std::vector<std::string>& words, std::ostream* os) {
  if (words.empty()) {
    *os << "(none)";
    return;
  }
  for (std::size_t i = 0; i < words.size(); ++i) *os << (i == 0 ? "" : " ") << words[i];
}

}  // namespace test_support
