// The file selection dialog: the subdirectories and matching files of a
// directory in a fixed box (screen columns 8-73, rows 9-18), four to a row.
// Enter on a directory enters it, on a file picks it; Esc leaves.
#pragma once

#include <string_view>

#include "platform/short_string.h"
#include "ui/ui.h"

namespace ui {

// `pattern` is a mask ("*.ROV"), optionally after a directory ("src/*.ROV").
// Returns the chosen file as the absolute directory, "/" and the name, or the
// empty text after Esc or when there is nothing to show. The screen under the
// box, the console's viewport, cursor and attribute, and the current directory
// are as before the call.
platform::String255 SelectFile(Ui& ui, std::string_view pattern);

}  // namespace ui
