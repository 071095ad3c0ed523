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
// backslashes into slashes; a byte kept as it is (platform::HostNameToCp437)
// is that byte again.
std::string HostPath(std::string_view name);

// The host path under which an existing file is opened. When no file has the
// exact name, an entry of the same directory whose name matches it without
// regard to letter case is used (ROVA.TAB finds rova.tab); otherwise the exact
// path is returned.
std::string ResolveExisting(std::string_view name);

// A short German-free description of an errno value, for messages on stderr.
std::string ErrorString(int errnum);

// The German reason (CP437) for a file that could not be created or written,
// with this errno: the words of the messages "<reason>: nicht gespeichert!".
std::string_view WriteFailureText(int errnum);

// Appends one line (its line end included) to the file open for appending on
// fd, whole or not at all: when the write stops part way (a full disk, a file
// size limit), the file is cut back to where the line began, so that it ends
// with a whole line. 0, or the errno of the failure.
int AppendWholeLine(int fd, std::string_view line);

// Reads a file byte by byte through a buffer.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  bool Open(std::string_view name);  // false and Error() set when it cannot be opened
  // Opens a text file and reads it whole: the bytes and Size() are then its
  // canonical form (code page 437, CR LF; see platform/textfile.h), up to the
  // first Ctrl+Z when `stop_at_ctrl_z`. A read error shows at the byte where
  // reading stopped, as with Open.
  bool OpenText(std::string_view name, bool stop_at_ctrl_z = false);
  std::int64_t Size() const { return size_; }
  // False at end of file or on a read error.
  bool ReadByte(std::uint8_t& b) {
    if (pos_ == fill_) return Refill(b);
    b = static_cast<std::uint8_t>(buffer_[pos_++]);
    return true;
  }
  // Up to out.size() bytes; 0 at end of file or on a read error.
  std::size_t Read(std::span<std::uint8_t> out);
  void Close();
  bool IsOpen() const { return fd_ >= 0 || text_; }
  int Error() const { return error_; }  // errno of the last failure, 0 if none

 private:
  bool Refill(std::uint8_t& b);
  int fd_ = -1;
  bool text_ = false;
  int text_error_ = 0;  // a read error of OpenText, reported at the end of its bytes
  std::int64_t size_ = 0;
  int error_ = 0;
  std::string buffer_;
  std::size_t pos_ = 0;
  std::size_t fill_ = 0;
};

// Creates (or replaces) a file and writes it. New files get the name as given.
// An existing regular file is replaced only by a successful Close: the bytes go
// to a temporary file beside it, which is flushed to the disk and then renamed
// over it, with the old file's permission bits. A symbolic link is followed and
// its target replaced. When anything fails, the temporary file is removed and
// the old file stays exactly as it was. Where no file can be made beside it (a
// directory without write permission), and for a file of another owner or
// group that could not be handed back to them, the file is written in place,
// and a failure part way leaves it incomplete; devices and other special files
// are always written in place.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // closes as Close does

  bool Create(std::string_view name);
  bool Write(std::span<const std::uint8_t> bytes);
  bool Write(std::string_view bytes);
  bool Close();  // false when anything written was lost; the old file is then kept
  int Error() const { return error_; }

 private:
  bool Flush();
  int fd_ = -1;
  int error_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::string target_;  // the file a temporary file replaces on Close
  std::string temp_;
};

// What was found at a name opened with ReadableFile.
enum class FileKind : std::uint8_t {
  kRegular,
  kSpecial,     // a FIFO, a device or a socket
  kMissing,     // nothing of that name
  kLink,        // a symbolic link, where the name's own link is not followed
  kDirectory,
  kUnreadable,  // it could not be opened (error() says why)
};

// A file opened for reading without waiting at the open: it is made without
// blocking (a FIFO without a writer, a line without its carrier would hold it
// up), and the descriptor reads as usual afterwards. A directory is not
// opened. What the descriptor says of the file is kept, so that a reader
// checks the file it reads and not one that took its name meanwhile.
class ReadableFile {
 public:
  ReadableFile() = default;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  ~ReadableFile();

  // `host_path` as the host names it. With `follow_link` false a symbolic
  // link at the name itself is not opened (kLink). True for a regular or a
  // special file.
  bool Open(const std::string& host_path, bool follow_link = true);
  void Close();
  FileKind kind() const { return kind_; }
  int error() const { return error_; }  // errno of a failed open or read, 0 if none
  std::uint64_t size() const { return size_; }  // as the open found it
  unsigned owner() const { return owner_; }
  unsigned mode() const { return mode_; }  // the permission bits
  std::int64_t modified_ns() const { return modified_ns_; }
  // Appends the next bytes, up to `most` of them, to `out`: fewer only at the
  // end of the file. False on a read error (error() set); what came before
  // it is kept.
  bool Read(std::string& out, std::size_t most);

 private:
  int fd_ = -1;
  FileKind kind_ = FileKind::kMissing;
  int error_ = 0;
  std::uint64_t size_ = 0;
  unsigned owner_ = 0;
  unsigned mode_ = 0;
  std::int64_t modified_ns_ = 0;
};

// True when `name` is a FIFO, a device or a socket, also behind a symbolic
// link: no text is read from it or written through it.
bool IsSpecialFile(std::string_view name);

bool ReadWholeFile(std::string_view name, std::vector<std::uint8_t>& out, int* error = nullptr);
bool ReadWholeFile(std::string_view name, std::string& out, int* error = nullptr);
bool WriteWholeFile(std::string_view name, std::span<const std::uint8_t> bytes,
                    int* error = nullptr);

// True when the file can be opened for reading and writing; a directory or a
// write-protected file is false.
bool CanOpenReadWrite(std::string_view name);

// Why the file `name` may not be written over, as an errno value; 0 when it
// may. A file that is there counts as writable only when CanOpenReadWrite says
// so: any other regular file (a write-protected one, even for a user whom the
// host would let write it) gives EACCES, a directory EISDIR. A name of no file
// and a device (a terminal, /dev/null) may be written.
int WriteRefusal(std::string_view name);

// What a file held when it was last read or written, to tell later whether
// someone else has changed it since: its bytes' hash and size.
struct FileStamp {
  bool exists = false;
  bool readable = false;  // it could be read to the end
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// A regular file of up to kStampReadLimit bytes is told by its bytes; a larger
// one, which would cost too much to read whole each time, by its size and the
// time of its last change. Anything else that is there (a directory, a FIFO,
// a device) is not read: exists, and not readable.
constexpr std::uint64_t kStampReadLimit = std::uint64_t{64} << 20;
FileStamp StampOf(std::string_view name);
// The stamp of a file holding exactly `bytes`.
FileStamp StampOfBytes(std::string_view bytes);

// A fast 64-bit hash of a byte run, for telling texts apart; `seed` chains runs.
std::uint64_t HashBytes(std::string_view bytes, std::uint64_t seed = 0);

// Writes a whole file so that the name always holds either its old bytes or
// all the new ones, even after a crash or a power cut: into a hidden
// temporary file beside it (".<name>.<random>~"), flushed to the disk, then
// renamed over it, and the folder flushed. The file gets `mode` when new.
bool WriteFileAtomically(std::string_view name, std::string_view bytes, int* error = nullptr,
                         unsigned mode = 0600);
// The same for a name that no file has yet: where one is there (or comes
// while the bytes are written), nothing is written and the error is EEXIST,
// so that of two writers that want the name only one gets it.
bool WriteNewFileAtomically(std::string_view name, std::string_view bytes, int* error = nullptr,
                            unsigned mode = 0600);

}  // namespace platform
