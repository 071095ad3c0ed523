// Fixtures for tests of file reading and writing: the plain reading switched
// on for a scope, and a small file system that runs full.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/textfile.h"

namespace file_test {

// Files are read byte for byte while it lives (ROVA_CP437=1), as a user forces it.
class PlainReading {
 public:
  PlainReading() {
    if (const char* v = std::getenv(platform::kPlainReadingVariable)) old_ = v;
    ::setenv(platform::kPlainReadingVariable, "1", 1);
  }
  ~PlainReading() {
    if (old_)
      ::setenv(platform::kPlainReadingVariable, old_->c_str(), 1);
    else
      ::unsetenv(platform::kPlainReadingVariable);
  }
  PlainReading(const PlainReading&) = delete;
  PlainReading& operator=(const PlainReading&) = delete;

 private:
  std::optional<std::string> old_;
};

// A 64 KB tmpfs of its own, mounted for the fixture's life. Mounting needs
// root (or CAP_SYS_ADMIN); where it is refused, mounted() is false and the
// test skips.
class SmallDisk {
 public:
  SmallDisk() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "rova_disk_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    path_ = tmpl;
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0;
    if (!mounted_) error_ = errno;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  std::string why_not() const { return "cannot mount a tmpfs: " + std::string(std::strerror(error_)); }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Fills what is left of the disk with a file of its own.
  void Fill() const {
    const int fd = ::open(File("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    static const char block[4096] = {};
    while (::write(fd, block, sizeof block) > 0) {
    }
    while (::write(fd, block, 1) > 0) {
    }
    ::close(fd);
  }

 private:
  std::string path_;
  bool mounted_ = false;
  int error_ = 0;
};

}  // namespace file_test
