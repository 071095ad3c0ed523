// The line store on any file: every line holds at most 255 characters, and
// writing the text and reading it back gives the same lines (the store's own
// output is a fixed point of load and save).
#include <cstdint>
#include <string>
#include <vector>

#include "editor/linestore.h"
#include "fuzz_support.h"
#include "platform/heap.h"

namespace {

std::vector<std::string> Lines(const editor::LineNode* n) {
  std::vector<std::string> out;
  for (; n; n = n->next) out.emplace_back(n->text.view());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string in = fuzz::ScratchFile("IN.ROV");
  const std::string out = fuzz::ScratchFile("OUT.ROV");
  fuzz::WriteFile(in, data, size);

  platform::Heap heap;
  editor::EditorText first(heap), second(heap);
  const editor::LoadStatus status = editor::LoadText(in, first);
  FUZZ_CHECK(status == editor::LoadStatus::kComplete);
  const std::vector<std::string> lines = Lines(first.first);
  for (const std::string& l : lines) FUZZ_CHECK(l.size() <= editor::kMaxLineLength);

  FUZZ_CHECK(editor::SaveText(out, first));
  FUZZ_CHECK(editor::LoadText(out, second) == editor::LoadStatus::kComplete);
  FUZZ_CHECK(Lines(second.first) == lines);

  // Saving the reloaded text reproduces the written file byte for byte.
  const std::vector<std::uint8_t> saved = fuzz::ReadFile(out);
  FUZZ_CHECK(editor::SaveText(out, second));
  FUZZ_CHECK(fuzz::ReadFile(out) == saved);
  return 0;
}
