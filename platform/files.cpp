#include "platform/files.h"

#include <dirent.h>
#include <time.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/cp437.h"
#include "platform/short_string.h"
#include "platform/textfile.h"

namespace platform {

std::string HostPath(std::string_view name) {
  std::string path;
  path.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == kRawNameByte) {
      // A mark cut off at the end of a full name stands for nothing.
      if (++i < name.size()) path += name[i];
      continue;
    }
    const auto b = static_cast<std::uint8_t>(c);
    if (c == '\\')
      path += '/';
    else if (b < 0x80)
      path += c;
    else
      AppendUtf8(path, kCp437Glyphs[b]);
  }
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

namespace {

using namespace literals;

struct WriteFailureReason {
  int errnum;
  std::string_view text;
};
constexpr WriteFailureReason kWriteFailures[] = {
    {EACCES, "Schreibgeschützt"_cp},      {EPERM, "Schreibgeschützt"_cp},
    {EROFS, "Schreibgeschützt"_cp},       {ETXTBSY, "Schreibgeschützt"_cp},
    {ENOSPC, "Datenträger voll"_cp},      {EDQUOT, "Datenträger voll"_cp},
    {EFBIG, "Datenträger voll"_cp},       {ENOENT, "Ungültiger Dateiname"_cp},
    {ENOTDIR, "Ungültiger Dateiname"_cp}, {EISDIR, "Ungültiger Dateiname"_cp},
    {EINVAL, "Ungültiger Dateiname"_cp},  {ENAMETOOLONG, "Ungültiger Dateiname"_cp},
    {ELOOP, "Ungültiger Dateiname"_cp},
};

}  // namespace

std::string_view WriteFailureText(int errnum) {
  for (const WriteFailureReason& f : kWriteFailures)
    if (f.errnum == errnum) return f.text;
  return "Schreibfehler"_cp;
}

int AppendWholeLine(int fd, std::string_view line) {
  // Where the line begins: with O_APPEND every write goes to the end.
  const off_t start = ::lseek(fd, 0, SEEK_END);
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : ENOSPC;
      if (done > 0 && start >= 0) {
        int r;
        do {
          r = ::ftruncate(fd, start);
        } while (r != 0 && errno == EINTR);
      }
      return e;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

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
  buffer_.clear();  // the first read makes room; a text open replaces it at once
  pos_ = fill_ = 0;
  return true;
}

bool InputFile::OpenText(std::string_view name, bool stop_at_ctrl_z) {
  Close();
  error_ = 0;
  if (!Open(name)) return false;
  ::close(fd_);
  fd_ = -1;
  TextFile file;
  int error = 0;
  const bool complete =
      ReadTextFile(name, file, &error, stop_at_ctrl_z ? TextEnd::kCtrlZ : TextEnd::kFileEnd);
  if (!complete && file.bytes.empty() && error != 0) {
    // Gone or unreadable between the two opens: as if it could not be opened.
    error_ = error;
    return false;
  }
  buffer_ = std::move(file.bytes);
  text_ = true;
  pos_ = 0;
  fill_ = buffer_.size();
  // A reader that goes by the size meets the failed byte after the last one read.
  size_ = static_cast<std::int64_t>(fill_) + (complete ? 0 : 1);
  text_error_ = complete ? 0 : (error != 0 ? error : EIO);
  return true;
}

bool InputFile::Refill(std::uint8_t& b) {
  if (text_) {
    if (text_error_ != 0) error_ = text_error_;
    return false;
  }
  if (fd_ < 0) return false;
  if (buffer_.size() < 64 * 1024) buffer_.resize(64 * 1024);
  ssize_t n;
  do {
    n = ::read(fd_, buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n < 0) error_ = errno;
    return false;
  }
  pos_ = 1;
  fill_ = static_cast<std::size_t>(n);
  b = static_cast<std::uint8_t>(buffer_[0]);
  return true;
}

std::size_t InputFile::Read(std::span<std::uint8_t> out) {
  const std::size_t done = std::min(out.size(), fill_ - pos_);
  if (done != 0) std::memcpy(out.data(), buffer_.data() + pos_, done);
  pos_ += done;
  if (done == out.size()) return done;
  if (text_) {
    if (done == 0 && text_error_ != 0) error_ = text_error_;
    return done;
  }
  if (fd_ < 0) return done;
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
  text_ = false;
  text_error_ = 0;
  pos_ = fill_ = 0;
}

