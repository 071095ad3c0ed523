#include "tests/support/screen_rows.h"

namespace test_support {

std::string RowText(const decltype(platform::Screen::cells)& cells, int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c)
    out += static_cast<char>(cells[(row - 1) * platform::kScreenCols + (c - 1)].ch);
  return out;
}

std::string RowText(const platform::Screen& screen, int row, int from, int to) {
  return RowText(screen.cells, row, from, to);
}

}  // namespace test_support
