// The full-screen text editor as its callers see it: one call edits a text in
// the current window. The editor's own state and commands are internal
// (editor/editor_internal.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "editor/linestore.h"
#include "editor/position.h"
#include "editor/search.h"
#include "editor/undo.h"
#include "ui/ui.h"

namespace editor {

// The text as the editor holds it while it runs: the line under the cursor
// may have changes that are not yet in its node; `current_line` is that line
// as leaving the editor would store it.
struct TextSnapshot {
  const EditorText& text;
  const LineNode* current = nullptr;
  std::string_view current_line;
};

// Something to do while the editor waits for keys: given the text once keys
// have been handled since the last time and then either no key has come for
// `after_ms` or that long has passed since the first of those keys, so that
// it hears of every change within about that time, typing or not.
struct EditorIdle {
  std::uint16_t after_ms = 1000;
  std::function<void(const TextSnapshot&)> run;
};

// Editor values that keep their contents from one editing run to the next.
struct EditorSession {
  bool OverwriteMode = false;
  std::uint8_t RepeatKey = 0;
  bool EditingAllowed = true;
  SearchValues search;
  EditorIdle idle;  // none unless its owner sets one
  // The text's undo history: kept while the user is outside the editor, and
  // started afresh when the text was replaced meanwhile.
  UndoHistory history;
};

// The part of the current window the editor uses.
struct EditorLayout {
  std::int16_t width = 75;   // text columns shown
  std::int16_t height = 18;  // window rows used, status line included
  bool showStatus = true;    // row 1 is a status line
};

// The layout inside the editor window of the shell (screen columns 1-80,
// rows 4-24, framed).
inline constexpr EditorLayout kWindowLayout{75, 18, true};

// Edits `text` in the current window until the user ends editing. `position`
// gives the wished-for start and receives the final position.
void RunEditor(ui::Ui& ui, EditorSession& session, EditorText& text, EditorPosition& position,
               const EditorLayout& layout);

// Digits, A-Z, a-z and the CP437 letters of German: what words are made of.
bool IsWordCharacter(std::uint8_t c);

}  // namespace editor