namespace {

// Reads the whole file in large blocks; `Bytes` is a byte vector or string.
template <typename Bytes>
bool ReadAll(std::string_view name, Bytes& out, int* error) {
  out.clear();
  auto fail = [&](int e) {
    if (error) *error = e;
    return false;
  };
  const std::string path = ResolveExisting(name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return fail(e);
  }
  // One byte more than the size, so that the end is seen in the same read.
  std::size_t have = 0;
  // A file that tells no size (a pipe, a /proc file) starts with a block.
  out.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 64 * 1024);
  int e = 0;
  for (;;) {
    if (have == out.size()) out.resize(out.size() * 2);
    const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) e = errno;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(have);
  if (error) *error = e;
  return e == 0;
}

// The path a name finally refers to: symbolic links followed, a relative one
// from its own directory. A missing file ends the chain (a dangling link's
// target is created); a loop is left to the open to report.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return path;
    link.resize(static_cast<std::size_t>(n));
    if (link[0] != '/') {
      const auto slash = path.rfind('/');
      if (slash != std::string::npos) link = path.substr(0, slash + 1) + link;
    }
    path = std::move(link);
  }
  return path;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside `target`, named after it; -1 with errno set when none can
// be made.
int OpenTemporary(const std::string& target, std::string& temp) {
  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  std::uint64_t seed = static_cast<std::uint64_t>(ts.tv_nsec) ^
                       (static_cast<std::uint64_t>(::getpid()) << 32) ^
                       static_cast<std::uint64_t>(ts.tv_sec);
  constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 64; ++attempt) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    std::string suffix;
    for (std::uint64_t v = seed >> 16; suffix.size() < 6; v /= 36) suffix += kDigits[v % 36];
    temp = dir + "." + base + "." + suffix + "~";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Errors of making a file beside the target after which writing in place can
// still work.
bool InPlaceMayWork(int e) {
  return e == EACCES || e == EPERM || e == ENAMETOOLONG || e == EEXIST || e == EINVAL;
}

void SyncDirectory(const std::string& path) {
  const int fd = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

ReadableFile::~ReadableFile() { Close(); }

bool ReadableFile::Open(const std::string& host_path, bool follow_link) {
  Close();
  error_ = 0;
  size_ = 0;
  owner_ = mode_ = 0;
  modified_ns_ = 0;
  const int flags =
      O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  fd_ = ::open(host_path.c_str(), flags);
  if (fd_ < 0) {
    error_ = errno;
    struct stat st;
    if (error_ == ENOENT || error_ == ENOTDIR)
      kind_ = FileKind::kMissing;
    else if (error_ == ELOOP && !follow_link && ::lstat(host_path.c_str(), &st) == 0 &&
             S_ISLNK(st.st_mode))
      kind_ = FileKind::kLink;
    else
      kind_ = FileKind::kUnreadable;
    return false;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    error_ = errno;
    Close();
    kind_ = FileKind::kUnreadable;
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    Close();
    error_ = EISDIR;
    kind_ = FileKind::kDirectory;
    return false;
  }
  kind_ = S_ISREG(st.st_mode) ? FileKind::kRegular : FileKind::kSpecial;
  size_ = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  owner_ = st.st_uid;
  mode_ = st.st_mode & 07777;
  modified_ns_ = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // From here on a read waits for what a pipe or a device has to give.
  const int fl = ::fcntl(fd_, F_GETFL);
  if (fl >= 0) ::fcntl(fd_, F_SETFL, fl & ~O_NONBLOCK);
  return true;
}

void ReadableFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ReadableFile::Read(std::string& out, std::size_t most) {
  if (fd_ < 0) return false;
  std::size_t have = out.size();
  const std::size_t end = most > std::numeric_limits<std::size_t>::max() - have
                              ? std::numeric_limits<std::size_t>::max()
                              : have + most;
  // Room for what the file told of its size and one byte more, so that its
  // end is seen in the same read; in blocks where it told nothing or more.
  constexpr std::size_t kBlock = 1 << 20;
  const std::size_t told = size_ < kBlock ? static_cast<std::size_t>(size_) + 1 : kBlock;
  while (have < end) {
    if (out.size() == have) out.resize(have + std::min(end - have, std::max(told, out.size())));
    const ssize_t n = ::read(fd_, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      out.resize(have);
      if (n == 0) return true;
      error_ = errno;
      return false;
    }
    have += static_cast<std::size_t>(n);
  }
  out.resize(have);
  return true;
}

bool IsSpecialFile(std::string_view name) {
  struct stat st;
  return ::stat(ResolveExisting(name).c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
         !S_ISDIR(st.st_mode);
}

bool ReadWholeFile(std::string_view name, std::vector<std::uint8_t>& out, int* error) {
  return ReadAll(name, out, error);
}

bool ReadWholeFile(std::string_view name, std::string& out, int* error) {
  return ReadAll(name, out, error);
}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Create(std::string_view name) {
  Close();
  error_ = 0;
  // An existing file is replaced under its own (perhaps differently cased) name.
  const std::string path = FollowLinks(ResolveExisting(name));
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists || S_ISREG(st.st_mode)) {
    if (exists) {
      // Whether the file may be written is the old file's to say, as when it
      // was opened for writing.
      const int probe = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      if (probe < 0) {
        error_ = errno;
        return false;
      }
      ::close(probe);
    }
    std::string temp;
    const int fd = OpenTemporary(path, temp);
    if (fd >= 0) {
      // A file of another owner or group that we may not hand back to them
      // is written in place rather than taken over.
      const bool keeps_owner =
          !exists || (st.st_uid == ::geteuid() && st.st_gid == ::getegid()) ||
          ::fchown(fd, st.st_uid, st.st_gid) == 0;
      if (keeps_owner && (!exists || ::fchmod(fd, st.st_mode & 07777) == 0)) {
        fd_ = fd;
        target_ = path;
        temp_ = std::move(temp);
        return true;
      }
      ::close(fd);
      ::unlink(temp.c_str());
    } else if (!InPlaceMayWork(errno)) {
      error_ = errno;
      return false;
    }
  }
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
  const bool replacing = !temp_.empty();
  if (ok && replacing && ::fsync(fd_) != 0) {
    error_ = errno;
    ok = false;
  }
  if (::close(fd_) != 0 && ok) {
    error_ = errno;
    ok = false;
  }
  fd_ = -1;
  if (replacing) {
    if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) {
      error_ = errno;
      ok = false;
    }
    if (ok)
      SyncDirectory(target_);
    else
      ::unlink(temp_.c_str());
    temp_.clear();
    target_.clear();
  }
  return ok;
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

int WriteRefusal(std::string_view name) {
  const std::string path = ResolveExisting(name);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (S_ISREG(st.st_mode) && !CanOpenReadWrite(name)) return EACCES;
  return 0;
}

std::uint64_t HashBytes(std::string_view bytes, std::uint64_t seed) {
  // Eight bytes a step, each step mixed by a multiply and a shift; good enough
  // to tell two texts apart, and fast enough for megabytes every second.
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = seed ^ (bytes.size() * kMul);
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 29;
    p += 8;
    n -= 8;
  }
  std::uint64_t w = 0;
  std::memcpy(&w, p, n);
  h = (h ^ w ^ (static_cast<std::uint64_t>(n) << 56)) * kMul;
  h ^= h >> 32;
  return h;
}

