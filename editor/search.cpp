#include "editor/search.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "editor/editor_internal.h"
#include "editor/prompt.h"
#include "platform/keys.h"

namespace editor {

namespace key = platform::key;

namespace {

constexpr std::size_t kPromptCapacity = platform::String32::kCapacity;
// Window column just after "Ersetzen (J/N)? ".
constexpr int kQuestionEnd = 17;

// First keys of a prompt that leave the text empty: Ctrl+G, Backspace and the
// codes that could not stand in a line.
constexpr std::uint8_t kEmptyingFirstKeys[] = {key::kCtrlG, key::kBackspace, key::kCtrlJ,
                                               key::kEnter, key::kCtrlZ};

struct OptionLetter {
  char letter;
  bool SearchOptions::*flag;
};
constexpr OptionLetter kOptionLetters[] = {
    {'U', &SearchOptions::ignore_case}, {'W', &SearchOptions::whole_word},
    {'B', &SearchOptions::backward},   {'G', &SearchOptions::global},
    {'N', &SearchOptions::no_ask},
};

bool Contains(std::span<const std::uint8_t> set, std::uint8_t k) {
  for (std::uint8_t c : set)
    if (c == k) return true;
  return false;
}

bool SameChar(char a, char b, bool ignore_case) {
  return ignore_case ? platform::UpperAscii(a) == platform::UpperAscii(b) : a == b;
}

bool MatchesAt(std::string_view p, std::string_view t, std::size_t at, bool ignore_case) {
  for (std::size_t i = 0; i < p.size(); ++i)
    if (!SameChar(t[at + i], p[i], ignore_case)) return false;
  return true;
}

SearchValues& Values(EditorState& st) {
  return st.session.search;
}

// Whether the match at column q of t counts under the W option.
bool CheckWholeWord(EditorState& st, std::string_view t, int q) {
  if (q == 0) return false;
  if (!Values(st).Options.whole_word) return true;
  const int after = q + static_cast<int>(Values(st).SearchText.size());
  const auto at = [&](int c) {
    return static_cast<std::uint8_t>(t[static_cast<std::size_t>(c - 1)]);
  };
  return (q == 1 || !IsWordCharacter(at(q - 1))) &&
         (after > static_cast<int>(t.size()) || !IsWordCharacter(at(after)));
}

void AskOptions(EditorState& st) {
  WriteFirstRow(st, "Options: ");
  PromptInput(st, Values(st).OptionText);
  Values(st).Options = ParseSearchOptions(Values(st).OptionText.view());
}

void RestoreFirstRow(EditorState& st) {
  if (st.showStatus) {
    ShowStatusFrame(st);
  } else {
    StoreLine(st);
    ShowLine(st, TopNode(st)->text.view(), st.columnOffset + 1, 1);
  }
}

void NotFound(EditorState& st) {
  WriteFirstRow(st, "Suchbegriff nicht gefunden <ESC> ");
  while (ReadWholeKey(st) != key::kEsc) {
  }
}

// Waits until a key is waiting or the clock has reached `until`. A key
// source that cannot wait (scripted keys) lets the clock pass the time.
void WaitForKeyUntil(EditorState& st, std::uint64_t until) {
  const std::uint64_t now = st.ui.clock.NowMs();
  if (now >= until) return;
  const auto left = static_cast<int>(until - now);
  if (!st.ui.keys.WaitForKey(left) && st.ui.clock.NowMs() == now)
    st.ui.clock.DelayMs(static_cast<std::uint16_t>(left));
}

// "Ersetzen (J/N)? " until J, N or Ctrl+U; the cursor alternates between the
// question and the match meanwhile.
std::uint8_t AskReplace(EditorState& st) {
  WriteFirstRow(st, "Ersetzen (J/N)? ");
  platform::Console& con = st.ui.console;
  bool atQuestion = true;
  std::uint64_t next = st.ui.clock.NowMs() + kReplaceBlinkMs;
  for (;;) {
    // Told to end: stopped as Ctrl+U stops it.
    if (Ending(st)) return key::kCtrlU;
    if (ui::TypedKeyWaiting(st.ui)) {
      const auto k =
          static_cast<std::uint8_t>(platform::UpperAscii(static_cast<char>(ReadWholeKey(st))));
      if (k == 'J' || k == 'N' || k == key::kCtrlU) return k;
      continue;
    }
    if (st.ui.clock.NowMs() >= next) {
      atQuestion = !atQuestion;
      if (atQuestion)
        con.GotoXY(kQuestionEnd, 1);
      else
        con.GotoXY(st.column - st.columnOffset, st.textTop + st.row);
      next = st.ui.clock.NowMs() + kReplaceBlinkMs;
      continue;
    }
    WaitForKeyUntil(st, next);
  }
}

// What the text rows show during one replace command, and what they owe: a
// replace lets its drawing lag behind its matches and brings the rows up to
// date when the terminal is about to show them (DrawOwedRows). When the view
// has not moved, drawing it again would show the same.
struct DrawnView {
  LineNode* top = nullptr;
  std::int16_t columnOffset = -1;
  bool rows_owed = false;  // a row other than the cursor's changed since
  bool line_owed = false;  // the work line changed since, in row line_row
  std::uint16_t line_row = 0;
};

// Puts the replacement over the match at the cursor. A line that would grow
// past 255 characters keeps its text; the bell tells.
bool ReplaceAtCursor(EditorState& st, DrawnView& drawn) {
  const SearchValues& v = Values(st);
  if (st.workLine.size() - v.SearchText.size() + v.ReplaceText.size() > kMaxLineLength) {
    Bell(st);
    return false;
  }
  st.workLine.erase(st.column - 1u, v.SearchText.size());
  st.workLine.insert(st.column - 1u, v.ReplaceText.view());
  if (!v.Options.backward) st.column = static_cast<std::uint16_t>(st.column + v.ReplaceText.size());
  if (v.ShowSearchProgress) {
    drawn.line_owed = true;
    drawn.line_row = st.row;
  }
  return true;
}

// Draws what the rows owe: the same cells as drawing the view at every move
// and the work line at every replacement would have left.
void DrawOwedRows(EditorState& st, DrawnView& drawn) {
  if (!Values(st).ShowSearchProgress) return;
  LineNode* top = TopNode(st);
  const bool moved = drawn.top != top || drawn.columnOffset != st.columnOffset;
  if (moved || drawn.rows_owed) {
    // The rows from the text, whose cursor line the work line may be ahead of.
    ShowRows(st, top, 1);
    drawn.top = top;
    drawn.columnOffset = st.columnOffset;
    drawn.rows_owed = false;
    drawn.line_owed = true;
    drawn.line_row = st.row;
  }
  if (drawn.line_owed) ShowLine(st, st.workLine.view(), st.columnOffset + 1, st.row);
  drawn.line_owed = false;
}

bool FindNext(EditorState& st, DrawnView* drawn);

void GoToTextEnd(EditorState& st, bool end) {
  if (end)
    EndOfText(st);
  else
    StartOfText(st);
}

}  // namespace

SearchOptions ParseSearchOptions(std::string_view letters) {
  SearchOptions o;
  for (char c : letters)
    for (const OptionLetter& l : kOptionLetters)
      if (platform::UpperAscii(c) == l.letter) o.*l.flag = true;
  return o;
}

int FindForward(std::string_view p, std::string_view t, int s, bool ignore_case) {
  const int m = static_cast<int>(p.size());
  const int n = static_cast<int>(t.size());
  if (m == 0) return 0;
  const int from = s < 1 ? 1 : s;
  if (!ignore_case) {
    // The library's search looks for the first character a block at a time.
    if (from > n - m + 1) return 0;
    const std::size_t at = t.find(p, static_cast<std::size_t>(from - 1));
    return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
  }
  for (int q = from; q <= n - m + 1; ++q)
    if (MatchesAt(p, t, static_cast<std::size_t>(q - 1), ignore_case)) return q;
  return 0;
}

int FindBackward(std::string_view p, std::string_view t, int limit, bool ignore_case) {
  const int m = static_cast<int>(p.size());
  const int n = static_cast<int>(t.size());
  if (m == 0 || limit <= 0) return 0;
  const int last = std::min(limit, n) - m + 1;
  if (last < 1) return 0;
  if (!ignore_case) {
    // The first character is looked for a block at a time from the back; the
    // library's rfind would compare at every column.
    std::size_t end = static_cast<std::size_t>(last);  // starts before this are left
    while (end > 0) {
      const void* hit = memrchr(t.data(), p[0], end);
      if (hit == nullptr) return 0;
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - t.data());
      if (std::memcmp(t.data() + at + 1, p.data() + 1, p.size() - 1) == 0)
        return static_cast<int>(at) + 1;
      end = at;
    }
    return 0;
  }
  for (int q = last; q >= 1; --q)
    if (MatchesAt(p, t, static_cast<std::size_t>(q - 1), ignore_case)) return q;
  return 0;
}

