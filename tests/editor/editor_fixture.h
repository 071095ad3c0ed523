// An editor over an in-memory screen, inside the window the shell opens for it
// (screen columns 1-80, rows 4-24), with keys that arrive only when the editor
// waits for one unless a test queues them as type-ahead.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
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

  void SetLines(const std::vector<std::string>& lines) {
    editor::FreeLines(text);
    editor::LineNode* last = nullptr;
    for (const auto& l : lines) {
      editor::InsertNodeAfter(heap, last, platform::NewHeapString(heap, l));
      if (text.first == nullptr) text.first = last;
    }
  }
  void NumberedLines(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back("L" + std::to_string(i));
    SetLines(v);
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> v;
    const editor::LineNode* prev = nullptr;
    for (const editor::LineNode* n = text.first; n != nullptr; n = n->next) {
      EXPECT_EQ(n->prev, prev) << "prev link broken";
      prev = n;
      v.emplace_back(n->text.view());
    }
    return v;
  }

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
};

}  // namespace editor_test
