#include <algorithm>

#include "editor/blocks.h"
#include "editor/editor_internal.h"
#include "editor/paste.h"
#include "editor/search.h"
#include "platform/keys.h"
#include "ui/help.h"

namespace editor {

namespace key = platform::key;

namespace {

// These would break the text file's lines apart or end it early.
bool IsForbiddenLiteral(std::uint8_t c) {
  return c == key::kCtrlJ || c == key::kCtrlM || c == key::kCtrlZ;
}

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

// Reads the key after a prefix whole: the rest of a key that arrives as two
// codes (an extended key's scan code, the second half of Home or End) would
// otherwise be typed or carried out as a key of its own.
std::uint8_t ReadSecondKey(EditorState& st) { return ui::ReadWholeKey(st.ui); }

void LiteralCharacter(EditorState& st) {
  if (st.showStatus) WriteAtPrompt(st, "^P");
  const std::uint8_t code = ReadSecondKey(st) & 31;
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
  RemoveLine(st.text, next);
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
    st.session.RepeatKey = key::kCtrlY;
    while (st.key == key::kCtrlY && st.current->next != nullptr) {
      LineNode* old = st.current;
      st.current = st.current->next;
      RemoveLine(st.text, old);
      ShowRows(st, st.current, st.row);
    }
    st.session.RepeatKey = 0;
    if (st.key == key::kCtrlY) ShowRows(st, TopNode(st), 1);
  }
  LoadWorkLine(st);
  st.column = 1;
}

void SplitLine(EditorState& st) {
  do {
    platform::String255 tail;
    if (st.column <= Length(st)) tail = st.workLine.view().substr(st.column - 1);
    st.workLine.truncate(st.column - 1);
    InsertLineAfter(st.text, st.current, tail.view());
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

namespace {

// Ctrl+Q second keys.
void TopOfWindow(EditorState& st) {
  StoreLine(st);
  st.current = TopNode(st);
  st.lineNumber = st.lineNumber - st.row + 1;
  st.row = 1;
  LoadWorkLine(st);
}

void BottomOfWindow(EditorState& st) {
  StoreLine(st);
  while (st.current->next != nullptr && st.row < st.lastCursorRow) {
    st.current = st.current->next;
    ++st.row;
    ++st.lineNumber;
  }
  LoadWorkLine(st);
}

void StartOfLine(EditorState& st) { st.column = 1; }

void EndOfLine(EditorState& st) {
  TrimLine(st);
  st.column = static_cast<std::uint16_t>(Length(st) + 1);
}

void RestoreLine(EditorState& st) {
  if (!st.session.EditingAllowed) return;
  st.workLine = st.stored_line;
  TrimLine(st);
  ShowLine(st, st.workLine.view(), st.columnOffset + 1, st.row);
  if (st.column > Length(st) + 1) st.column = static_cast<std::uint16_t>(Length(st) + 1);
}

void DeleteToEndOfLine(EditorState& st) {
  if (!st.session.EditingAllowed) return;
  if (st.column <= Length(st)) st.workLine.truncate(st.column - 1);
  ShowLine(st, st.workLine.view(), st.column, st.row);
}

void EndEditing(EditorState& st) { st.key = key::kEsc; }

// Main keys.
void ShowEditorHelp(EditorState& st) { ui::ShowHelp(st.ui, "#Anfang"); }

void CursorRight(EditorState& st) {
  if (st.column < 255) ++st.column;
}

void CursorLeft(EditorState& st) {
  if (st.column > 1) --st.column;
}

void DeleteAtCursor(EditorState& st) {
  if (st.column <= Length(st)) {
    DeleteChar(st);
  } else {
    PadLine(st);
    JoinNextLine(st);
  }
}

void Backspace(EditorState& st) {
  if (st.column > 1) {
    --st.column;
    if (st.column <= Length(st)) DeleteChar(st);
  } else if (st.lineNumber > 1) {
    LineUp(st);
    st.column = static_cast<std::uint16_t>(Length(st) + 1);
    JoinNextLine(st);
  }
}

void Tab(EditorState& st) {
  if (st.column < 246) st.column = static_cast<std::uint16_t>((st.column / 8 + 1) * 8);
}

void SplitRepeatedly(EditorState& st) {
  st.session.RepeatKey = key::kCtrlN;
  SplitLine(st);
}

void ExtendedKey(EditorState& st);

struct KeyCommand {
  std::uint8_t code;
  std::string_view description;
  void (*action)(EditorState&);
};

template <std::size_t N>
constexpr bool CodesAreUnique(const KeyCommand (&table)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = i + 1; j < N; ++j)
      if (table[i].code == table[j].code) return false;
  return true;
}

template <std::size_t N>
const KeyCommand* Find(const KeyCommand (&table)[N], std::uint8_t code) {
  for (const KeyCommand& c : table)
    if (c.code == code) return &c;
  return nullptr;
}

// The editor's keys. A code without a row is ignored (Ctrl+B, Ctrl+J, Ctrl+O,
// 28-31); from 32 up every code is a character and typed.
constexpr KeyCommand kEditorKeys[] = {
    {key::kExtended, "extended key: looked up by scan code below", ExtendedKey},
    {key::kCtrlA, "Ctrl+A, Ctrl+Left: word left", WordLeft},
    {key::kCtrlC, "Ctrl+C, PgDn: page down", PageDown},
    {key::kCtrlD, "Ctrl+D, Right: column right", CursorRight},
    {key::kCtrlE, "Ctrl+E, Up: line up", LineUp},
    {key::kCtrlF, "Ctrl+F, Ctrl+Right: word right", WordRight},
    {key::kCtrlG, "Ctrl+G, Del: delete character, or join the next line", DeleteAtCursor},
    {key::kCtrlH, "Ctrl+H, Backspace: delete left, or join to the line above", Backspace},
    {key::kCtrlI, "Ctrl+I, Tab: cursor to the next tab stop", Tab},
    {key::kCtrlK, "Ctrl+K: block commands (second key)", BlockCommand},
    {key::kCtrlL, "Ctrl+L: repeat the last find or replace", RepeatLastSearch},
    {key::kCtrlM, "Ctrl+M, Enter: new line", NewLine},
    {key::kCtrlN, "Ctrl+N: split the line, cursor stays", SplitRepeatedly},
    {key::kCtrlP, "Ctrl+P: insert the next key as a control character", LiteralCharacter},
    {key::kCtrlQ, "Ctrl+Q: quick commands (second key)", QuickCommand},
    {key::kCtrlR, "Ctrl+R, PgUp: page up", PageUp},
    {key::kCtrlS, "Ctrl+S, Left: column left", CursorLeft},
    {key::kCtrlT, "Ctrl+T: delete word", DeleteWord},
    {key::kCtrlU, "Ctrl+U: undo the last change", UndoCommand},
    {key::kCtrlV, "Ctrl+V, Ins: insert or overwrite", ToggleInsertMode},
    {key::kCtrlW, "Ctrl+W: scroll down", ScrollDown},
    {key::kCtrlX, "Ctrl+X, Down: line down", LineDown},
    {key::kCtrlY, "Ctrl+Y: delete line", DeleteLine},
    {key::kCtrlZ, "Ctrl+Z: scroll up", ScrollUp},
    {key::kEsc, "Esc: end editing", EndEditing},
};

// Extended keys the key reader does not translate, by scan code; any other is
// dropped.
constexpr KeyCommand kExtendedKeys[] = {
    {platform::scan::kF1, "F1: help", ShowEditorHelp},
    {platform::scan::kF10, "F10: end editing", EndEditing},
};

// Second keys of Ctrl+Q, by letter (also as control code or lower case).
constexpr KeyCommand kQuickKeys[] = {
    {'R', "R, Ctrl+PgUp: start of text", StartOfText},
    {'C', "C, Ctrl+PgDn: end of text", EndOfText},
    {'E', "E, Ctrl+Home: top of window", TopOfWindow},
    {'X', "X, Ctrl+End: bottom of window", BottomOfWindow},
    {'S', "S, Home: start of line", StartOfLine},
    {'D', "D, End: end of line", EndOfLine},
    {'L', "L: restore line", RestoreLine},
    {'Y', "Y: delete to end of line", DeleteToEndOfLine},
    {'U', "U: redo the change last undone", RedoCommand},
    {'F', "F: find", QuickFind},
    {'A', "A: replace", QuickReplace},
    {key::kEsc, "Esc: end editing", EndEditing},
};

// Second keys of Ctrl+K, by letter (also as control code or lower case); any
// other does nothing.
constexpr KeyCommand kBlockKeys[] = {
    {'D', "D: end editing", EndEditing},
    {'X', "X: end editing", EndEditing},
    {'S', "S: end editing", EndEditing},
    {'Q', "Q: end editing", EndEditing},
    {'M', "M, Enter: end editing", EndEditing},
    {key::kEsc, "Esc: end editing", EndEditing},
    {'C', "C: copy block", CopyBlock},
    {'V', "V: move block", MoveBlock},
    {'Y', "Y: delete block", DeleteBlock},
    {'R', "R: read a file into the text", ReadBlock},
    {'W', "W: write block to a file", WriteBlock},
};

static_assert(CodesAreUnique(kEditorKeys) && CodesAreUnique(kExtendedKeys) &&
              CodesAreUnique(kQuickKeys) && CodesAreUnique(kBlockKeys));

void ExtendedKey(EditorState& st) {
  const std::uint8_t scan = ui::TakeScanCode(st.ui);
  if (scan == 0) return;
  if (const KeyCommand* c = Find(kExtendedKeys, scan)) c->action(st);
}

// Shows `mark` in the status line, reads the second key into st.key, carries
// out its row of `table` and clears the mark.
template <std::size_t N>
void SecondKeyCommand(EditorState& st, std::string_view mark, const KeyCommand (&table)[N]) {
  if (st.showStatus) WriteAtPrompt(st, mark);
  st.key = ReadSecondKey(st);
  const char letter = CommandLetter(st.key);
  if (const KeyCommand* c =
          Find(table, letter != 0 ? static_cast<std::uint8_t>(letter) : st.key))
    c->action(st);
  if (st.showStatus) WriteAtPrompt(st, "  ");
}

}  // namespace

void QuickCommand(EditorState& st) { SecondKeyCommand(st, "^Q", kQuickKeys); }

void BlockCommand(EditorState& st) { SecondKeyCommand(st, "^K", kBlockKeys); }

void HandleKey(EditorState& st) {
  if (const KeyCommand* c = Find(kEditorKeys, st.key))
    c->action(st);
  else if (st.key >= key::kSpace)
    InsertChar(st);
}

namespace {

// Runs the session's wake-up once it is due, waiting for it while no key
// comes; a key that comes first is handled first.
void GiveWakeUp(EditorState& st) {
  EditorWakeUp* wake_up = st.session.wake_up;
  if (wake_up == nullptr) return;
  platform::Clock& clock = st.ui.clock;
  const std::optional<std::uint64_t> due = wake_up->DueMs(clock.NowMs());
  if (!due) return;
  for (std::uint64_t now = clock.NowMs(); now < *due; now = clock.NowMs()) {
    if (KeyWaiting(st)) return;
    // Waited for in pieces of at most a minute; a key source that cannot wait
    // (scripted keys) lets the clock pass.
    const auto wait = static_cast<std::uint16_t>(std::min<std::uint64_t>(*due - now, 60000));
    if (!st.ui.keys.WaitForKey(wait) && clock.NowMs() == now) clock.DelayMs(wait);
  }
  // Every command stores the work line when it ends; this keeps the promise
  // that the text holds it for any that did not.
  StoreWorkLine(st);
  wake_up->Run();
}

}  // namespace

void RunEditor(ui::Ui& ui, EditorSession& session, EditorText& text, EditorPosition& position,
               const EditorLayout& layout) {
  EditorState st(ui, session, text, position, layout);
  session.history.Attach(text);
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
    GiveWakeUp(st);
    const ui::KeyInput in = ui::ReadKeyOrPaste(ui);
    if (in.pasted()) {
      // A paste is text, and one step of the undo history of its own.
      BeginStep(st, StepKind::kCommand);
      InsertPastedText(st, in.paste);
      EndStep(st);
      st.key = 0;
      continue;
    }
    st.key = in.code;
    // Each command the loop carries out is one step of the undo history.
    BeginStep(st, StepKindOf(st.key));
    HandleKey(st);
    EndStep(st);
  } while (st.key != key::kEsc);
  StoreLine(st);
  session.history.Detach(text);
}

}  // namespace editor
