#include "tests/support/screen_rows.h"

namespace test_support {

std::string RowText(const platform::Screen& screen, int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out += static_cast<char>(screen.at(c, row).ch);
  return out;
}

}  // namespace test_support
