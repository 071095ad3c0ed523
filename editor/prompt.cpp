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
  if (k == 0 && !st.ui.reader.PendingKeys.empty()) st.ui.reader.PendingKeys.erase(0);
  return k;
}

bool Ending(EditorState& st) { return st.ui.keys.EndRequested(); }

}  // namespace editor