FileStamp StampOfBytes(std::string_view bytes) {
  return FileStamp{true, true, bytes.size(), HashBytes(bytes)};
}

FileStamp StampOf(std::string_view name) {
  FileStamp stamp;
  const std::string path = ResolveExisting(name);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return stamp;
  ReadableFile file;
  std::string bytes;
  bool read = file.Open(path) && file.kind() == FileKind::kRegular;
  if (read && file.size() <= kStampReadLimit) read = file.Read(bytes, kStampReadLimit + 1);
  if (read && (file.size() > kStampReadLimit || bytes.size() > kStampReadLimit)) {
    const std::int64_t told[] = {file.modified_ns(), static_cast<std::int64_t>(file.size())};
    stamp = FileStamp{true, true, file.size(),
                      HashBytes(std::string_view(reinterpret_cast<const char*>(told), sizeof told))};
    return stamp;
  }
  stamp = StampOfBytes(bytes);
  stamp.readable = read;
  return stamp;
}

namespace {

// The temporary file `temp` takes the name `path`, which no file may have.
int RenameNoReplace(const std::string& temp, const std::string& path) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // A file system without that rename: a second link fails as well where the
  // name is taken.
  if (::link(temp.c_str(), path.c_str()) != 0) return errno;
  ::unlink(temp.c_str());
  return 0;
}

bool WriteAtomically(std::string_view name, std::string_view bytes, int* error, unsigned mode,
                     bool replace) {
  const auto fail = [&](int e) {
    if (error) *error = e;
    return false;
  };
  const std::string path = HostPath(name);
  std::string temp;
  const int fd = OpenTemporary(path, temp);
  if (fd < 0) return fail(errno);
  bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  int e = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    e = errno;
    ok = false;
  }
  if (ok && replace && ::rename(temp.c_str(), path.c_str()) != 0) {
    e = errno;
    ok = false;
  }
  if (ok && !replace && (e = RenameNoReplace(temp, path)) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    return fail(e != 0 ? e : EIO);
  }
  SyncDirectory(path);
  if (error) *error = 0;
  return true;
}

}  // namespace

bool WriteFileAtomically(std::string_view name, std::string_view bytes, int* error,
                         unsigned mode) {
  return WriteAtomically(name, bytes, error, mode, true);
}

bool WriteNewFileAtomically(std::string_view name, std::string_view bytes, int* error,
                            unsigned mode) {
  return WriteAtomically(name, bytes, error, mode, false);
}

}  // namespace platform
