#include "editor/linestore.h"

#include <sys/stat.h>

#include <cerrno>
#include <new>
#include <string>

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

// The file as a byte stream with one byte of look-ahead.
class ByteReader {
 public:
  explicit ByteReader(platform::InputFile& f) : file_(f) {}
  bool Peek(std::uint8_t& b) {
    if (!has_) has_ = file_.ReadByte(byte_);
    b = byte_;
    return has_;
  }
  void Skip() { has_ = false; }

 private:
  platform::InputFile& file_;
  std::uint8_t byte_ = 0;
  bool has_ = false;
};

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

void FreeLines(EditorText& text) { FreeLines(*text.heap, text.first); }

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

LoadStatus LoadLines(Heap& heap, std::string_view file, LineNode*& first) {
  FreeLines(heap, first);
  platform::InputFile in;
  if (!in.Open(file)) return LoadStatus::kCannotOpen;
  ByteReader reader(in);
  LoadStatus status = LoadStatus::kComplete;
  LineNode* last = nullptr;
  bool first_line = true;
  std::string line;
  line.reserve(kMaxLineLength);
  std::uint8_t b = 0;
  for (;;) {
    if (!reader.Peek(b) || b == 26) break;
    if (platform::MaxFreeBlock(heap) < kLowMemoryLimit) {
      status = LoadStatus::kLowMemory;
      break;
    }
    if (first_line) {
      first_line = false;
    } else if (b == 13) {
      reader.Skip();
      if (reader.Peek(b) && b == 10) reader.Skip();
    }
    line.clear();
    while (line.size() < kMaxLineLength && reader.Peek(b) && b != 13 && b != 26) {
      line.push_back(static_cast<char>(b));
      reader.Skip();
    }
    InsertNodeAfter(heap, last, platform::NewHeapString(heap, line));
    if (first == nullptr) first = last;
  }
  if (in.Error() != 0 && status == LoadStatus::kComplete) status = LoadStatus::kReadError;
  in.Close();
  return status;
}

LoadStatus LoadText(std::string_view file, EditorText& text) {
  return LoadLines(*text.heap, file, text.first);
}

bool SaveLines(std::string_view file, const LineNode* first, int* error) {
  auto fail = [&](int e) {
    if (error) *error = e;
    return false;
  };
  // A write-protected file is not written over, even by a user the host would
  // let do it: it was protected on purpose.
  struct stat st;
  const std::string path = platform::ResolveExisting(file);
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
      return fail(EACCES);
  }
  platform::OutputFile out;
  if (!out.Create(file)) return fail(out.Error());
  bool ok = true;
  for (const LineNode* n = first; n != nullptr && ok; n = n->next) {
    ok = out.Write(n->text.view());
    if (ok && n->next != nullptr) ok = out.Write(std::string_view("\r\n", 2));
  }
  if (!out.Close() || !ok) return fail(out.Error() != 0 ? out.Error() : EIO);
  if (error) *error = 0;
  return true;
}

bool SaveText(std::string_view file, const EditorText& text, int* error) {
  return SaveLines(file, text.first, error);
}

}  // namespace editor
