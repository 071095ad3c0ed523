// Find and replace in the editor: the search values that last from one
// editing run to the next, the matching of a pattern within a line, and the
// commands behind Ctrl+Q F, Ctrl+Q A and Ctrl+L.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/short_string.h"

namespace editor {

struct EditorState;

struct SearchOptions {
  bool ignore_case = false;  // U: a-z match A-Z, nothing else is folded
  bool whole_word = false;   // W
  bool backward = false;    // B
  bool global = false;      // G: replace through the whole text
  bool no_ask = false;       // N: replace without asking

  friend bool operator==(const SearchOptions&, const SearchOptions&) = default;
};

// The letters G, N, U, W and B in either case; anything else is ignored.
SearchOptions ParseSearchOptions(std::string_view letters);

enum class SearchKind : std::uint8_t { kFind = 0, kReplace = 1 };

struct SearchValues {
  platform::String32 SearchText;
  platform::String32 ReplaceText;
  platform::String32 OptionText;
  SearchOptions Options;
  SearchKind LastSearchKind = SearchKind::kFind;
  // False only during a replacement without asking after a key was pressed.
  bool ShowSearchProgress = true;
};

// The cursor alternates between the replace question and the match this often.
constexpr std::uint64_t kReplaceBlinkMs = 250;

// First column q >= s (1-based) at which p occurs in t, or 0. An empty pattern
// never matches.
int FindForward(std::string_view p, std::string_view t, int s, bool ignore_case);
// Start column of the last occurrence of p in t that ends at or before column
// limit, or 0.
int FindBackward(std::string_view p, std::string_view t, int limit, bool ignore_case);

// Reads a text of at most 32 characters at the console cursor into s.
void PromptInput(EditorState& st, platform::String32& s);

// Looks for the next match from the cursor and moves the cursor and the view
// to it; nothing moves when there is none.
bool SearchNext(EditorState& st);

void SearchCommand(EditorState& st, bool ask);
void ReplaceCommand(EditorState& st, bool ask);

// The editor's entries: Ctrl+Q F, Ctrl+Q A (both only while editing is
// allowed) and Ctrl+L.
void QuickFind(EditorState& st);
void QuickReplace(EditorState& st);
void RepeatLastSearch(EditorState& st);

}  // namespace editor
