// An editor over an in-memory screen, inside the window the shell opens for it
// (screen columns 1-80, rows 4-24), with keys that arrive only when the editor
// waits for one unless a test queues them as type-ahead; the keys and texts
// the editor tests build their cases of, and the one case of a table of keys
// with its runner.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor_internal.h"
#include "tests/support/files.h"
#include "tests/ui/ui_fixture.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "ui/ui.h"

namespace editor_test {

inline std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

using TempDir = test_support::TempDir;

// Keys as the editor reads them: each group arrives whole when the editor
// reads a key (a key of two codes, 0 and its scan code, is one group).
using Keys = std::vector<std::vector<std::uint8_t>>;
using Text = std::vector<std::string>;

// Keys after keys, lines after lines.
template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Keys Repeat(std::uint8_t k, int n) { return Keys(static_cast<std::size_t>(n), {k}); }
// One key for each character.
inline Keys Typed(std::string_view s) {
  Keys k;
  for (char c : s) k.push_back({static_cast<std::uint8_t>(c)});
  return k;
}
// Ctrl+K and its second key.
inline Keys Block(char command) { return Keys{{11}, {static_cast<std::uint8_t>(command)}}; }

// n lines, each its number in `format` (printf): L1 .. Ln by default.
inline Text Numbered(int n, const char* format = "L%d") {
  Text v;
  v.reserve(static_cast<std::size_t>(n));
  char buf[32];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(buf, sizeof buf, format, i);
    v.push_back(buf);
  }
  return v;
}

// The text's lines, in order; a broken back link fails the test.
inline Text Lines(const editor::EditorText& t) {
  Text v;
  const editor::LineNode* prev = nullptr;
  for (const editor::LineNode* n = t.first; n != nullptr; n = n->next) {
    EXPECT_EQ(n->prev, prev) << "prev link broken";
    prev = n;
    v.emplace_back(n->text.view());
  }
  return v;
}

// Puts the lines into a text that has none, as a file read would, without
// telling its observers.
inline void AddLines(editor::EditorText& t, const Text& lines) {
  editor::LineNode* last = nullptr;
  for (const auto& l : lines) {
    editor::InsertNodeAfter(*t.heap, last, platform::NewHeapString(*t.heap, l));
    if (t.first == nullptr) t.first = last;
  }
}

// One case of a table of keys: the text and the cursor before, the keys, and
// the text, the cursor and the bells after (`want` empty: the text as it was).
struct EditCase {
  const char* what;
  Text lines;
  std::uint16_t column;
  std::uint32_t line;
  Keys keys;
  Text want;
  std::uint16_t want_column;
  std::uint32_t want_line;
  int bells = 0;
  bool overwrite = false;  // the editor in overwrite mode
};

struct EditorFixture : ::testing::Test, ui_test::UiStack {
  platform::Heap heap;
  editor::EditorText text{heap};
  editor::EditorSession session;
  // A session as the shell starts it. Built in place: assigning a fresh
  // temporary makes g++ 12 at -O3 warn about its std::function members.
  void ResetSession() {
    std::destroy_at(&session);
    std::construct_at(&session);
  }
  editor::EditorPosition position;
  std::uint16_t& column = position.column;
  std::uint16_t& row = position.row;
  std::uint32_t& line = position.line;
  std::deque<std::vector<std::uint8_t>> script;

  // Screen position of the window's interior origin.
  static constexpr int kLeft = 2, kTop = 5;

  EditorFixture() {
    keys.before_read = [this] {
      if (keys.pending() == 0 && !script.empty()) {
        for (auto k : script.front()) keys.Key(k);
        script.pop_front();
      }
    };
  }

