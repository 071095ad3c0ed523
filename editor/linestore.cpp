#include "editor/linestore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "platform/cp437.h"
#include "platform/files.h"

namespace editor {

using platform::Heap;
using platform::HeapString;

// Whoever watched the text may be gone by now: nobody is told.
EditorText::~EditorText() { FreeLines(*heap, first); }

namespace {

LineNode* NewNode(Heap& heap, HeapString h) {
  void* block = platform::HeapAllocate(heap, sizeof(LineNode));
  auto* node = new (block) LineNode;
  node->text = h;
  return node;
}

void DeleteNode(Heap& heap, LineNode* node) {
  platform::FreeHeapString(heap, node->text);
  node->~LineNode();
  platform::HeapRelease(heap, node, sizeof(LineNode));
}

// The heap a line costs at most: its node and a heap string of 255 characters.
constexpr std::size_t kMaxLineCost = sizeof(LineNode) + kMaxLineLength + 1;

// How many more lines can be read before the free-block probe could answer
// below the low-memory limit: up to then the probe is known to pass.
std::size_t LinesBeforeLowMemory(const Heap& heap) {
  const std::size_t free = heap.in_use >= heap.budget ? 0 : heap.budget - heap.in_use;
  return free < kLowMemoryLimit ? 0 : (free - kLowMemoryLimit) / kMaxLineCost;
}

}  // namespace

void FreeLines(Heap& heap, LineNode*& first) {
  LineNode* n = first;
  while (n != nullptr) {
    LineNode* next = n->next;
    DeleteNode(heap, n);
    n = next;
  }
  first = nullptr;
}

namespace {

void Forget(EditorText& text) {
  text.numbered = nullptr;
  text.numbered_line = 0;
}

void Replaced(EditorText& text) {
  Forget(text);
  ++text.revision;
  for (TextObserver* o : text.observers) o->TextReplaced(text);
}

void Changed(EditorText& text, std::uint32_t line, std::span<const std::string_view> removed,
             std::uint32_t inserted, const LineNode* first) {
  ++text.revision;
  const TextChange change{line, removed, inserted, first};
  for (TextObserver* o : text.observers) o->TextChanged(text, change);
}

void Remember(EditorText& text, LineNode* node, std::uint32_t line) {
  text.numbered = node;
  text.numbered_line = node != nullptr ? line : 0;
}

std::uint32_t ChainLength(const LineNode* chain) {
  std::uint32_t n = 0;
  for (; chain != nullptr; chain = chain->next) ++n;
  return n;
}

}  // namespace

void FreeLines(EditorText& text) {
  FreeLines(*text.heap, text.first);
  text.format = platform::TextFormat{};
  Replaced(text);
}

void AddObserver(EditorText& text, TextObserver* observer) {
  if (std::find(text.observers.begin(), text.observers.end(), observer) == text.observers.end())
    text.observers.push_back(observer);
}

void RemoveObserver(EditorText& text, TextObserver* observer) {
  std::erase(text.observers, observer);
}

std::uint32_t LineNumberOf(EditorText& text, const LineNode* target) {
  if (target == nullptr) return 0;
  // Three walks at once: back and forth from the line last numbered, and on
  // from the first line, which ends the search in any case.
  LineNode* back = text.numbered;
  LineNode* on = text.numbered;
  std::uint32_t backLine = text.numbered_line, onLine = text.numbered_line;
  LineNode* fromFirst = text.first;
  LineNode* const node = const_cast<LineNode*>(target);
  std::uint32_t firstLine = 1;
  for (;;) {
    if (fromFirst == node) {
      Remember(text, node, firstLine);
      return firstLine;
    }
    if (on == node) {
      Remember(text, node, onLine);
      return onLine;
    }
    if (back == node) {
      Remember(text, node, backLine);
      return backLine;
    }
    if (fromFirst == nullptr) return 0;  // not a line of this text
    fromFirst = fromFirst->next;
    ++firstLine;
    if (on != nullptr) {
      on = on->next;
      ++onLine;
    }
    if (back != nullptr) {
      back = back->prev;
      --backLine;
    }
  }
}

LineNode* LineAt(EditorText& text, std::uint32_t number) {
  if (text.first == nullptr) return nullptr;
  if (number < 1) number = 1;
  LineNode* n = text.first;
  std::uint32_t at = 1;
  if (text.numbered != nullptr) {
    const std::uint32_t fromNumbered = text.numbered_line > number ? text.numbered_line - number
                                                                  : number - text.numbered_line;
    if (fromNumbered < number - 1) {
      n = text.numbered;
      at = text.numbered_line;
    }
  }
  while (at > number && n->prev != nullptr) {
    n = n->prev;
    --at;
  }
  while (at < number && n->next != nullptr) {
    n = n->next;
    ++at;
  }
  Remember(text, n, at);
  return n;
}

void ReplaceLine(EditorText& text, LineNode& node, std::string_view s) {
  const std::uint32_t line = LineNumberOf(text, &node);
  const HeapString old = node.text;
  node.text = platform::NewHeapString(*text.heap, s);
  const std::string_view removed[] = {old.view()};
  Changed(text, line, removed, 1, &node);
  platform::FreeHeapString(*text.heap, old);
}

LineNode* InsertLineAfter(EditorText& text, LineNode* at, std::string_view s) {
  LineNode* node = nullptr;
  InsertNodeAfter(*text.heap, node, platform::NewHeapString(*text.heap, s));
  InsertChainAfter(text, at, node);
  return node;
}

void InsertChainAfter(EditorText& text, LineNode* at, LineNode* chain) {
  if (chain == nullptr) return;
  const std::uint32_t line = at != nullptr ? LineNumberOf(text, at) + 1 : 1;
  const std::uint32_t count = ChainLength(chain);
  LineNode* last = LastNode(chain);
  LineNode* after = at != nullptr ? at->next : text.first;
  chain->prev = at;
  last->next = after;
  if (after != nullptr) after->prev = last;
  if (at != nullptr)
    at->next = chain;
  else
    text.first = chain;
  Remember(text, chain, line);
  Changed(text, line, {}, count, chain);
}

LineNode* CutLines(EditorText& text, LineNode* from, LineNode* to) {
  const std::uint32_t line = LineNumberOf(text, from);
  LineNode* before = from->prev;
  LineNode* after = to->next;
  if (before != nullptr)
    before->next = after;
  else
    text.first = after;
  if (after != nullptr) after->prev = before;
  from->prev = nullptr;
  to->next = nullptr;
  if (before != nullptr)
    Remember(text, before, line - 1);
  else
    Remember(text, after, 1);
  if (!text.observers.empty()) {
    std::vector<std::string_view> removed;
    for (const LineNode* n = from; n != nullptr; n = n->next) removed.push_back(n->text.view());
    Changed(text, line, removed, 0, nullptr);
  } else {
    ++text.revision;
  }
  return from;
}

void RemoveLines(EditorText& text, LineNode* from, LineNode* to) {
  LineNode* gone = CutLines(text, from, to);
  FreeLines(*text.heap, gone);
}

void RemoveLine(EditorText& text, LineNode* node) { RemoveLines(text, node, node); }

void AppendChain(LineNode* last, LineNode* rest) {
  last->next = rest;
  if (rest != nullptr) rest->prev = last;
}

LineNode* SplitChainAfterFirst(LineNode* chain) {
  LineNode* rest = chain->next;
  chain->next = nullptr;
  if (rest != nullptr) rest->prev = nullptr;
  return rest;
}

void InsertNodeAfter(Heap& heap, LineNode*& at, HeapString h) {
  LineNode* node = NewNode(heap, h);
  if (at != nullptr) {
    node->prev = at;
    node->next = at->next;
    if (at->next != nullptr) at->next->prev = node;
    at->next = node;
  }
  at = node;
}

void UnlinkNode(Heap& heap, LineNode*& node) {
  if (node == nullptr) return;
  if (node->prev != nullptr) node->prev->next = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  DeleteNode(heap, node);
  node = nullptr;
}

void ReplaceText(Heap& heap, LineNode& node, std::string_view s) {
  const HeapString fresh = platform::NewHeapString(heap, s);
  platform::FreeHeapString(heap, node.text);
  node.text = fresh;
}

std::uint32_t CountLines(const LineNode* first) {
  std::uint32_t n = 0;
  for (; first != nullptr; first = first->next) ++n;
  return n;
}

LineNode* LastNode(LineNode* first) {
  if (first == nullptr) return nullptr;
  while (first->next != nullptr) first = first->next;
  return first;
}

namespace {

// The lines of a canonical text, as many as the budget lets in.
LoadStatus MakeLines(Heap& heap, std::string_view text, LineNode*& first,
                     std::vector<std::uint32_t>* splits) {
  const char* p = text.data();
  const char* const end = p + text.size();

  LineNode* last = nullptr;
  bool first_line = true;
  std::uint32_t file_line = 1;
  std::size_t unprobed = 0;
  while (p != end) {
    if (unprobed == 0) {
      if (platform::MaxFreeBlock(heap) < kLowMemoryLimit) return LoadStatus::kLowMemory;
      unprobed = LinesBeforeLowMemory(heap);
    } else {
      --unprobed;
    }
    if (first_line) {
      first_line = false;
    } else if (*p == 13) {
      // The previous line's end; a line cut after 255 characters has none.
      ++p;
      if (p != end && *p == 10) ++p;
      ++file_line;
    } else if (splits) {
      splits->push_back(file_line);
    }
    const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(end - p), kMaxLineLength);
    const void* cr = std::memchr(p, 13, room);
    const char* stop = cr ? static_cast<const char*>(cr) : p + room;
    InsertNodeAfter(heap, last, platform::NewHeapString(heap, std::string_view(p, static_cast<std::size_t>(stop - p))));
    if (first == nullptr) first = last;
    p = stop;
  }
  return LoadStatus::kComplete;
}

}  // namespace

