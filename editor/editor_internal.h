// The editor's state during one editing run and the commands over it: shared
// by the editor's own sources (screen, commands, and the command groups that
// join them), not by its callers.
#pragma once

#include <cstdint>
#include <string_view>

#include "editor/editor.h"
#include "platform/short_string.h"

namespace editor {

struct EditorState {
  EditorState(ui::Ui& u, EditorSession& s, EditorText& t, EditorPosition& pos,
              const EditorLayout& layout)
      : ui(u), session(s), text(t), column(pos.column), row(pos.row), lineNumber(pos.line),
        width(layout.width), height(layout.height), showStatus(layout.showStatus) {}

  ui::Ui& ui;
  EditorSession& session;
  EditorText& text;
  std::uint16_t& column;      // 1..256
  std::uint16_t& row;         // 1..lastCursorRow
  std::uint32_t& lineNumber;  // from 1
  std::int16_t width;
  std::int16_t height;
  bool showStatus;

  platform::String255 workLine;
  // The current line as it was last loaded or stored, for Ctrl+Q L.
  platform::String255 stored_line;
  LineNode* current = nullptr;
  std::uint8_t key = 0;
  std::int16_t columnOffset = 0;
  std::int16_t textTop = 0;
  std::int16_t lastCursorRow = 0;
  // Places the status line's fields after the line number moved right: the
  // digits of a line number beyond its five places when the frame was drawn.
  int status_shift = 0;
};

// Screen (drawing, work line, vertical movement).
void ShowLine(EditorState& st, std::string_view s, int a, int r);
// One cell of text row r at text column c, when that column is shown.
void ShowChar(EditorState& st, int c, int r, std::uint8_t ch);
void ShowRows(EditorState& st, LineNode* node, int firstRow);
LineNode* TopNode(EditorState& st);
void TrimLine(EditorState& st);
// The one way the work line goes into the text: without its trailing blanks,
// and only when that differs from the current line's text. The work line
// itself stays as it is.
void StoreWorkLine(EditorState& st);
// Trims the work line, stores it, and keeps it as the line Ctrl+Q L goes
// back to.
void StoreLine(EditorState& st);
void LoadWorkLine(EditorState& st);
void ShowStatusFrame(EditorState& st);
void ShowPosition(EditorState& st);
void ToggleInsertMode(EditorState& st);
void InitView(EditorState& st);
void ScrollHorizontally(EditorState& st);
void LineUp(EditorState& st);
void LineDown(EditorState& st);
void PageUp(EditorState& st);
void PageDown(EditorState& st);
void ScrollUp(EditorState& st);
void ScrollDown(EditorState& st);
bool KeyWaiting(EditorState& st);
void Bell(EditorState& st);

// Editing commands.
void PadLine(EditorState& st);
void InsertChar(EditorState& st);
void DeleteChar(EditorState& st);
void JoinNextLine(EditorState& st);
void DeleteWord(EditorState& st);
void DeleteLine(EditorState& st);
void SplitLine(EditorState& st);
void NewLine(EditorState& st);
void WordLeft(EditorState& st);
void WordRight(EditorState& st);
// Ctrl+Q R and Ctrl+Q C.
void StartOfText(EditorState& st);
void EndOfText(EditorState& st);
// Ctrl+Q and Ctrl+K: read the second key and carry out its command.
void QuickCommand(EditorState& st);
void BlockCommand(EditorState& st);
// Handles the key in st.key as the editor loop does.
void HandleKey(EditorState& st);

}  // namespace editor
