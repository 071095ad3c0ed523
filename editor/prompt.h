// The first row of the editor's window as the search and block commands use it
// for their questions and messages, and the key reading they share.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/ui.h"

namespace editor {

struct EditorState;

// Writes text at column 1 of the window's first row and clears the rest of it;
// the cursor stands after the text.
void WriteFirstRow(EditorState& st, std::string_view text);

// A key from the reader; of an extended key the reader does not translate (0)
// the scan code is taken too, so that it is typed nowhere.
std::uint8_t ReadWholeKey(EditorState& st);
// The same for a prompt that takes a paste too.
ui::KeyInput ReadPromptKey(EditorState& st);

// True once the program is to end: every key then reads as Esc, and a prompt
// or question that Esc does not close ends on this, as cancelled.
bool Ending(EditorState& st);

}  // namespace editor
