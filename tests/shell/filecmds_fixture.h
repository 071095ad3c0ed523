// The source file commands over an in-memory screen, scripted keys and the
// virtual clock, in a folder of their own that is the current directory while
// a test runs: what the file command and journal tests build on.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.h"
#include "editor/linestore.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "shell/filecmds.h"
#include "tests/support/files.h"
#include "tests/ui/ui_fixture.h"

namespace shell_test {

struct FileCommandsFixture : ::testing::Test, ui_test::UiStack {
  // `folder`: the start of the test folder's name.
  explicit FileCommandsFixture(std::string_view folder) : tmp(folder) {
    old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  ~FileCommandsFixture() override { std::filesystem::current_path(old_cwd); }

  platform::Heap heap;
  editor::EditorText text{heap};
  editor::EditorSession session;
  shell::Settings settings;
  shell::ShellState state;
  shell::FileCommands fc{ui, settings, state, text, session};
  test_support::TempDir tmp;
  const std::filesystem::path& dir = tmp.path();
  std::filesystem::path old_cwd;

  static void WriteFile(const std::string& name, std::string_view bytes) {
    ASSERT_TRUE(platform::WriteWholeFile(
        name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  }
  // The whole file, or "<missing>".
  static std::string ReadFile(const std::filesystem::path& path) {
    std::string s;
    if (!platform::ReadWholeFile(path.string(), s)) return "<missing>";
    return s;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> v;
    for (auto* n = text.first; n != nullptr; n = n->next) v.emplace_back(n->text.view());
    return v;
  }
  // The text's lines as a file read would give them.
  void SetLines(const std::vector<std::string>& lines) {
    editor::FreeLines(text);
    editor::LineNode* last = nullptr;
    for (const auto& l : lines) {
      editor::InsertNodeAfter(heap, last, platform::NewHeapString(heap, l));
      if (text.first == nullptr) text.first = last;
    }
  }
  // File > Load, the name typed into the box after Esc leaves the picker.
  void Open(const std::string& name) {
    keys.Key(27).Type(name).Key(13);
    shell::LoadSource(fc);
  }
  static std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

}  // namespace shell_test
