// Pasted text in the editor: one command puts a whole paste in at the cursor,
// as text, never as keys.
#pragma once

#include <string_view>

namespace editor {

struct EditorState;

// Inserts `text` (CP437, its line ends CR LF, LF or CR) at the cursor, in
// insert mode whatever the mode is: a line end splits the line, a Tab becomes
// the blanks up to where Ctrl+I would move, other control characters go in
// as Ctrl+P puts them in (those it refuses are left out), and a line that
// would pass 255 characters goes on in a new line, as loading a file splits
// it. The cursor ends after the pasted text. Where the text's memory would
// fall below the low-memory limit nothing is inserted and the first row says
// so until a key.
void InsertPastedText(EditorState& st, std::string_view text);

}  // namespace editor
