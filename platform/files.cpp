#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/cp437.h"
#include "platform/short_string.h"

namespace platform {

std::string HostPath(std::string_view name) {
  std::string path = Cp437ToUtf8(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

}  // namespace

std::string ResolveExisting(std::string_view name) {
  std::string path = HostPath(name);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) == 0) return path;
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return path;
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (EqualNoCase(e->d_name, base)) {
      found = (slash == std::string::npos ? std::string() : dir) + e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found.empty() ? path : found;
}

std::string ErrorString(int errnum) { return std::strerror(errnum); }

InputFile::~InputFile() { Close(); }

bool InputFile::Open(std::string_view name) {
  Close();
  error_ = 0;
  const std::string path = ResolveExisting(name);
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    error_ = errno;
    Close();
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error_ = EISDIR;
    Close();
    return false;
  }
  size_ = st.st_size;
  buffer_.resize(64 * 1024);
  pos_ = fill_ = 0;
  return true;
}

bool InputFile::ReadByte(std::uint8_t& b) {
  if (pos_ == fill_) {
    if (fd_ < 0) return false;
    ssize_t n;
    do {
      n = ::read(fd_, buffer_.data(), buffer_.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      if (n < 0) error_ = errno;
      return false;
    }
    pos_ = 0;
    fill_ = static_cast<std::size_t>(n);
  }
  b = buffer_[pos_++];
  return true;
}

std::size_t InputFile::Read(std::span<std::uint8_t> out) {
  std::size_t done = std::min(out.size(), fill_ - pos_);
  std::copy_n(buffer_.data() + pos_, done, out.data());
  pos_ += done;
  if (done == out.size() || fd_ < 0) return done;
  ssize_t n;
  do {
    n = ::read(fd_, out.data() + done, out.size() - done);
  } while (n < 0 && errno == EINTR);
  if (n < 0) error_ = errno;
  return done + static_cast<std::size_t>(std::max<ssize_t>(n, 0));
}

void InputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pos_ = fill_ = 0;
}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Create(std::string_view name) {
  Close();
  error_ = 0;
  // An existing file is replaced under its own (perhaps differently cased) name.
  const std::string path = ResolveExisting(name);
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  return true;
}

bool OutputFile::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return false;
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  return buffer_.size() < 64 * 1024 || Flush();
}

bool OutputFile::Write(std::string_view bytes) {
  return Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool OutputFile::Flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      buffer_.clear();
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
  return true;
}

bool OutputFile::Close() {
  if (fd_ < 0) return error_ == 0;
  bool ok = Flush() && error_ == 0;
  if (::close(fd_) != 0 && ok) {
    error_ = errno;
    ok = false;
  }
  fd_ = -1;
  return ok;
}

bool ReadWholeFile(std::string_view name, std::vector<std::uint8_t>& out, int* error) {
  InputFile f;
  out.clear();
  if (!f.Open(name)) {
    if (error) *error = f.Error();
    return false;
  }
  out.reserve(static_cast<std::size_t>(f.Size()));
  std::uint8_t b;
  while (f.ReadByte(b)) out.push_back(b);
  if (error) *error = f.Error();
  return f.Error() == 0;
}

bool WriteWholeFile(std::string_view name, std::span<const std::uint8_t> bytes, int* error) {
  OutputFile f;
  const bool ok = f.Create(name) && f.Write(bytes) && f.Close();
  if (error) *error = ok ? 0 : f.Error();
  return ok;
}

bool CanOpenReadWrite(std::string_view name) {
  const std::string path = ResolveExisting(name);
  // Root may open anything; a file without any write bit still counts as protected.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    return false;
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace platform
