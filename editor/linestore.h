// The source text in memory: a doubly linked chain of lines, each line's
// characters in a heap block of exactly its length plus one, reading it from a
// text file and writing it back.
#pragma once

#include <cstdint>
#include <span>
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

struct EditorText;

// One change of a text as its observers learn of it: at line `line` (from 1),
// the lines in `removed` gave way to `inserted` lines, the first of which is
// `first` (none when nothing was inserted). Lines after them moved by the
// difference. The removed texts are valid during the call only.
struct TextChange {
  std::uint32_t line = 1;
  std::span<const std::string_view> removed;
  std::uint32_t inserted = 0;
  const LineNode* first = nullptr;
};

// Told of every change of a text made through the edit functions below.
class TextObserver {
 public:
  virtual ~TextObserver() = default;
  virtual void TextChanged(const EditorText& text, const TextChange& change) = 0;
  // The whole text was released or read anew (LoadText, FreeLines).
  virtual void TextReplaced(const EditorText& text) = 0;
};

// Owns its whole chain: every node and every node's heap string. The chain is
// released when the text is dropped, so no line can outlive its heap.
//
// Every change of the lines goes through the edit functions below: each
// advances `revision` and tells the observers, so that whatever keeps track
// of the text (the undo history, a copy on disk) learns of it in one place.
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
  // Advanced by every change; equal revisions mean an equal text.
  std::uint64_t revision = 0;
  std::vector<TextObserver*> observers;

  // The line store's own: a line whose number is known, from which the
  // number of a nearby line is counted (see LineNumberOf).
  LineNode* numbered = nullptr;
  std::uint32_t numbered_line = 0;
};

void AddObserver(EditorText& text, TextObserver* observer);
void RemoveObserver(EditorText& text, TextObserver* observer);

// The edit functions: the only ways the lines of a text change.
//
// Replaces a line's text (cut to 255 characters).
void ReplaceLine(EditorText& text, LineNode& node, std::string_view s);
// A new line holding s directly after `at`, or as the first line when at is
// none; returns it.
LineNode* InsertLineAfter(EditorText& text, LineNode* at, std::string_view s);
// Links a chain of lines of its own (built with InsertNodeAfter) into the
// text directly after `at`, or at the text's start when at is none; the text
// owns its lines from then on.
void InsertChainAfter(EditorText& text, LineNode* at, LineNode* chain);
// Takes the lines from `from` to `to` (inclusive, `to` at or after `from`) out
// of the text and gives them back as a chain of their own; the caller owns it.
LineNode* CutLines(EditorText& text, LineNode* from, LineNode* to);
// Removes and releases the lines from `from` to `to`, or one line.
void RemoveLines(EditorText& text, LineNode* from, LineNode* to);
void RemoveLine(EditorText& text, LineNode* node);

// The number of a line of the text, from 1; counted from the text's first line
// or from the line last changed, whichever is nearer.
std::uint32_t LineNumberOf(EditorText& text, const LineNode* node);
// The line with this number, or the last line when the text is shorter; none
// for a text without lines. Counted like LineNumberOf.
LineNode* LineAt(EditorText& text, std::uint32_t number);

// Releases every node from `first` to the end of its chain; first becomes none.
void FreeLines(platform::Heap& heap, LineNode*& first);
// The same for a whole text, which also forgets its file's format.
void FreeLines(EditorText& text);

// Chains of lines of their own, not (or not yet) part of a text: built line by
// line, joined and cut up before they go into a text with InsertChainAfter.
//
// Links a new node holding h directly after `at` (a chain of its own when at is
// none); `at` then refers to the new node.
void InsertNodeAfter(platform::Heap& heap, LineNode*& at, platform::HeapString h);
// Releases node and its text and links its neighbours to each other; node
// becomes none.
void UnlinkNode(platform::Heap& heap, LineNode*& node);
// Replaces a node's text by a new heap string.
void ReplaceText(platform::Heap& heap, LineNode& node, std::string_view s);
// Links the chain `rest` directly after `last`, the last node of its chain.
void AppendChain(LineNode* last, LineNode* rest);
// Cuts a chain after its first node and gives back the rest (none when the
// chain has one node); the first node is then a chain of its own.
LineNode* SplitChainAfterFirst(LineNode* chain);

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
// characters. Whatever was read before an early stop is kept. The file is
// read only as far as the heap's budget could hold its lines
// (platform::ReadTextUpTo), and its open does not wait (a FIFO without a
// writer gives an empty text); a directory cannot be opened.
// `splits`, when given, receives one entry for each line that a cut after 255
// characters began: the number of the file line it came from, in order (a
// file line of 600 characters gives two entries). Empty when no line was cut.
LoadStatus LoadLines(platform::Heap& heap, std::string_view file, LineNode*& first,
                     platform::TextFormat* format = nullptr,
                     std::vector<std::uint32_t>* splits = nullptr);
// The text takes the file's format.
LoadStatus LoadText(std::string_view file, EditorText& text,
                    std::vector<std::uint32_t>* splits = nullptr);
// The same from a file's bytes as they were read (`raw`, taken over), for a
// reader that has opened and checked the file itself: never kCannotOpen.
LoadStatus LoadTextFromBytes(std::string raw, EditorText& text);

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
