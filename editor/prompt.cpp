#include "editor/prompt.h"

#include "editor/editor_internal.h"

namespace editor {

void WriteFirstRow(EditorState& st, std::string_view text) {
  st.ui.console.GotoXY(1, 1);
  st.ui.console.Write(text);
  st.ui.console.ClrEol();
}

std::uint8_t ReadWholeKey(EditorState& st) {
  const std::uint8_t k = ui::ReadKeyCode(st.ui);
  if (k == 0) ui::TakeScanCode(st.ui);
  return k;
}

ui::KeyInput ReadPromptKey(EditorState& st) {
  ui::KeyInput in = ui::ReadKeyOrPaste(st.ui);
  if (!in.pasted() && in.code == 0) ui::TakeScanCode(st.ui);
  return in;
}

bool Ending(EditorState& st) { return st.ui.keys.EndRequested(); }

}  // namespace editor
