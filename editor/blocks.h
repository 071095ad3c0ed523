// The block commands of the editor (Ctrl+K Y, C, V, W, R). A block is not kept
// between commands: each one asks for its start, its end and, for copy and
// move, the new position, and ends just before the character at its end.
#pragma once

#include <cstdint>

namespace editor {

struct EditorState;

// A marked position, by its line's number: whatever happens to the lines, a
// mark never refers to a line that is gone.
struct BlockPosition {
  std::uint16_t column = 0;
  std::uint16_t row = 0;
  std::uint32_t lineNumber = 0;
};

// End after start: on a later line, or further right on the same line.
bool BlockValid(const BlockPosition& start, const BlockPosition& end);

void DeleteBlock(EditorState& st);
void CopyBlock(EditorState& st);
void MoveBlock(EditorState& st);
void WriteBlock(EditorState& st);
void ReadBlock(EditorState& st);

}  // namespace editor