  // One keystroke each.
  EditorFixture& K(std::initializer_list<int> codes) {
    for (int c : codes) script.push_back({static_cast<std::uint8_t>(c)});
    return *this;
  }
  EditorFixture& T(std::string_view s) {
    for (char c : s) script.push_back({static_cast<std::uint8_t>(c)});
    return *this;
  }
  EditorFixture& Ext(std::uint8_t scan) {
    script.push_back({0, scan});
    return *this;
  }
  // Keys that are all waiting at once when the first of them is read.
  EditorFixture& Burst(std::vector<std::uint8_t> codes) {
    script.push_back(std::move(codes));
    return *this;
  }
  EditorFixture& Script(const Keys& k) {
    for (const auto& s : k) script.push_back(s);
    return *this;
  }
  // `seen` runs each time a group of the script is handed out, before it is.
  void AtEachKey(std::function<void()> seen) {
    keys.before_read = [this, seen = std::move(seen)] {
      if (keys.pending() == 0 && !script.empty()) {
        seen();
        for (auto k : script.front()) keys.Key(k);
        script.pop_front();
      }
    };
  }

  void SetLines(const Text& lines) {
    editor::FreeLines(text);
    AddLines(text, lines);
  }
  void NumberedLines(int n) { SetLines(Numbered(n)); }
  // The text, and the cursor on line l (on its row while the window reaches,
  // else on the last cursor row) in column c.
  void Start(const Text& lines, std::uint16_t c, std::uint32_t l) {
    SetLines(lines);
    column = c;
    line = l;
    row = static_cast<std::uint16_t>(std::min<std::uint32_t>(l, 16));
  }
  Text Lines() const { return editor_test::Lines(text); }

  void OpenWindow() { ui::OpenTitledWindow(ui, 1, 4, 80, 24, "TEST.ROV"); }
  // Opens the window and edits until the script has run out (which reads as Esc).
  void Run(std::int16_t width = 75, std::int16_t height = 18, bool status = true) {
    if (ui.windows.count == 0) OpenWindow();
    editor::RunEditor(ui, session, text, position, editor::EditorLayout{width, height, status});
  }

  // Text row r (1 = first row under the status line), text columns 1..n.
  std::string TextRow(int r, int n = 75, bool status = true) const {
    std::string s;
    for (int c = 1; c <= n; ++c) s += static_cast<char>(screen.at(kLeft + c - 1, kTop + r - (status ? 0 : 1)).ch);
    return s;
  }
  std::string StatusRow(int n = 40) const {
    std::string s;
    for (int c = 1; c <= n; ++c) s += static_cast<char>(screen.at(kLeft + c - 1, kTop).ch);
    return s;
  }
  const platform::Cell& TextCell(int c, int r) const { return screen.at(kLeft + c - 1, kTop + r); }
  static std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  // Runs one case in a fresh session and window, and checks the text, the
  // cursor and the bells after it, that editing is allowed again, that the
  // status line is back, that no code of a key is left for the next reader
  // and that every line's memory is accounted for; `more` checks what a table
  // checks besides, before the window closes.
  void RunCase(const EditCase& c, const std::function<void()>& more = {}) {
    SCOPED_TRACE(c.what);
    ResetSession();
    Start(c.lines, c.column, c.line);
    session.OverwriteMode = c.overwrite;
    const auto bells = screen.bells;
    Script(c.keys);
    Run();
    EXPECT_EQ(Lines(), c.want.empty() ? c.lines : c.want);
    EXPECT_EQ(column, c.want_column);
    EXPECT_EQ(line, c.want_line);
    EXPECT_EQ(screen.bells - bells, static_cast<unsigned>(c.bells));
    EXPECT_TRUE(session.EditingAllowed);
    EXPECT_EQ(StatusRow(8), "   Zeile");
    EXPECT_FALSE(ui::CodesPending(ui)) << "left for the next reader";
    if (more) more();
    script.clear();
    while (keys.pending() > 0) keys.ReadKey();
    ui::CloseWindow(ui);
    EXPECT_EQ(heap.blocks, 2 * Lines().size());
  }
};

}  // namespace editor_test
