// Files as the program sees them: names are CP437 texts the way a DOS user
// writes them. Every operation reports failure by its result, never by throwing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The host path for a program file name: CP437 turned into UTF-8 and DOS
// backslashes into slashes.
std::string HostPath(std::string_view name);

// The host path under which an existing file is opened. When no file has the
// exact name, an entry of the same directory whose name matches it without
// regard to letter case is used (ROVA.TAB finds rova.tab); otherwise the exact
// path is returned.
std::string ResolveExisting(std::string_view name);

// A short German-free description of an errno value, for messages on stderr.
std::string ErrorString(int errnum);

// Reads a file byte by byte through a buffer.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  bool Open(std::string_view name);  // false and Error() set when it cannot be opened
  std::int64_t Size() const { return size_; }
  bool ReadByte(std::uint8_t& b);  // false at end of file or on a read error
  // Up to out.size() bytes; 0 at end of file or on a read error.
  std::size_t Read(std::span<std::uint8_t> out);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Error() const { return error_; }  // errno of the last failure, 0 if none

 private:
  int fd_ = -1;
  std::int64_t size_ = 0;
  int error_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
  std::size_t fill_ = 0;
};

// Creates (or replaces) a file and writes it. New files get the name as given.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  bool Create(std::string_view name);
  bool Write(std::span<const std::uint8_t> bytes);
  bool Write(std::string_view bytes);
  bool Close();  // false when anything written was lost
  int Error() const { return error_; }

 private:
  bool Flush();
  int fd_ = -1;
  int error_ = 0;
  std::vector<std::uint8_t> buffer_;
};

bool ReadWholeFile(std::string_view name, std::vector<std::uint8_t>& out, int* error = nullptr);
bool WriteWholeFile(std::string_view name, std::span<const std::uint8_t> bytes,
                    int* error = nullptr);

// True when the file can be opened for reading and writing; a directory or a
// write-protected file is false.
bool CanOpenReadWrite(std::string_view name);

}  // namespace platform
