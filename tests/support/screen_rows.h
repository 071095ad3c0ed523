// Reading the 80x25 cell buffer back as text.
#pragma once

#include <string>

#include "platform/screen.h"

namespace test_support {

// The characters of one screen row, columns from..to (1-based, inclusive).
std::string RowText(const platform::Screen& screen, int row, int from = 1,
                    int to = platform::kScreenCols);
// The same of a copy of the screen's cells.
std::string RowText(const decltype(platform::Screen::cells)& cells, int row, int from = 1,
                    int to = platform::kScreenCols);

}  // namespace test_support
