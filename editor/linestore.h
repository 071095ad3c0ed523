// The source text in memory: a doubly linked chain of lines, each line's
// characters in a heap block of exactly its length plus one, reading it from a
// text file and writing it back.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/heap.h"
#include "platform/textfile.h"

namespace editor {

constexpr std::uint16_t kLowMemoryLimit = 10000;
constexpr std::size_t kMaxLineLength = 255;

struct LineNode {
  platform::HeapString text;
  LineNode* next = nullptr;
  LineNode* prev = nullptr;
};

// Owns its whole chain: every node and every node's heap string. The chain is
// released when the text is dropped, so no line can outlive its heap.
struct EditorText {
  explicit EditorText(platform::Heap& h) : heap(&h) {}
  ~EditorText();
  EditorText(const EditorText&) = delete;
  EditorText& operator=(const EditorText&) = delete;

  platform::Heap* heap;
  LineNode* first = nullptr;  // none for a text without lines
  // The line ends and encoding of the file the text was read from; saving
  // writes them back. A text that was released starts again with CR LF in
  // code page 437.
  platform::TextFormat format;
};

// Releases every node from `first` to the end of its chain; first becomes none.
void FreeLines(platform::Heap& heap, LineNode*& first);
// The same for a whole text, which also forgets its file's format.
void FreeLines(EditorText& text);

// Links a new node holding h directly after `at` (a chain of its own when at is
// none); `at` then refers to the new node.
void InsertNodeAfter(platform::Heap& heap, LineNode*& at, platform::HeapString h);

// Releases node and its text and links its neighbours to each other; node
// becomes none. A caller removing the first line updates the first-node itself.
void UnlinkNode(platform::Heap& heap, LineNode*& node);

// Replaces a node's text by a new heap string.
void ReplaceText(platform::Heap& heap, LineNode& node, std::string_view s);

std::uint32_t CountLines(const LineNode* first);
LineNode* LastNode(LineNode* first);

enum class LoadStatus {
  kComplete,
  kLowMemory,  // stopped early: the budget fell below the low-memory limit
  kReadError,  // the file could not be read to its end
  kCannotOpen,
};

// Reads a text file into a new chain stored in `first` (whatever `first` held
// is released), from its canonical form (platform/textfile.h; `format`, when
// given, receives that of the text before any Ctrl+Z). Lines end at CR (with
// one LF following it), at Ctrl+Z (which also ends the text) and after 255
// characters. Whatever was read before an early stop is kept.
// `splits`, when given, receives one entry for each line that a cut after 255
// characters began: the number of the file line it came from, in order (a
// file line of 600 characters gives two entries). Empty when no line was cut.
LoadStatus LoadLines(platform::Heap& heap, std::string_view file, LineNode*& first,
                     platform::TextFormat* format = nullptr,
                     std::vector<std::uint32_t>* splits = nullptr);
// The text takes the file's format.
LoadStatus LoadText(std::string_view file, EditorText& text,
                    std::vector<std::uint32_t>* splits = nullptr);

// The line of a text loaded with these splits at which line `fileLine` of its
// file begins.
std::uint32_t TextLineOf(const std::vector<std::uint32_t>& splits, std::uint32_t fileLine);

// Creates or replaces the file and writes every line, a line end between lines
// and none after the last, in the given format (CR LF and code page 437 by
// default). False (with *error an errno value) when the file is write-protected
// or cannot be created or written to the end; the old file is then unchanged
// (see platform::OutputFile).
// The German reason (CP437) for a failed write with this errno, as the
// messages "<reason>: nicht gespeichert!" give it.
std::string_view WriteFailure(int error);

bool SaveLines(std::string_view file, const LineNode* first, int* error = nullptr,
               platform::TextFormat format = {});
// In the text's own format.
bool SaveText(std::string_view file, const EditorText& text, int* error = nullptr);

}  // namespace editor
