// The bytes a compile reads, a block at a time: a file as it lies on disk, or
// a text already held in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/textfile.h"

namespace compiler {

// Why a compile had no source to translate.
enum class SourceFailure : std::uint8_t {
  kNone,
  kCannotOpen,
  kReadError,         // it ended before its size, or a read failed
  kWorkingFileStale,  // the working file holds an older text than the editor's
};

class SourceReader {
 public:
  virtual ~SourceReader() = default;
  // The next bytes; empty at the end of the source and when reading failed.
  virtual std::span<const std::uint8_t> NextBlock() = 0;
  // kCannotOpen before the first block, kReadError after an empty one.
  SourceFailure failure() const { return failure_; }
  int error() const { return error_; }  // errno, 0 when not known

 protected:
  SourceFailure failure_ = SourceFailure::kNone;
  int error_ = 0;
};

// A source file in its canonical form (code page 437, CR LF; see
// platform/textfile.h): an LF or UTF-8 file reads as its CR LF twin. A CR LF
// file in code page 437 comes block by block as it is read, never whole.
class FileSource : public SourceReader {
 public:
  explicit FileSource(std::string_view name);
  std::span<const std::uint8_t> NextBlock() override;
  // What the bytes given so far were on disk (see TextDecoder).
  platform::TextDecoder::Seen seen() const { return decoder_.seen(); }

 private:
  std::string_view Read();
  platform::InputFile file_;
  platform::TextDecoder decoder_;
  std::vector<char> block_;
  std::string_view first_;  // read by the constructor, not yet given
  bool ended_ = false;
  int read_error_ = 0;
};

// Bytes in memory, as one block.
class BufferSource : public SourceReader {
 public:
  explicit BufferSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  explicit BufferSource(std::string_view bytes)
      : bytes_(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) {}
  std::span<const std::uint8_t> NextBlock() override {
    const auto b = bytes_;
    bytes_ = {};
    return b;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace compiler
