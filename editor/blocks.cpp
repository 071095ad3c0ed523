#include "editor/blocks.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_internal.h"
#include "editor/prompt.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "platform/textfile.h"

namespace editor {

using namespace platform::literals;
namespace key = platform::key;

namespace {

constexpr std::size_t kFileNameLength = 40;

struct Marks {
  BlockPosition start, end, target;
};

void CursorLeft(EditorState& st) {
  if (st.column > 1) --st.column;
}
void CursorRight(EditorState& st) {
  if (st.column < 255) ++st.column;
}
// Only the movements of Ctrl+Q work while editing is not allowed; Ctrl+Q Esc
// does not end the editor from here.
void QuickMove(EditorState& st) {
  QuickCommand(st);
  st.key = 0;
}

struct MarkKey {
  std::uint8_t code;
  void (*action)(EditorState&);
};
constexpr MarkKey kMarkKeys[] = {
    {key::kCtrlS, CursorLeft}, {key::kCtrlD, CursorRight}, {key::kCtrlX, LineDown},
    {key::kCtrlE, LineUp},     {key::kCtrlR, PageUp},      {key::kCtrlC, PageDown},
    {key::kCtrlF, WordRight},  {key::kCtrlA, WordLeft},    {key::kCtrlW, ScrollDown},
    {key::kCtrlZ, ScrollUp},   {key::kCtrlQ, QuickMove},
};

// Characters of a line by column, 1-based; columns past the end give nothing.
std::string_view From(std::string_view t, int column) {
  const auto at = static_cast<std::size_t>(column - 1);
  return at < t.size() ? t.substr(at) : std::string_view();
}
std::string_view Before(std::string_view t, int column) {
  return t.substr(0, std::min(static_cast<std::size_t>(column - 1), t.size()));
}
std::string_view Between(std::string_view t, int from, int to) {
  return Before(From(t, from), to - from + 1);
}

// A message in the first row, with the bell, until a key is pressed.
void Tell(EditorState& st, std::string_view text) {
  Bell(st);
  WriteFirstRow(st, text);
  ui::ReadWholeKey(st.ui);
}

void RefreshAfterBlock(EditorState& st) {
  if (st.showStatus) {
    ShowStatusFrame(st);
  } else {
    StoreLine(st);
    ShowLine(st, TopNode(st)->text.view(), st.columnOffset + 1, 1);
  }
  st.key = 0;
}

// Lets the user move the cursor and confirm a position with Enter; false when
// Ctrl+U cancelled.
bool MarkPosition(EditorState& st, std::string_view prompt, BlockPosition& pos) {
  platform::Console& con = st.ui.console;
  con.HighVideo();
  con.GotoXY(1, 1);
  con.Write("  ");
  con.Write(prompt);
  con.Write(" <RETURN>");
  con.ClrEol();
  con.LowVideo();
  std::uint8_t k = 0;
  for (;;) {
    ScrollHorizontally(st);
    con.GotoXY(st.column - st.columnOffset, st.textTop + st.row);
    k = ReadWholeKey(st);
    // Told to end: cancelled as Ctrl+U cancels.
    if (Ending(st)) k = key::kCtrlU;
    if (k == key::kEnter || k == key::kCtrlU) break;
    for (const MarkKey& m : kMarkKeys) {
      if (m.code != k) continue;
      m.action(st);
      break;
    }
  }
  pos = BlockPosition{st.column, st.row, st.lineNumber};
  return k != key::kCtrlU;
}

bool MarkBlock(EditorState& st, Marks& m, bool withTarget) {
  StoreLine(st);
  st.session.EditingAllowed = false;
  const bool marked = MarkPosition(st, "Blockanfang", m.start) &&
                      MarkPosition(st, "Blockende", m.end) &&
                      (!withTarget || MarkPosition(st, "Neue Position", m.target));
  st.session.EditingAllowed = true;
  return marked;
}

bool OneLine(const Marks& m) {
  return m.start.lineNumber == m.end.lineNumber;
}

LineNode* LineOf(EditorState& st, const BlockPosition& p) { return LineAt(st.text, p.lineNumber); }

// Whether a chain with first and last lines of these lengths can go into a
// line of lineLength characters at column without a line growing past 255.
bool InsertFits(std::size_t lineLength, std::size_t column, std::size_t firstLength,
                std::size_t lastLength, bool oneLine) {
  const std::size_t head = column - 1;
  const std::size_t padded = std::max(lineLength, head);
  if (oneLine) return padded + firstLength <= kMaxLineLength;
  return head + firstLength <= kMaxLineLength && lastLength + (padded - head) <= kMaxLineLength;
}

// Puts the chain's text into the text at the cursor; the cursor stays on the
// first inserted character. False, with nothing changed and the chain still
// the caller's, when a line would grow past 255 characters.
bool InsertLines(EditorState& st, LineNode* chain, bool redrawAfterInsert) {
  platform::Heap& heap = *st.text.heap;
  LineNode* last = LastNode(chain);
  const bool oneLine = chain->next == nullptr;
  if (!InsertFits(st.workLine.size(), st.column, chain->text.size(), last->text.size(), oneLine))
    return false;
  PadLine(st);
  const std::size_t at = st.column - 1u;
  if (oneLine) {
    st.workLine.insert(at, chain->text.view());
    FreeLines(heap, chain);
    ShowLine(st, st.workLine.view(), st.column, st.row);
    return true;
  }
  const platform::String255 tail = From(st.workLine.view(), st.column);
  st.workLine.truncate(at);
  st.workLine.append(chain->text.view());
  std::string joined(last->text.view());
  joined += tail.view();
  ReplaceText(heap, *last, joined);
  LineNode* rest = SplitChainAfterFirst(chain);
  FreeLines(heap, chain);
  InsertChainAfter(st.text, st.current, rest);
  if (redrawAfterInsert) {
    StoreLine(st);
    ShowRows(st, st.current, st.row);
  }
  return true;
}

void DeleteBlockRange(EditorState& st, const Marks& m) {
  const int sc = m.start.column, ec = m.end.column;
  if (OneLine(m)) {
    st.workLine.erase(sc - 1u, static_cast<std::size_t>(ec - sc));
    st.column = m.start.column;
    ShowLine(st, st.workLine.view(), st.column, st.row);
    return;
  }
  LineNode* start = LineOf(st, m.start);
  LineNode* end = LineOf(st, m.end);
  std::string joined(Before(start->text.view(), sc));
  joined += From(end->text.view(), ec);
  if (joined.size() > kMaxLineLength) {
    Bell(st);
    return;
  }
  ReplaceLine(st.text, *start, joined);
  RemoveLines(st.text, start->next, end);
  st.lineNumber = m.start.lineNumber;
  st.column = m.start.column;
  st.row = m.start.row;
  InitView(st);
}

// A copy of the block as a chain, or none when memory ran low before it was
// complete: a copy that is not what the user marked is not made at all.
LineNode* CopyBlockRange(EditorState& st, const Marks& m) {
  platform::Heap& heap = *st.text.heap;
  LineNode* chain = nullptr;
  LineNode* last = nullptr;
  const auto add = [&](std::string_view s) {
    InsertNodeAfter(heap, last, platform::NewHeapString(heap, s));
    if (chain == nullptr) chain = last;
  };
  const LineNode* start = LineOf(st, m.start);
  const std::string_view startText = start->text.view();
  if (OneLine(m)) {
    add(Between(startText, m.start.column, m.end.column));
    return chain;
  }
  const LineNode* end = LineOf(st, m.end);
  add(From(startText, m.start.column));
  for (const LineNode* n = start->next; n != nullptr && n != end; n = n->next) {
    if (platform::MaxFreeBlock(heap) <= kLowMemoryLimit) {
      FreeLines(heap, chain);
      return nullptr;
    }
    add(n->text.view());
  }
  add(Before(end->text.view(), m.end.column));
  return chain;
}

// The block commands' file name, typed at the cursor with echo: printable
// characters are added (up to max_len), Backspace removes the last one, Esc
// clears the input (unlike the dialogs' line input, where Esc ends it), Enter
// ends it.
std::string ReadLine(platform::Console& console, platform::Keyboard& keys,
                     std::size_t max_len = 255) {
  std::string line;
  for (;;) {
    const platform::KeyEvent e = keys.ReadKeyEvent();
    if (keys.EndRequested()) return {};  // told to end: nothing was entered
    if (e.pasted) {
      // Printable characters while there is room; line ends and the rest
      // are dropped, and the input waits for Enter.
      if (e.code >= 32 && e.code != 0x7F && line.size() < max_len) {
        line += static_cast<char>(e.code);
        console.Write(static_cast<char>(e.code));
      }
      continue;
    }
    if (e.extended()) continue;  // its scan code is not text
    const std::uint8_t k = e.code;
    if (k == 13) break;
    if (k == 8) {
      if (!line.empty()) {
        line.pop_back();
        console.Write("\b \b");
      }
    } else if (k == 27) {
      while (!line.empty()) {
        line.pop_back();
        console.Write("\b \b");
      }
    } else if (k >= 32 && line.size() < max_len) {
      line += static_cast<char>(k);
      console.Write(static_cast<char>(k));
    }
  }
  return line;
}

platform::String40 ReadFileName(EditorState& st) {
  const std::string line = ReadLine(st.ui.console, st.ui.keys);
  if (st.ui.console.WhereY() != 1) ShowRows(st, TopNode(st), 1);
  return platform::String40(std::string_view(line).substr(0, kFileNameLength));
}

bool CanRead(std::string_view name) {
  platform::InputFile f;
  return f.Open(name);
}

// Writes the block in the text's own format (line ends, encoding, a mark
// before UTF-8), as saving the text would; a file that cannot be written is
// told with the reason, as for the text itself.
void WriteBlockFile(EditorState& st, const Marks& m, std::string_view name) {
  const platform::TextFormat format = st.text.format;
  std::string bytes(platform::ByteOrderMark(format));
  const std::string_view line_end = platform::LineEndBytes(format);
  const LineNode* start = LineOf(st, m.start);
  const std::string_view startText = start->text.view();
  if (OneLine(m)) {
    platform::EncodeChars(Between(startText, m.start.column, m.end.column), format, bytes);
  } else {
    const LineNode* end = LineOf(st, m.end);
    platform::EncodeChars(From(startText, m.start.column), format, bytes);
    bytes += line_end;
    for (const LineNode* n = start->next; n != nullptr && n != end; n = n->next) {
      platform::EncodeChars(n->text.view(), format, bytes);
      bytes += line_end;
    }
    platform::EncodeChars(Before(end->text.view(), m.end.column), format, bytes);
  }
  int error = platform::WriteRefusal(name);
  if (error == 0) {
    platform::OutputFile out;
    if (out.Create(name) && out.Write(bytes) && out.Close()) return;
    error = out.Error() != 0 ? out.Error() : EIO;
  }
  Tell(st, std::string(WriteFailure(error)) + ": nicht gespeichert!");
}

}  // namespace

bool BlockValid(const BlockPosition& start, const BlockPosition& end) {
  return start.lineNumber < end.lineNumber ||
         (start.lineNumber == end.lineNumber && start.column < end.column);
}

void DeleteBlock(EditorState& st) {
  Marks m;
  if (MarkBlock(st, m, false) && BlockValid(m.start, m.end)) {
    NoteChangeAt(st, m.start.lineNumber, m.start.column);
    DeleteBlockRange(st, m);
  }
  RefreshAfterBlock(st);
}

void CopyBlock(EditorState& st) {
  Marks m;
  if (MarkBlock(st, m, true) && BlockValid(m.start, m.end)) {
    NoteChangeAt(st, st.lineNumber, st.column);
    LineNode* chain = CopyBlockRange(st, m);
    if (chain == nullptr) {
      Tell(st, "Zu wenig Speicher: Block nicht kopiert!");
    } else if (!InsertLines(st, chain, true)) {
      FreeLines(*st.text.heap, chain);
      Bell(st);
    }
  }
  RefreshAfterBlock(st);
}

void MoveBlock(EditorState& st) {
  Marks m;
  if (!MarkBlock(st, m, true) || !BlockValid(m.start, m.end)) {
    RefreshAfterBlock(st);
    return;
  }
  const bool oneLine = OneLine(m);
  const int sc = m.start.column, ec = m.end.column;
  const BlockPosition& to = m.target;
  // Into its own lines, or between its own characters: nothing moves.
  const bool intoItself =
      oneLine ? to.lineNumber == m.start.lineNumber && to.column > sc && to.column < ec
              : to.lineNumber >= m.start.lineNumber && to.lineNumber <= m.end.lineNumber;
  if (intoItself) {
    RefreshAfterBlock(st);
    return;
  }
  // Taken back, the block is in its place again: the cursor goes there.
  NoteChangeAt(st, m.start.lineNumber, m.start.column);
  LineNode* start = LineOf(st, m.start);
  LineNode* end = LineOf(st, m.end);
  const std::string_view startText = start->text.view();
  const std::string_view endText = end->text.view();
  std::string remain(Before(startText, sc));
  remain += From(endText, ec);
  const std::string first(oneLine ? Between(startText, sc, ec) : From(startText, sc));
  const std::string endPiece(oneLine ? first : std::string(Before(endText, ec)));
  int column = to.column;
  std::size_t targetLength = LineOf(st, to)->text.size();
  if (oneLine && to.lineNumber == m.start.lineNumber) {
    targetLength = remain.size();
    if (column >= ec) column -= ec - sc;
  }
  if (remain.size() > kMaxLineLength || !InsertFits(targetLength, static_cast<std::size_t>(column),
                                                    first.size(), endPiece.size(), oneLine)) {
    Bell(st);
    RefreshAfterBlock(st);
    return;
  }
  platform::Heap& heap = *st.text.heap;
  LineNode* chain = nullptr;
  InsertNodeAfter(heap, chain, platform::NewHeapString(heap, first));
  if (!oneLine) {
    ReplaceLine(st.text, *end, endPiece);
    AppendChain(chain, CutLines(st.text, start->next, end));
  }
  ReplaceLine(st.text, *start, remain);
  st.column = static_cast<std::uint16_t>(column);
  LoadWorkLine(st);
  InsertLines(st, chain, false);
  StoreLine(st);
  if (st.lineNumber > m.end.lineNumber) {
    const std::uint32_t d = m.end.lineNumber - m.start.lineNumber;
    st.lineNumber -= d;
    st.row = static_cast<std::uint16_t>(d < st.row ? st.row - d : 1);
  }
  InitView(st);
  RefreshAfterBlock(st);
}

void WriteBlock(EditorState& st) {
  Marks m;
  if (MarkBlock(st, m, false) && BlockValid(m.start, m.end)) {
    WriteFirstRow(st, "Datei zum Schreiben: ");
    const platform::String40 name = ReadFileName(st);
    if (!name.empty()) WriteBlockFile(st, m, name.view());
  }
  RefreshAfterBlock(st);
}

void ReadBlock(EditorState& st) {
  StoreLine(st);
  for (;;) {
    WriteFirstRow(st, "Datei zum Lesen: ");
    const platform::String40 name = ReadFileName(st);
    if (name.empty()) break;
    if (!CanRead(name.view())) continue;
    platform::Heap& heap = *st.text.heap;
    LineNode* chain = nullptr;
    std::vector<std::uint32_t> splits;
    const LoadStatus status = LoadLines(heap, name.view(), chain, nullptr, &splits);
    if (status == LoadStatus::kCannotOpen) continue;
    if (status != LoadStatus::kComplete) {
      // Half a file is not put into the text.
      FreeLines(heap, chain);
      Tell(st, status == LoadStatus::kLowMemory ? "Zu wenig Speicher: Datei nicht eingelesen!"
                                                : "Lesefehler: Datei nicht eingelesen!");
    } else if (chain != nullptr && !InsertLines(st, chain, true)) {
      FreeLines(heap, chain);
      Bell(st);
    } else if (!splits.empty()) {
      // The text now holds the long lines as several: the user is told.
      Tell(st, "Zeile " + std::to_string(splits.front()) +
                   std::string(" der Datei über 255 Zeichen: geteilt!"_cp));
    }
    break;
  }
  RefreshAfterBlock(st);
}

}  // namespace editor
