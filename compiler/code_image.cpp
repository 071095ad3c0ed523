#include "compiler/code_image.h"

#include <algorithm>
#include <span>

#include "compiler/errors.h"
#include "platform/files.h"

namespace compiler {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Digit d as the character with code 48 + d (d <= 9) or 55 + d, kept to a byte.
char DigitChar(int d) { return static_cast<char>((d <= 9 ? 48 + d : 55 + d) & 0xFF); }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

int DigitValue(char c) {
  const int code = static_cast<unsigned char>(c);
  return code > 64 ? code - 55 : code - 48;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> ProgramBytes(const CodeImage& image,
                                                          ProgramRule rule) {
  constexpr int kPageSize = 256;
  int count = 0;
  switch (rule) {
    case ProgramRule::kCompiled:
      count = image.CodeCounter;
      break;
    case ProgramRule::kWholePages:
      count = image.HighestAddress < 0 ? 0 : (image.HighestAddress / kPageSize + 1) * kPageSize;
      break;
    case ProgramRule::kTransfer:
      if (static_cast<std::uint16_t>(image.HighestAddress) <= 2) return std::nullopt;
      count = image.HighestAddress + 1;
      break;
  }
  const auto size = static_cast<std::size_t>(std::clamp(count, 0, kCodePositions));
  return std::span<const std::uint8_t>(image.CodeBytes.data(), size);
}

platform::String2 ByteToHex(int value) {
  const int b = value & 0xFF;
  platform::String2 s;
  s.push_back(kHexDigits[b >> 4]);
  s.push_back(kHexDigits[b & 15]);
  return s;
}

platform::String2 CheckedByteToHex(int value, std::int16_t& error_code) {
  if (value >= 0 && value <= 255) return ByteToHex(value);
  SetError(error_code, CompileError::kInvalidValue);
  platform::String2 s;
  s.push_back(DigitChar(value / 16));
  s.push_back(DigitChar(value % 16));
  return s;
}

std::int16_t HexToByte(std::string_view text, std::int16_t& error_code) {
  int digits[2] = {0, 0};
  for (std::size_t i = 0; i < 2; ++i) {
    if (i >= text.size()) {
      SetError(error_code, CompileError::kInvalidValue);
      continue;
    }
    if (!IsHexDigit(text[i])) SetError(error_code, CompileError::kInvalidValue);
    digits[i] = DigitValue(text[i]);
  }
  return static_cast<std::int16_t>(16 * digits[0] + digits[1]);
}

std::uint16_t LooseHexToByte(std::string_view text) {
  int digits[2] = {0, 0};
  for (std::size_t i = 0; i < 2 && i < text.size(); ++i)
    digits[i] = DigitValue(platform::UpperAscii(text[i]));
  return static_cast<std::uint16_t>(16 * digits[0] + digits[1]);
}

void RebuildCodeBytes(CodeImage& image, std::int16_t& error_code) {
  image.HighestAddress = static_cast<std::int16_t>(image.CodeCounter - 1);
  image.CodeBytes.fill(0);
  const int end = std::min<int>(image.CodeCounter, kCodePositions);
  for (int p = 0; p < end; ++p)
    image.CodeBytes[p] = static_cast<std::uint8_t>(HexToByte(image.CodeText[p], error_code) & 0xFF);
}

bool WriteCodeFile(const CodeImage& image, std::string_view name, int* error) {
  // A write-protected file (or a directory) is not ours to replace, even
  // where the rights would let us.
  if (const int refusal = platform::WriteRefusal(name); refusal != 0) {
    if (error != nullptr) *error = refusal;
    return false;
  }
  return platform::WriteWholeFile(name, *ProgramBytes(image, ProgramRule::kCompiled), error);
}

platform::String255 CodeFileNameFor(std::string_view source_name) {
  const std::size_t sep = source_name.find_last_of("\\/:");
  const std::size_t start = sep == std::string_view::npos ? 0 : sep + 1;
  std::string_view base = source_name;
  if (start + 1 < source_name.size()) {
    const std::size_t dot = source_name.find('.', start + 1);
    if (dot != std::string_view::npos) base = source_name.substr(0, dot);
  }
  platform::String255 name(base);
  name += ".BIN";
  return name;
}

}  // namespace compiler
