#include "compiler/source.h"

#include <algorithm>

namespace compiler {

namespace {
// Large enough that a read costs little against its bytes, small enough to
// stay in the cache while the compile goes through it.
constexpr std::size_t kBlockSize = 64 * 1024;

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
}  // namespace

FileSource::FileSource(std::string_view name) {
  if (!file_.Open(name)) {
    failure_ = SourceFailure::kCannotOpen;
    error_ = file_.Error();
    return;
  }
  decoder_ = platform::TextDecoder(platform::ReadingFromEnvironment(),
                                   static_cast<std::size_t>(std::max<std::int64_t>(file_.Size(), 0)));
  block_.resize(kBlockSize);
  first_ = Read();
  if (first_.empty() && read_error_ != 0) {
    // Nothing of it could be read: as if it could not be opened.
    failure_ = SourceFailure::kCannotOpen;
    error_ = read_error_;
  }
}

// The next canonical bytes: empty only at the end or after a read error.
std::string_view FileSource::Read() {
  while (!ended_) {
    const std::size_t n =
        file_.Read(std::span(reinterpret_cast<std::uint8_t*>(block_.data()), block_.size()));
    if (n == 0) {
      ended_ = true;
      read_error_ = file_.Error();
      file_.Close();
      return decoder_.Finish();
    }
    const std::string_view canonical = decoder_.Take(std::string_view(block_.data(), n));
    if (!canonical.empty()) return canonical;
  }
  return {};
}

std::span<const std::uint8_t> FileSource::NextBlock() {
  if (failure_ != SourceFailure::kNone) return {};
  std::string_view bytes = first_;
  first_ = {};
  if (bytes.empty()) bytes = Read();
  if (bytes.empty() && read_error_ != 0) {
    failure_ = SourceFailure::kReadError;
    error_ = read_error_;
  }
  return Bytes(bytes);
}

}  // namespace compiler
