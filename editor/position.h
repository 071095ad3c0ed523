// Where the editor's cursor stands: kept by its caller between editing runs.
#pragma once

#include <cstdint>

namespace editor {

struct EditorPosition {
  std::uint16_t column = 1;  // 1..256
  std::uint16_t row = 1;     // text row of the window, 1..last cursor row
  std::uint32_t line = 1;    // from 1
};

}  // namespace editor
