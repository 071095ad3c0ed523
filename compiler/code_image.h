// The program code for the target: a hex-text form that the compile writes and
// a binary form that is saved, edited and transferred, plus the small hex
// conversions that the compiler, the hex editor and the transfer share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/short_string.h"

namespace compiler {

// 8 pages of 256 bytes.
constexpr int kCodePositions = 2048;

struct CodeImage {
  CodeImage() { CodeText.fill(platform::String2("00")); }

  // Hex-text form, one two-character text per code position. Held as "00"
  // until a compile writes it, so converting it never meets an empty text.
  std::array<platform::String2, kCodePositions> CodeText;
  // Binary form.
  std::array<std::uint8_t, kCodePositions> CodeBytes{};
  // During a compile the next free position; afterwards the number in use.
  std::int16_t CodeCounter = 2;
  // The last position of CodeBytes that belongs to the program.
  std::int16_t HighestAddress = 0;
  std::int16_t SizeLimit = 512;
  // The target page of position 0, as the last compile placed the code:
  // position p lies in page StartPage + p / 256. Each compile takes it from
  // its options; the jumps and addresses it writes depend on it.
  std::int16_t StartPage = 0;
};

// Which bytes of CodeBytes are the program: each of its users has its own rule.
enum class ProgramRule : std::uint8_t {
  // The code file of Compile > Save: positions 0 .. CodeCounter - 1, the code of
  // the last compile (none when CodeCounter <= 0).
  kCompiled,
  // Hexedit > Save: whole pages of 256 bytes, from page 0 through the one that
  // holds HighestAddress (none when HighestAddress < 0).
  kWholePages,
  // Run: positions 0 .. HighestAddress, but only when HighestAddress, taken as
  // unsigned, is above 2. An empty image (HighestAddress -1) thus still goes
  // through the line-state frame with no byte; 0 to 2 send nothing at all.
  kTransfer,
};

// The program under `rule`, never reaching past the image. Nothing (not an
// empty span) only where the rule says there is nothing to send.
std::optional<std::span<const std::uint8_t>> ProgramBytes(const CodeImage& image, ProgramRule rule);

// The two hex digits of the value's low 8 bits.
platform::String2 ByteToHex(int value);

// The compiler's conversion: outside 0-255 it sets error_code to 7 and still
// forms two characters from value/16 and value%16 (256 gives "G0").
platform::String2 CheckedByteToHex(int value, std::int16_t& error_code);

// Reads two upper-case hex digits. A character that is no digit, or a
// character missing from a shorter text, sets error_code to 7; the arithmetic
// is done anyway (a missing character counts as 0).
std::int16_t HexToByte(std::string_view text, std::int16_t& error_code);

// The same arithmetic after upper-casing, without any check (the hex editor).
// A missing character counts as 0.
std::uint16_t LooseHexToByte(std::string_view text);

// HighestAddress := CodeCounter - 1; CodeBytes := 0; then the hex-text form of
// positions 0 .. CodeCounter - 1 is converted (an invalid pair sets error 7).
void RebuildCodeBytes(CodeImage& image, std::int16_t& error_code);

// Writes CodeBytes[0 .. CodeCounter - 1] as raw bytes (an empty file when
// CodeCounter <= 0). False when the file cannot be created or written; *error
// then holds the errno.
bool WriteCodeFile(const CodeImage& image, std::string_view name, int* error = nullptr);

// The name Compile > Save writes the code under: the source name up to its
// first "." (looked for from the second character of the file name itself,
// not of the directories before it) and ".BIN".
platform::String255 CodeFileNameFor(std::string_view source_name);

}  // namespace compiler
