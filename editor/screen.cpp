#include <string>

#include "editor/editor_internal.h"
#include "platform/cp437.h"
#include "platform/keys.h"

namespace editor {

using namespace platform::literals;
namespace key = platform::key;

namespace {

constexpr std::uint8_t kTextAttr = 0x0B;
constexpr std::uint8_t kControlAttr = 0x04;

// One text cell at window column wc of window row wr, straight into screen
// memory; cells outside the window's interior are not written.
void PutCell(EditorState& st, int wc, int wr, std::uint8_t ch) {
  const platform::Rect& v = st.ui.console.viewport();
  const int col = v.left + wc - 1;
  const int r = v.top + wr - 1;
  if (wc < 1 || wr < 1 || col > v.right || r > v.bottom) return;
  st.ui.screen.at(col, r) =
      ch < 32 ? platform::Cell{static_cast<std::uint8_t>(ch + 64), kControlAttr}
              : platform::Cell{ch, kTextAttr};
}

std::string_view ModeWord(const EditorState& st) {
  return st.session.OverwriteMode ? "Überschreiben"_cp : "Einfügen"_cp;
}

// The status line keeps five places for the line number; a longer number
// moves what follows it right by its extra digits.
constexpr int kLineNumberPlaces = 5;
int ExtraDigits(std::uint32_t line) {
  const int digits = static_cast<int>(std::to_string(line).size());
  return digits > kLineNumberPlaces ? digits - kLineNumberPlaces : 0;
}

}  // namespace

bool IsWordCharacter(std::uint8_t c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  switch (c) {
    case 129: case 132: case 142: case 148: case 153: case 154: case 225:
      return true;
    default:
      return false;
  }
}

bool KeyWaiting(EditorState& st) { return ui::KeyWaiting(st.ui); }

void Bell(EditorState& st) { st.ui.console.Write('\a'); }

void ShowLine(EditorState& st, std::string_view s, int a, int r) {
  const int last = st.columnOffset + st.width;
  if (a > last)
    a = last;
  else if (a <= st.columnOffset)
    a = st.columnOffset + 1;
  for (int c = a; c <= last; ++c) {
    const std::uint8_t ch =
        c <= static_cast<int>(s.size()) ? static_cast<std::uint8_t>(s[c - 1]) : ' ';
    PutCell(st, c - st.columnOffset, st.textTop + r, ch);
  }
}

void ShowChar(EditorState& st, int c, int r, std::uint8_t ch) {
  if (c <= st.columnOffset || c > st.columnOffset + st.width) return;
  PutCell(st, c - st.columnOffset, st.textTop + r, ch);
}

namespace {

// True, and the key taken, when the next waiting key is the repeated one. Any
// other key stays waiting ahead of those behind it, so that what is typed or
// pasted during a drawing is carried out afterwards, in order.
bool TakeRepeatKey(EditorState& st) { return ui::TakeCodeIfNext(st.ui, st.session.RepeatKey); }

}  // namespace

void ShowRows(EditorState& st, LineNode* node, int firstRow) {
  for (int r = firstRow; r <= st.lastCursorRow + 1; ++r) {
    if (st.session.RepeatKey != 0 && TakeRepeatKey(st)) {
      st.key = st.session.RepeatKey;
      return;
    }
    if (node != nullptr) {
      ShowLine(st, node->text.view(), st.columnOffset + 1, r);
      node = node->next;
    } else {
      ShowLine(st, {}, st.columnOffset + 1, r);
    }
  }
  st.key = 0;
}

LineNode* TopNode(EditorState& st) {
  LineNode* n = st.current;
  for (int i = 1; i < st.row && n != nullptr && n->prev != nullptr; ++i) n = n->prev;
  return n;
}

void TrimLine(EditorState& st) {
  std::size_t n = st.workLine.size();
  while (n > 0 && st.workLine[n - 1] == ' ') --n;
  st.workLine.truncate(n);
}

void StoreWorkLine(EditorState& st) {
  std::string_view line = st.workLine.view();
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  if (st.current != nullptr && st.current->text.view() != line) ReplaceLine(st.text, *st.current, line);
}

void StoreLine(EditorState& st) {
  TrimLine(st);
  StoreWorkLine(st);
  st.stored_line = st.workLine;
}

void LoadWorkLine(EditorState& st) {
  st.workLine = st.current != nullptr ? st.current->text.view() : std::string_view();
  st.stored_line = st.workLine;
}

void ShowStatusFrame(EditorState& st) {
  platform::Console& con = st.ui.console;
  con.GotoXY(1, 1);
  con.HighVideo();
  st.status_shift = ExtraDigits(st.lineNumber);
  con.Write("   Zeile ");
  con.Write(std::string(static_cast<std::size_t>(kLineNumberPlaces + st.status_shift), ' '));
  con.Write("Spalte     ");
  con.Write(ModeWord(st));
  con.ClrEol();
  con.LowVideo();
}

void ShowPosition(EditorState& st) {
  platform::Console& con = st.ui.console;
  if (ExtraDigits(st.lineNumber) != st.status_shift) ShowStatusFrame(st);
  std::string line = std::to_string(st.lineNumber);
  line.resize(std::max<std::size_t>(line.size(), kLineNumberPlaces), ' ');
  std::string col = std::to_string(st.column);
  col.resize(std::max<std::size_t>(col.size(), 3), ' ');
  con.GotoXY(10, 1);
  con.Write(line);
  con.GotoXY(22 + st.status_shift, 1);
  con.Write(col);
}

void ToggleInsertMode(EditorState& st) {
  st.session.OverwriteMode = !st.session.OverwriteMode;
  if (!st.showStatus) return;
  platform::Console& con = st.ui.console;
  con.HighVideo();
  con.GotoXY(26 + st.status_shift, 1);
  con.Write(ModeWord(st));
  con.ClrEol();
  con.LowVideo();
}

void InitView(EditorState& st) {
  st.columnOffset = 0;
  st.ui.console.LowVideo();
  st.textTop = st.showStatus ? 1 : 0;
  st.lastCursorRow = static_cast<std::int16_t>(st.showStatus ? st.height - 2 : st.height - 1);
  if (st.lastCursorRow < 1) st.lastCursorRow = 1;
  if (st.column < 1) st.column = 1;
  if (st.column > 256) st.column = 256;
  if (st.row < 1) st.row = 1;
  if (st.lineNumber < 1) st.lineNumber = 1;
  if (st.text.first == nullptr) {
    st.current = InsertLineAfter(st.text, nullptr, {});
    st.column = 1;
    st.row = 1;
    st.lineNumber = 1;
    st.ui.console.LowVideo();
    st.ui.console.ClrScr();
  } else {
    if (st.column >= st.width) st.columnOffset = static_cast<std::int16_t>(st.column - st.width + 1);
    st.current = st.text.first;
    std::uint32_t count = 1;
    while (st.current->next != nullptr && count < st.lineNumber) {
      st.current = st.current->next;
      ++count;
    }
    if (count < st.lineNumber) st.lineNumber = count;
    if (st.row > st.lineNumber) st.row = static_cast<std::uint16_t>(st.lineNumber);
    if (st.row > st.lastCursorRow) st.row = static_cast<std::uint16_t>(st.lastCursorRow);
    ShowRows(st, TopNode(st), 1);
  }
  LoadWorkLine(st);
  if (st.showStatus) ShowStatusFrame(st);
}

void ScrollHorizontally(EditorState& st) {
  if (st.column > st.columnOffset + st.width) {
    StoreLine(st);
    st.columnOffset = static_cast<std::int16_t>(st.column - st.width);
    ShowRows(st, TopNode(st), 1);
  } else if (st.column <= st.columnOffset) {
    StoreLine(st);
    st.columnOffset = static_cast<std::int16_t>(st.column - 1);
    ShowRows(st, TopNode(st), 1);
  }
}

namespace {

// Ends a key's repetition; rows that ShowRows left undrawn for a repeated key
// waiting at the text's end are drawn from `top`.
void EndRepeat(EditorState& st, LineNode* top) {
  st.session.RepeatKey = 0;
  LoadWorkLine(st);
  if (st.key != 0) ShowRows(st, top, 1);
}

}  // namespace

void LineDown(EditorState& st) {
  if (st.current->next == nullptr) return;
  st.session.RepeatKey = key::kCtrlX;
  StoreLine(st);
  LineNode* top = TopNode(st);
  do {
    if (st.row == st.lastCursorRow) {
      ShowRows(st, st.current->next, st.row);
      top = top->next;
      // A key taken by the first drawing is this line's; the second drawing
      // would take the next line's key without moving for it.
      if (st.key == 0) ShowRows(st, top, 1);
    } else {
      ++st.row;
      st.key = 0;
    }
    st.current = st.current->next;
    ++st.lineNumber;
  } while (st.key != 0 && st.current->next != nullptr);
  EndRepeat(st, top);
}

void LineUp(EditorState& st) {
  if (st.current->prev == nullptr) return;
  st.session.RepeatKey = key::kCtrlE;
  StoreLine(st);
  LineNode* top = TopNode(st);
  do {
    if (st.row == 1) {
      top = top->prev;
      ShowRows(st, top, 1);
    } else {
      --st.row;
      st.key = 0;
    }
    st.current = st.current->prev;
    --st.lineNumber;
  } while (st.key != 0 && st.current->prev != nullptr);
  EndRepeat(st, top);
}

void ScrollUp(EditorState& st) {
  StoreLine(st);
  LineNode* top = TopNode(st);
  if (st.current->next == nullptr) return;
  st.session.RepeatKey = key::kCtrlZ;
  do {
    if (st.row > 1) {
      --st.row;
    } else {
      ++st.lineNumber;
      st.current = st.current->next;
    }
    top = top->next;
    ShowRows(st, top, 1);
  } while (st.key != 0 && st.current->next != nullptr);
  EndRepeat(st, top);
}

void ScrollDown(EditorState& st) {
  StoreLine(st);
  LineNode* top = TopNode(st);
  if (top->prev == nullptr) return;
  st.session.RepeatKey = key::kCtrlW;
  do {
    if (st.row < st.lastCursorRow) {
      ++st.row;
    } else {
      --st.lineNumber;
      st.current = st.current->prev;
    }
    top = top->prev;
    ShowRows(st, top, 1);
  } while (st.key != 0 && top->prev != nullptr);
  EndRepeat(st, top);
}

void PageUp(EditorState& st) {
  if (st.lineNumber == 1) return;
  st.session.RepeatKey = key::kCtrlR;
  StoreLine(st);
  do {
    const int n = st.lineNumber > static_cast<std::uint32_t>(st.lastCursorRow)
                      ? st.lastCursorRow
                      : static_cast<int>(st.lineNumber);
    st.lineNumber -= static_cast<std::uint32_t>(n - 1);
    for (int i = 1; i < n && st.current->prev != nullptr; ++i) st.current = st.current->prev;
    if (st.lineNumber < st.row) st.row = static_cast<std::uint16_t>(st.lineNumber);
    ShowRows(st, TopNode(st), 1);
  } while (st.key == key::kCtrlR);
  st.session.RepeatKey = 0;
  LoadWorkLine(st);
}

void PageDown(EditorState& st) {
  if (st.current->next == nullptr) return;
  st.session.RepeatKey = key::kCtrlC;
  StoreLine(st);
  do {
    for (int i = 1; i < st.lastCursorRow && st.current->next != nullptr; ++i) {
      st.current = st.current->next;
      ++st.lineNumber;
    }
    if (st.current->next == nullptr) st.row = 1;
    ShowRows(st, TopNode(st), 1);
  } while (st.key == key::kCtrlC);
  st.session.RepeatKey = 0;
  LoadWorkLine(st);
}

}  // namespace editor