namespace {

// A paste puts its printable characters in, up to the prompt's capacity; the
// rest and its line ends are dropped, and the prompt stays for Enter even
// when full.
void AddPasted(platform::Console& con, platform::String32& s, std::string_view paste) {
  for (char c : paste)
    if (ui::IsPrintable(static_cast<std::uint8_t>(c)) && s.push_back(c)) con.Write(c);
}

}  // namespace

void PromptInput(EditorState& st, platform::String32& s) {
  platform::Console& con = st.ui.console;
  ui::KeyInput in = ReadPromptKey(st);
  // An untranslated extended key is no character: the text starts with the
  // next key.
  while (!in.pasted() && in.code == 0) in = ReadPromptKey(st);
  std::uint8_t k = in.code;
  if (in.pasted()) {
    s.clear();
    AddPasted(con, s, in.paste);
  } else {
    if (Contains(kEmptyingFirstKeys, k)) {
      s.clear();
      return;
    }
    if (k != key::kCtrlR) s = std::string_view(reinterpret_cast<const char*>(&k), 1);
    con.Write(s.view());
  }
  do {
    in = ReadPromptKey(st);
    k = in.code;
    if (in.pasted()) {
      AddPasted(con, s, in.paste);
    } else if (k >= 32) {
      if (s.push_back(static_cast<char>(k))) con.Write(static_cast<char>(k));
    } else if (k == key::kBackspace && !s.empty()) {
      s.truncate(s.size() - 1);
      con.Write("\b \b");
    }
  } while (k != key::kEnter && (in.pasted() || s.size() < kPromptCapacity) && !Ending(st));
  if (con.WhereY() != 1) {
    StoreLine(st);
    ShowRows(st, TopNode(st), 1);
  }
}

