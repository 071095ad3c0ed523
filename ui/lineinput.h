// A one-line input field at the cursor of the current window: the text, then
// underscores to the field's width. Ends on Enter or Esc; the edited text is
// written back in both cases and LastKey tells which key ended it.
#pragma once

#include "platform/short_string.h"
#include "ui/ui.h"

namespace ui {

// A field that would pass window column 80 is shortened to end before it; a
// text longer than the field is cut to it before any key is read.
void EditLine(Ui& ui, platform::String80& text, int width);
// The same for a longer variable (a file name); the text is cut to the field.
void EditLine(Ui& ui, platform::String255& text, int width);

}  // namespace ui
