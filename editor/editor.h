// The full-screen text editor: RunEditor and the state it works on. The
// commands are free functions over an EditorState so that further command
// groups (search, blocks) can be added beside them.
#pragma once

#include <cstdint>
#include <string_view>

#include "editor/linestore.h"
#include "editor/search.h"
#include "platform/short_string.h"
#include "ui/ui.h"

namespace editor {

// Editor values that keep their contents from one editing run to the next.
struct EditorSession {
  bool OverwriteMode = false;
  std::uint8_t RepeatKey = 0;
  bool EditingAllowed = true;
  SearchValues search;
};

struct EditorState {
  EditorState(ui::Ui& u, EditorSession& s, EditorText& t, std::uint16_t& col, std::uint16_t& r,
              std::uint16_t& line, std::int16_t w, std::int16_t h, bool status)
      : ui(u), session(s), text(t), column(col), row(r), lineNumber(line), width(w), height(h),
        showStatus(status) {}

  ui::Ui& ui;
  EditorSession& session;
  EditorText& text;
  std::uint16_t& column;      // 1..256
  std::uint16_t& row;         // 1..lastCursorRow
  std::uint16_t& lineNumber;  // from 1
  std::int16_t width;
  std::int16_t height;
  bool showStatus;

  platform::String255 workLine;
  LineNode* current = nullptr;
  std::uint8_t key = 0;
  std::int16_t columnOffset = 0;
  std::int16_t textTop = 0;
  std::int16_t lastCursorRow = 0;
};

// Edits `text` in the current window until the user ends editing. column, row
// and lineNumber give the wished-for start and receive the final position.
void RunEditor(ui::Ui& ui, EditorSession& session, EditorText& text, std::uint16_t& column,
               std::uint16_t& row, std::uint16_t& lineNumber, std::int16_t width,
               std::int16_t height, bool showStatus);

bool IsWordCharacter(std::uint8_t c);

// Screen (drawing, work line, vertical movement).
void ShowLine(EditorState& st, std::string_view s, int a, int r);
// One cell of text row r at text column c, when that column is shown.
void ShowChar(EditorState& st, int c, int r, std::uint8_t ch);
void ShowRows(EditorState& st, LineNode* node, int firstRow);
LineNode* TopNode(EditorState& st);
void TrimLine(EditorState& st);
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
void QuickCommand(EditorState& st, bool repeat);
// Ctrl+Q R and Ctrl+Q C.
void StartOfText(EditorState& st);
void EndOfText(EditorState& st);
void BlockCommand(EditorState& st);
// Handles the key in st.key as the editor loop does.
void HandleKey(EditorState& st);

}  // namespace editor