namespace {

bool FindNext(EditorState& st, DrawnView* drawn) {
  StoreLine(st);
  const SearchValues& v = Values(st);
  const std::string_view pattern = v.SearchText.view();
  const bool backward = v.Options.backward;
  const bool fold = v.Options.ignore_case;
  LineNode* p = st.current;
  int q = backward ? st.column - 1 : st.column;
  std::uint32_t n = st.lineNumber;
  int r = st.row;
  while (p != nullptr) {
    const std::string_view t = p->text.view();
    q = backward ? FindBackward(pattern, t, q, fold) : FindForward(pattern, t, q, fold);
    if (CheckWholeWord(st, t, q)) break;
    if (q != 0) {
      // Rejected by W: a backward search goes on before the rejected match's
      // start, a forward one just after it.
      q = backward ? q - 1 : q + 1;
    } else if (backward) {
      p = p->prev;
      q = static_cast<int>(kMaxLineLength);
      --n;
      if (r > 1) --r;
    } else {
      p = p->next;
      q = 1;
      ++n;
      ++r;
    }
  }
  if (p == nullptr) return false;
  st.column = static_cast<std::uint16_t>(q);
  st.row = static_cast<std::uint16_t>(r > st.lastCursorRow ? st.lastCursorRow : r);
  st.current = p;
  st.lineNumber = n;
  LoadWorkLine(st);
  if (st.column > st.columnOffset + st.width)
    st.columnOffset = static_cast<std::int16_t>(st.column - st.width);
  else if (st.column <= st.columnOffset)
    st.columnOffset = static_cast<std::int16_t>(st.column - 1);
  if (v.ShowSearchProgress) {
    if (drawn == nullptr) {
      ShowRows(st, TopNode(st), 1);
    } else if (drawn->line_owed && drawn->line_row != st.row) {
      // Stored now, and the cursor left its row: that row is drawn from the text.
      drawn->line_owed = false;
      drawn->rows_owed = true;
    }
  }
  return true;
}

}  // namespace

