#include "editor/paste.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "editor/editor_internal.h"
#include "editor/prompt.h"
#include "platform/cp437.h"
#include "platform/keys.h"

namespace editor {

using namespace platform::literals;
namespace key = platform::key;

namespace {

// The lines a paste makes of the cursor line's two halves and the text.
class Lines {
 public:
  explicit Lines(std::string_view head) : lines_(1, std::string(head)) {}

  // One character; a full line goes on in a new one.
  void Put(char c) {
    if (lines_.back().size() >= kMaxLineLength) lines_.emplace_back();
    lines_.back().push_back(c);
  }
  void Break() { lines_.emplace_back(); }
  // The blanks to the column Ctrl+I moves to from the next character's one.
  void Tab() {
    const std::size_t column = lines_.back().size() + 1;
    if (column >= 246) return;
    const std::size_t stop = (column / 8 + 1) * 8;
    lines_.back().append(stop - column, ' ');
  }
  std::size_t last() const { return lines_.size() - 1; }
  std::size_t next_column() const { return lines_.back().size() + 1; }
  const std::vector<std::string>& all() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// The control characters that Ctrl+P leaves out (besides the line ends).
bool LeftOut(std::uint8_t c) { return c == 0 || c == key::kCtrlZ; }

void AddText(Lines& lines, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c == key::kCtrlM) {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.Break();
    } else if (c == key::kCtrlJ) {
      lines.Break();
    } else if (c == key::kTab) {
      lines.Tab();
    } else if (!LeftOut(c)) {
      lines.Put(static_cast<char>(c));
    }
  }
}

void TellLowMemory(EditorState& st) {
  Bell(st);
  WriteFirstRow(st, "Zu wenig Speicher: Text nicht eingefügt!"_cp);
  ui::ReadWholeKey(st.ui);
  if (st.showStatus) ShowStatusFrame(st);
}

}  // namespace

void InsertPastedText(EditorState& st, std::string_view text) {
  platform::Heap& heap = *st.text.heap;
  PadLine(st);
  const std::string_view line = st.workLine.view();
  const std::size_t at = std::min<std::size_t>(st.column - 1u, line.size());
  Lines lines(line.substr(0, at));
  AddText(lines, text);
  const std::size_t cursor_line = lines.last();
  const std::size_t cursor_column = lines.next_column();
  for (char c : line.substr(at)) lines.Put(c);

  // The new lines as a chain of their own first: a text short of memory is
  // left as it was.
  const std::vector<std::string>& all = lines.all();
  LineNode* chain = nullptr;
  LineNode* chain_last = nullptr;
  LineNode* cursor = st.current;
  for (std::size_t i = 1; i < all.size(); ++i) {
    if (platform::MaxFreeBlock(heap) < kLowMemoryLimit) {
      FreeLines(heap, chain);
      TellLowMemory(st);
      ShowRows(st, TopNode(st), 1);
      return;
    }
    InsertNodeAfter(heap, chain_last, platform::NewHeapString(heap, all[i]));
    if (chain == nullptr) chain = chain_last;
    if (i == cursor_line) cursor = chain_last;
  }
  ReplaceLine(st.text, *st.current, all[0]);
  if (chain != nullptr) InsertChainAfter(st.text, st.current, chain);

  using LineNumber = std::remove_reference_t<decltype(st.lineNumber)>;
  using Row = std::remove_reference_t<decltype(st.row)>;
  st.current = cursor;
  st.lineNumber = static_cast<LineNumber>(st.lineNumber + cursor_line);
  const std::size_t row = st.row + cursor_line;
  st.row = static_cast<Row>(row > static_cast<std::size_t>(st.lastCursorRow) ? st.lastCursorRow : row);
  st.column = static_cast<std::uint16_t>(cursor_column);
  LoadWorkLine(st);
  if (st.column > st.columnOffset + st.width)
    st.columnOffset = static_cast<std::int16_t>(st.column - st.width);
  else if (st.column <= st.columnOffset)
    st.columnOffset = static_cast<std::int16_t>(st.column - 1);
  ShowRows(st, TopNode(st), 1);
}

}  // namespace editor
