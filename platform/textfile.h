// Text files as Linux editors write them. Inside, every text is code page 437
// with CR LF line ends (the canonical form); on disk a file may instead have
// LF line ends and be UTF-8. Reading gives the canonical bytes and the file's
// format; writing in that format gives back the same bytes, so a file keeps its
// line ends and encoding through any number of saves.
//
// A file is read as LF when it holds no CR and at least one LF. It is read as
// UTF-8 when it is valid UTF-8, holds at least one multi-byte sequence, and
// every character is one whose canonical byte converts back to the same
// sequence: ASCII (U+0000-U+007F) as itself, and the 128 characters of the code
// page's upper half (Ç ü é ... ■ and U+00A0 for 0xFF). The picture glyphs that
// the PC shows for 0x01-0x1F and 0x7F (☺, ♪, ⌂ ...) do not count: written back,
// their bytes would come out as control characters. A leading byte-order mark
// is kept and written back. Every other file is read and written byte for byte.
//
// ROVA_CP437=1 in the environment turns the detection off: every file is then
// read byte for byte, with only CR ending a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LineEnds : std::uint8_t { kCrLf, kLf };
enum class Encoding : std::uint8_t { kCp437, kUtf8 };

struct TextFormat {
  LineEnds line_ends = LineEnds::kCrLf;
  Encoding encoding = Encoding::kCp437;
  bool byte_order_mark = false;  // UTF-8 only
  friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

enum class TextReading : std::uint8_t {
  kDetect,  // LF and UTF-8 files are recognised
  kPlain,   // bytes as they stand
};

inline constexpr const char* kPlainReadingVariable = "ROVA_CP437";
// kPlain when ROVA_CP437 is set to anything but "" or "0".
TextReading ReadingFromEnvironment();

// The canonical form of a file's bytes (appended to `canonical`) and the
// format to write it back in.
TextFormat DecodeText(std::string_view raw, std::string& canonical,
                      TextReading reading = ReadingFromEnvironment());

// The file bytes of a whole canonical text, appended to `out`: the byte-order
// mark if the format has one, with LF line ends each CR LF as LF (a CR alone
// stays), in UTF-8 each byte as its character.
void EncodeText(std::string_view canonical, TextFormat format, std::string& out);
// Characters that hold no line end (one line's text) in the file's encoding.
void EncodeChars(std::string_view cp437, TextFormat format, std::string& out);
std::string_view LineEndBytes(TextFormat format);
std::string_view ByteOrderMark(TextFormat format);  // empty unless the file had one

// A file's canonical form a block at a time, from its bytes as they are read:
// in all, the bytes DecodeText gives for the whole. A block whose canonical
// form no later byte can change passes unchanged: any block when reading byte
// for byte, and each block after a CR while every byte so far is below 0x80
// (such a file is neither LF nor anything but ASCII so far). From the first
// block that leaves the format open, the bytes are held and converted at the
// end, so that a file read only in part converts as that part would.
class TextDecoder {
 public:
  // `expected`: about how many bytes the file holds (room for holding them).
  explicit TextDecoder(TextReading reading = ReadingFromEnvironment(), std::size_t expected = 0);
  // The canonical bytes that `raw`, the next bytes of the file, settles; they
  // stay valid until the next call.
  std::string_view Take(std::string_view raw);
  // At the end of the file, or where reading stopped: the bytes still held.
  std::string_view Finish();

  // What the bytes given out so far were on disk: ASCII alone, UTF-8 text, or
  // code page 437 bytes beyond ASCII (any file read byte for byte).
  enum class Seen : std::uint8_t { kAscii, kUtf8, kCp437 };
  Seen seen() const { return seen_; }

 private:
  Seen seen_ = Seen::kAscii;
  bool plain_;
  bool passed_ = false;  // some bytes went out unchanged
  bool seen_cr_ = false;
  bool holding_ = false;
  std::size_t expected_;
  std::size_t taken_ = 0;
  std::string held_;
  std::string out_;
};

// Where a reader's text ends. For the editor and the help viewer Ctrl+Z ends
// it, and nothing after it is read: the format is then that of the text before
// it, so that what they write back reads the same again.
enum class TextEnd : std::uint8_t {
  kFileEnd,  // every byte is text
  kCtrlZ,    // the text stops before the first Ctrl+Z (26)
};

// A file's canonical bytes. On a read error (false, *error set) `bytes` holds
// what was read before it.
struct TextFile {
  std::string bytes;
  TextFormat format;
};
bool ReadTextFile(std::string_view name, TextFile& out, int* error = nullptr,
                  TextEnd end = TextEnd::kFileEnd);
// The canonical form of a file's bytes read whole, in place (nothing from the
// first Ctrl+Z on for kCtrlZ), and the format to write it back in.
TextFormat DecodeFileBytes(std::string& bytes, TextEnd end = TextEnd::kFileEnd);

class ReadableFile;

// How far ReadTextUpTo read.
enum class TextRead : std::uint8_t {
  kWhole,    // to the end of the file, or to its first Ctrl+Z for kCtrlZ
  kStopped,  // before the end: what was read gives more than the room
  kError,    // a read error; `out` holds what came before it
};
// An open file's text (its canonical bytes and format into `out`), read only
// as far as `room` asks: reading stops once what was read gives more than
// `room` canonical bytes in any reading of it (an ASCII byte gives at least
// one, any other at least a third of one), so that a reader who can keep no
// more than `room` canonical bytes never misses a byte it could keep. A
// character cut off where reading stopped is left out, and the format is that
// of the part read. A file that never ends (a device) is read no further.
TextRead ReadTextUpTo(ReadableFile& file, std::size_t room, TextFile& out, TextEnd end,
                      int* error = nullptr);

// The same with ReadWholeFile's shape, for readers that take a byte vector.
bool ReadTextFile(std::string_view name, std::vector<std::uint8_t>& out, int* error = nullptr,
                  TextFormat* format = nullptr);

// Writes canonical text in the given format (through OutputFile: the old file
// is replaced only once the new one is complete).
bool WriteTextFile(std::string_view name, std::string_view canonical, TextFormat format,
                   int* error = nullptr);

}  // namespace platform