bool SearchNext(EditorState& st) {
  return FindNext(st, nullptr);
}

namespace {

// Asks for the search text in the first row; false when it was left empty.
bool AskSearchText(EditorState& st) {
  WriteFirstRow(st, "Suchen: ");
  PromptInput(st, Values(st).SearchText);
  return !Values(st).SearchText.empty() && !Ending(st);
}

}  // namespace

void SearchCommand(EditorState& st, bool ask) {
  SearchValues& v = Values(st);
  bool go = true;
  if (ask) {
    go = AskSearchText(st);
    if (go) AskOptions(st);
  }
  go = go && !Ending(st);
  // An empty search text finds nothing (and would otherwise match everywhere).
  if (go && !v.SearchText.empty()) {
    if (SearchNext(st)) {
      if (!v.Options.backward)
        st.column = static_cast<std::uint16_t>(st.column + v.SearchText.size());
    } else {
      NotFound(st);
    }
  }
  RestoreFirstRow(st);
  st.key = 0;
}

void ReplaceCommand(EditorState& st, bool ask) {
  SearchValues& v = Values(st);
  bool go = true;
  if (ask) {
    go = AskSearchText(st);
    if (go) {
      WriteFirstRow(st, "Ersetzen durch: ");
      PromptInput(st, v.ReplaceText);
      if (!Ending(st)) AskOptions(st);
    }
  }
  go = go && !v.SearchText.empty() && !Ending(st);
  bool cancelled = false;
  if (go) {
    const SearchOptions o = v.Options;
    if (o.global) GoToTextEnd(st, o.backward);
    DrawnView drawn;
    bool found = FindNext(st, &drawn);
    v.ShowSearchProgress = true;
    if (!found) NotFound(st);
    while (found) {
      std::uint8_t answer = 0;
      if (!o.no_ask || st.ui.keys.FrameDue()) DrawOwedRows(st, drawn);
      if (!o.no_ask) {
        answer = AskReplace(st);
        // Without the status line the question stands over the first text row.
        if (!st.showStatus) drawn = DrawnView{};
      } else if (ui::TypedKeyWaiting(st.ui)) {
        answer = ReadWholeKey(st);
        v.ShowSearchProgress = false;
      }
      if (answer == key::kCtrlU || Ending(st)) {
        cancelled = true;
        break;
      }
      if (o.no_ask || answer == 'J') {
        // Each replacement the user confirms is a step of its own; replacing
        // without questions is one step for the whole command.
        if (!o.no_ask) NoteChangeAt(st, st.lineNumber, st.column);
        // Refused for length: the search goes on after the match's start.
        if (!ReplaceAtCursor(st, drawn) && !o.backward) ++st.column;
        if (!o.no_ask) NextStep(st);
      } else if (answer == 'N' && !o.backward) {
        ++st.column;
      }
      found = o.global && FindNext(st, &drawn);
    }
    if (!cancelled && o.global) GoToTextEnd(st, !o.backward);
  }
  v.ShowSearchProgress = true;
  StoreLine(st);
  ShowRows(st, TopNode(st), 1);
  if (st.showStatus) ShowStatusFrame(st);
  st.key = 0;
}

void QuickFind(EditorState& st) {
  if (!st.session.EditingAllowed) return;
  st.session.search.LastSearchKind = SearchKind::kFind;
  SearchCommand(st, true);
}

void QuickReplace(EditorState& st) {
  if (!st.session.EditingAllowed) return;
  st.session.search.LastSearchKind = SearchKind::kReplace;
  ReplaceCommand(st, true);
}

void RepeatLastSearch(EditorState& st) {
  if (st.session.search.LastSearchKind == SearchKind::kFind)
    SearchCommand(st, false);
  else
    ReplaceCommand(st, false);
}

}  // namespace editor