LoadStatus LoadLines(Heap& heap, std::string_view file, LineNode*& first,
                     platform::TextFormat* format, std::vector<std::uint32_t>* splits) {
  FreeLines(heap, first);
  if (splits) splits->clear();
  platform::ReadableFile in;
  if (!in.Open(platform::ResolveExisting(file))) return LoadStatus::kCannotOpen;
  // Nothing after the first Ctrl+Z is read: a line that reaches it ends there,
  // and so does the text. Every line costs more heap than the canonical bytes
  // it holds, so no more of the file is read than the budget's room.
  const std::size_t room = heap.in_use >= heap.budget ? 0 : heap.budget - heap.in_use;
  platform::TextFile text;
  const platform::TextRead read =
      platform::ReadTextUpTo(in, room, text, platform::TextEnd::kCtrlZ);
  in.Close();
  if (format) *format = text.format;
  LoadStatus status = MakeLines(heap, text.bytes, first, splits);
  if (status == LoadStatus::kComplete && read == platform::TextRead::kError)
    status = LoadStatus::kReadError;
  // Only a text that the budget could not hold stops the reading.
  if (status == LoadStatus::kComplete && read == platform::TextRead::kStopped)
    status = LoadStatus::kLowMemory;
  return status;
}

LoadStatus LoadText(std::string_view file, EditorText& text, std::vector<std::uint32_t>* splits) {
  const LoadStatus status = LoadLines(*text.heap, file, text.first, &text.format, splits);
  Replaced(text);
  return status;
}

