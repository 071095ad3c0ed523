#include "editor/blocks.h"
#include "editor/editor.h"
#include "editor/search.h"
#include "platform/keys.h"
#include "ui/help.h"

namespace editor {

namespace {

bool IsForbiddenLiteral(std::uint8_t c) { return c == 10 || c == 13 || c == 26; }

std::uint8_t Ch(const EditorState& st, int column) {
  return static_cast<std::uint8_t>(st.workLine[static_cast<std::size_t>(column - 1)]);
}

int Length(const EditorState& st) { return static_cast<int>(st.workLine.size()); }

// The letter a second key stands for: the control code, the upper-case and
// the lower-case letter all count; anything else gives 0.
char CommandLetter(std::uint8_t k) {
  if (k >= 1 && k <= 26) return static_cast<char>('A' + k - 1);
  if (k >= 'a' && k <= 'z') return static_cast<char>(k - 32);
  if (k >= 'A' && k <= 'Z') return static_cast<char>(k);
  return 0;
}

void WriteAtPrompt(EditorState& st, std::string_view s) {
  st.ui.console.GotoXY(1, 1);
  st.ui.console.Write(s);
}

void PlaceCursor(EditorState& st) {
  st.ui.console.GotoXY(st.column - st.columnOffset, st.textTop + st.row);
}

void LiteralCharacter(EditorState& st) {
  if (st.showStatus) WriteAtPrompt(st, "^P");
  const std::uint8_t k = ui::ReadKeyCode(st.ui);
  // The scan code of an extended key would otherwise be typed as a character.
  if (k == 0 && !st.ui.reader.PendingKeys.empty()) st.ui.reader.PendingKeys.erase(0);
  const std::uint8_t code = k & 31;
  if (st.showStatus) {
    WriteAtPrompt(st, "  ");
    PlaceCursor(st);
  }
  if (!IsForbiddenLiteral(code)) {
    st.key = code;
    InsertChar(st);
  }
  st.key = 0;
}

void ExtendedKey(EditorState& st) {
  auto& pending = st.ui.reader.PendingKeys;
  if (pending.empty()) return;
  const auto scan = static_cast<std::uint8_t>(pending[0]);
  pending.erase(0);
  if (scan == platform::scan::kF1) {
    ui::ShowHelp(st.ui, "#Anfang");
  } else if (scan == platform::scan::kF10) {
    st.key = 27;
  }
}

}  // namespace

void StartOfText(EditorState& st) {
  StoreLine(st);
  st.current = st.text.first;
  st.column = 1;
  st.row = 1;
  st.lineNumber = 1;
  st.columnOffset = 0;
  LoadWorkLine(st);
  ShowRows(st, st.text.first, 1);
}

void EndOfText(EditorState& st) {
  StoreLine(st);
  while (st.current->next != nullptr) {
    st.current = st.current->next;
    ++st.lineNumber;
    if (st.row < st.lastCursorRow) ++st.row;
  }
  LoadWorkLine(st);
  TrimLine(st);
  st.column = static_cast<std::uint16_t>(Length(st) + 1);
  if (st.column > st.columnOffset + st.width)
    st.columnOffset = static_cast<std::int16_t>(st.column - st.width);
  ShowRows(st, TopNode(st), 1);
}

void PadLine(EditorState& st) {
  while (Length(st) < st.column - 1 && st.workLine.push_back(' ')) {
  }
}

void InsertChar(EditorState& st) {
  if (Length(st) == 255 && st.workLine.back() == ' ') st.workLine.truncate(254);
  if (Length(st) == 255 || st.column > 255) {
    Bell(st);
    return;
  }
  PadLine(st);
  const char c = static_cast<char>(st.key);
  if (!st.session.OverwriteMode) {
    st.workLine.insert(st.column - 1, std::string_view(&c, 1));
    ShowLine(st, st.workLine.view(), st.column, st.row);
  } else {
    if (Length(st) < st.column)
      st.workLine.push_back(c);
    else
      st.workLine[st.column - 1] = c;
    ShowChar(st, st.column, st.row, static_cast<std::uint8_t>(c));
  }
  ++st.column;
}

void DeleteChar(EditorState& st) {
  if (st.column <= Length(st)) st.workLine.erase(st.column - 1);
  ShowLine(st, st.workLine.view(), st.column, st.row);
}

void JoinNextLine(EditorState& st) {
  LineNode* next = st.current->next;
  if (next == nullptr) return;
  if (Length(st) + next->text.size() > 255) {
    Bell(st);
    return;
  }
  st.workLine.append(next->text.view());
  ShowLine(st, st.workLine.view(), st.column, st.row);
  UnlinkNode(*st.text.heap, next);
  ShowRows(st, st.current->next, st.row + 1);
}

void DeleteWord(EditorState& st) {
  if (st.column > Length(st)) {
    PadLine(st);
    JoinNextLine(st);
    return;
  }
  int i = st.column;
  if (IsWordCharacter(Ch(st, i))) {
    while (i <= Length(st) && IsWordCharacter(Ch(st, i))) ++i;
  } else {
    ++i;
  }
  while (i <= Length(st) && Ch(st, i) == ' ') ++i;
  st.workLine.erase(st.column - 1, static_cast<std::size_t>(i - st.column));
  ShowLine(st, st.workLine.view(), st.column, st.row);
}

void DeleteLine(EditorState& st) {
  if (st.current->next == nullptr) {
    st.workLine.clear();
    StoreLine(st);
    ShowLine(st, st.workLine.view(), st.columnOffset + 1, st.row);
  } else {
    st.session.RepeatKey = 25;
    while (st.key == 25 && st.current->next != nullptr) {
      LineNode* old = st.current;
      LineNode* fresh = st.current->next;
      const bool was_first = old == st.text.first;
      UnlinkNode(*st.text.heap, old);
      st.current = fresh;
      if (was_first) st.text.first = fresh;
      ShowRows(st, st.current, st.row);
    }
    st.session.RepeatKey = 0;
    if (st.key == 25) ShowRows(st, TopNode(st), 1);
  }
  LoadWorkLine(st);
  st.column = 1;
}

void SplitLine(EditorState& st) {
  do {
    platform::String255 tail;
    if (st.column <= Length(st)) tail = st.workLine.view().substr(st.column - 1);
    st.workLine.truncate(st.column - 1);
    LineNode* at = st.current;
    InsertNodeAfter(*st.text.heap, at, platform::NewHeapString(*st.text.heap, tail.view()));
    StoreLine(st);
    ShowRows(st, st.current, st.row);
  } while (st.key != 0);
  st.session.RepeatKey = 0;
}

void NewLine(EditorState& st) {
  if (!st.session.OverwriteMode) SplitLine(st);
  st.column = 1;
  LineDown(st);
}

void WordRight(EditorState& st) {
  if (st.column > Length(st)) {
    if (st.current->next == nullptr) return;
    LineDown(st);
    st.column = 1;
    if (Length(st) == 0 || IsWordCharacter(Ch(st, 1))) return;
  }
  while (st.column <= Length(st) && IsWordCharacter(Ch(st, st.column))) ++st.column;
  while (st.column <= Length(st) && !IsWordCharacter(Ch(st, st.column))) ++st.column;
}

void WordLeft(EditorState& st) {
  int c = st.column;
  if (c > Length(st) + 1) c = Length(st) + 1;
  do {
    --c;
  } while (c != 0 && !IsWordCharacter(Ch(st, c)));
  if (c == 0) {
    if (st.current->prev != nullptr) {
      LineUp(st);
      c = Length(st);
    }
  } else {
    while (c > 0 && IsWordCharacter(Ch(st, c))) --c;
  }
  st.column = static_cast<std::uint16_t>(c + 1);
}

void QuickCommand(EditorState& st, bool repeat) {
  if (repeat) {
    RepeatLastSearch(st);
    return;
  }
  if (st.showStatus) WriteAtPrompt(st, "^Q");
  st.key = ui::ReadKeyCode(st.ui);
  switch (CommandLetter(st.key)) {
    case 'R':
      StartOfText(st);
      break;
    case 'C':
      EndOfText(st);
      break;
    case 'E':
      StoreLine(st);
      st.current = TopNode(st);
      st.lineNumber = static_cast<std::uint16_t>(st.lineNumber - st.row + 1);
      st.row = 1;
      LoadWorkLine(st);
      break;
    case 'X':
      StoreLine(st);
      while (st.current->next != nullptr && st.row < st.lastCursorRow) {
        st.current = st.current->next;
        ++st.row;
        ++st.lineNumber;
      }
      LoadWorkLine(st);
      break;
    case 'S':
      st.column = 1;
      break;
    case 'D':
      TrimLine(st);
      st.column = static_cast<std::uint16_t>(Length(st) + 1);
      break;
    case 'L':
      if (!st.session.EditingAllowed) break;
      LoadWorkLine(st);
      TrimLine(st);
      ShowLine(st, st.workLine.view(), st.columnOffset + 1, st.row);
      if (st.column > Length(st) + 1) st.column = static_cast<std::uint16_t>(Length(st) + 1);
      break;
    case 'Y':
      if (!st.session.EditingAllowed) break;
      if (st.column <= Length(st)) st.workLine.truncate(st.column - 1);
      ShowLine(st, st.workLine.view(), st.column, st.row);
      break;
    case 'F':
      QuickFind(st);
      break;
    case 'A':
      QuickReplace(st);
      break;
    default:
      break;
  }
  if (st.showStatus) WriteAtPrompt(st, "  ");
}

void BlockCommand(EditorState& st) {
  if (st.showStatus) WriteAtPrompt(st, "^K");
  st.key = ui::ReadKeyCode(st.ui);
  if (st.key != 27) {
    switch (CommandLetter(st.key)) {
      case 'D':
      case 'X':
      case 'S':
      case 'Q':
      case 'M':
        st.key = 27;
        break;
      case 'Y':
        DeleteBlock(st);
        break;
      case 'C':
        CopyBlock(st);
        break;
      case 'V':
        MoveBlock(st);
        break;
      case 'W':
        WriteBlock(st);
        break;
      case 'R':
        ReadBlock(st);
        break;
      default:
        break;
    }
  }
  if (st.showStatus) WriteAtPrompt(st, "  ");
}

void HandleKey(EditorState& st) {
  const std::uint8_t k = st.key;
  switch (k) {
    case 0:
      ExtendedKey(st);
      break;
    case 1:
      WordLeft(st);
      break;
    case 3:
      PageDown(st);
      break;
    case 4:
      if (st.column < 255) ++st.column;
      break;
    case 5:
      LineUp(st);
      break;
    case 6:
      WordRight(st);
      break;
    case 7:
      if (st.column <= Length(st)) {
        DeleteChar(st);
      } else {
        PadLine(st);
        JoinNextLine(st);
      }
      break;
    case 8:
      if (st.column > 1) {
        --st.column;
        if (st.column <= Length(st)) DeleteChar(st);
      } else if (st.lineNumber > 1) {
        LineUp(st);
        st.column = static_cast<std::uint16_t>(Length(st) + 1);
        JoinNextLine(st);
      }
      break;
    case 9:
      if (st.column < 246) st.column = static_cast<std::uint16_t>((st.column / 8 + 1) * 8);
      break;
    case 11:
      BlockCommand(st);
      break;
    case 12:
      QuickCommand(st, true);
      break;
    case 13:
      NewLine(st);
      break;
    case 14:
      st.session.RepeatKey = 14;
      SplitLine(st);
      break;
    case 16:
      LiteralCharacter(st);
      break;
    case 17:
      QuickCommand(st, false);
      break;
    case 18:
      PageUp(st);
      break;
    case 19:
      if (st.column > 1) --st.column;
      break;
    case 20:
      DeleteWord(st);
      break;
    case 22:
      ToggleInsertMode(st);
      break;
    case 23:
      ScrollDown(st);
      break;
    case 24:
      LineDown(st);
      break;
    case 25:
      DeleteLine(st);
      break;
    case 26:
      ScrollUp(st);
      break;
    case 27:
      break;
    default:
      if (k >= 32) InsertChar(st);
      break;
  }
}

void RunEditor(ui::Ui& ui, EditorSession& session, EditorText& text, std::uint16_t& column,
               std::uint16_t& row, std::uint16_t& lineNumber, std::int16_t width,
               std::int16_t height, bool showStatus) {
  EditorState st(ui, session, text, column, row, lineNumber, width, height, showStatus);
  InitView(st);
  do {
    if (st.showStatus) ShowPosition(st);
    if (platform::MaxFreeBlock(*text.heap) < kLowMemoryLimit) {
      ui.console.GotoXY(1, 1);
      Bell(st);
      ui.console.Write("SpeicherVoll!");
    }
    ScrollHorizontally(st);
    PlaceCursor(st);
    st.key = ui::ReadKeyCode(ui);
    HandleKey(st);
  } while (st.key != 27);
  StoreLine(st);
}

}  // namespace editor
