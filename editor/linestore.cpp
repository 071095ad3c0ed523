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

EditorText::~EditorText() { FreeLines(*this); }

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

void FreeLines(EditorText& text) {
  FreeLines(*text.heap, text.first);
  text.format = platform::TextFormat{};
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

LoadStatus LoadLines(Heap& heap, std::string_view file, LineNode*& first,
                     platform::TextFormat* format, std::vector<std::uint32_t>* splits) {
  FreeLines(heap, first);
  if (splits) splits->clear();
  // Nothing after the first Ctrl+Z is read: a line that reaches it ends there,
  // and so does the text.
  platform::TextFile text;
  const bool read_whole = platform::ReadTextFile(file, text, nullptr, platform::TextEnd::kCtrlZ);
  if (!read_whole && text.bytes.empty()) {
    platform::InputFile probe;
    if (!probe.Open(file)) return LoadStatus::kCannotOpen;
  }
  if (format) *format = text.format;

  const char* p = text.bytes.data();
  const char* const end = p + text.bytes.size();

  LoadStatus status = LoadStatus::kComplete;
  LineNode* last = nullptr;
  bool first_line = true;
  std::uint32_t file_line = 1;
  std::size_t unprobed = 0;
  while (p != end) {
    if (unprobed == 0) {
      if (platform::MaxFreeBlock(heap) < kLowMemoryLimit) {
        status = LoadStatus::kLowMemory;
        break;
      }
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
  if (!read_whole && status == LoadStatus::kComplete) status = LoadStatus::kReadError;
  return status;
}

LoadStatus LoadText(std::string_view file, EditorText& text, std::vector<std::uint32_t>* splits) {
  return LoadLines(*text.heap, file, text.first, &text.format, splits);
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

namespace {

using namespace platform::literals;

struct WriteFailureText {
  int error;
  std::string_view text;
};
constexpr WriteFailureText kWriteFailures[] = {
    {EACCES, "Schreibgeschützt"_cp},      {EPERM, "Schreibgeschützt"_cp},
    {EROFS, "Schreibgeschützt"_cp},       {ETXTBSY, "Schreibgeschützt"_cp},
    {ENOSPC, "Datenträger voll"_cp},      {EDQUOT, "Datenträger voll"_cp},
    {EFBIG, "Datenträger voll"_cp},       {ENOENT, "Ungültiger Dateiname"_cp},
    {ENOTDIR, "Ungültiger Dateiname"_cp}, {EISDIR, "Ungültiger Dateiname"_cp},
    {EINVAL, "Ungültiger Dateiname"_cp},  {ENAMETOOLONG, "Ungültiger Dateiname"_cp},
    {ELOOP, "Ungültiger Dateiname"_cp},
};

}  // namespace

std::string_view WriteFailure(int error) {
  for (const WriteFailureText& f : kWriteFailures)
    if (f.error == error) return f.text;
  using namespace platform::literals;
  return "Schreibfehler"_cp;
}

}  // namespace editor