LoadStatus LoadTextFromBytes(std::string raw, EditorText& text) {
  FreeLines(*text.heap, text.first);
  text.format = platform::DecodeFileBytes(raw, platform::TextEnd::kCtrlZ);
  const LoadStatus status = MakeLines(*text.heap, raw, text.first, nullptr);
  Replaced(text);
  return status;
}

std::uint32_t TextLineOf(const std::vector<std::uint32_t>& splits, std::uint32_t fileLine) {
  const auto before = std::lower_bound(splits.begin(), splits.end(), fileLine) - splits.begin();
  return fileLine + static_cast<std::uint32_t>(before);
}

bool SaveLines(std::string_view file, const LineNode* first, int* error,
               platform::TextFormat format) {
  auto fail = [&](int e) {
    if (error) *error = e;
    return false;
  };
  // A write-protected file is not written over, even by a user the host would
  // let do it: it was protected on purpose.
  if (const int refused = platform::WriteRefusal(file); refused != 0) return fail(refused);
  platform::OutputFile out;
  if (!out.Create(file)) return fail(out.Error());
  const std::string_view line_end = platform::LineEndBytes(format);
  std::string chunk(platform::ByteOrderMark(format));
  bool ok = true;
  for (const LineNode* n = first; n != nullptr && ok; n = n->next) {
    platform::EncodeChars(n->text.view(), format, chunk);
    if (n->next != nullptr) chunk += line_end;
    if (chunk.size() >= 256 * 1024) {
      ok = out.Write(chunk);
      chunk.clear();
    }
  }
  if (ok && !chunk.empty()) ok = out.Write(chunk);
  if (!out.Close() || !ok) return fail(out.Error() != 0 ? out.Error() : EIO);
  if (error) *error = 0;
  return true;
}

bool SaveText(std::string_view file, const EditorText& text, int* error) {
  return SaveLines(file, text.first, error, text.format);
}

std::string_view WriteFailure(int error) { return platform::WriteFailureText(error); }

}  // namespace editor
