#include "compiler/source.h"

#include <algorithm>

namespace compiler {

namespace {
constexpr std::size_t kBlockSize = 64 * 1024;
}

FileSource::FileSource(std::string_view name) {
  if (!file_.OpenText(name)) {
    failure_ = SourceFailure::kCannotOpen;
    error_ = file_.Error();
    return;
  }
  left_ = file_.Size();
  block_.resize(static_cast<std::size_t>(std::min<std::int64_t>(left_, kBlockSize)));
}

std::span<const std::uint8_t> FileSource::NextBlock() {
  if (left_ <= 0 || failure_ != SourceFailure::kNone) return {};
  const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left_, kBlockSize));
  std::size_t got = 0;
  while (got < want) {
    const std::size_t n = file_.Read(std::span(block_.data() + got, want - got));
    if (n == 0) break;
    got += n;
  }
  if (got == 0) {
    // A file that shrank while it was read ends early like a read error.
    failure_ = SourceFailure::kReadError;
    error_ = file_.Error();
    file_.Close();
    return {};
  }
  left_ -= static_cast<std::int64_t>(got);
  if (left_ == 0) file_.Close();
  return std::span(block_.data(), got);
}

}  // namespace compiler
