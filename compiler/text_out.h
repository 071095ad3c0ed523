// Where the compiler writes its texts: the current window of the screen
// program, or the row buffer of the batch compiler.
#pragma once

#include <string_view>

namespace compiler {

class TextOut {
 public:
  virtual ~TextOut() = default;
  virtual void Write(std::string_view cp437) = 0;  // at the cursor
  virtual void LineEnd() = 0;
};

}  // namespace compiler
