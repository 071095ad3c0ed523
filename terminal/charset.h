// The character set the user's terminal speaks: UTF-8, or the one the user's
// locale names (ISO 8859-1, plain ASCII under LANG=C, ...). The program's
// texts are code page 437; this is where its glyphs become the terminal's
// bytes and the terminal's bytes become characters again. The tables are
// made once, with iconv, when the set is named.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace terminal {

// The name of the character set of the user's locale (LC_ALL, LC_CTYPE,
// LANG), as nl_langinfo(CODESET) gives it once setlocale(LC_CTYPE, "") has
// taken it from the environment. The program's own LC_CTYPE is put back as
// it was: nothing else of the program reads the locale.
std::string LocaleCodeset();
// Whether a codeset name is UTF-8 ("UTF-8", "utf8", ...).
bool IsUtf8Codeset(std::string_view name);

class Charset {
 public:
  // UTF-8.
  Charset();
  // The set of that name; a name iconv does not know is taken as ASCII.
  static Charset Named(std::string_view codeset);

  bool utf8() const { return utf8_; }
  const std::string& name() const { return name_; }

  // The bytes of a code page 437 glyph (platform::kCp437Glyphs) in the set;
  // empty where the set lacks it.
  const std::string& Glyph(std::uint8_t cp437) const { return glyphs_[cp437]; }
  // A UTF-8 text in the set, or nothing when the set lacks one of its characters.
  std::optional<std::string> FromUtf8(std::string_view utf8) const;

  // Reading typed bytes: `held` is a byte above 0x7F and what followed it.
  enum class Read {
    kChar,  // a whole character, in `c`
    kMore,  // the start of a character: its next byte is needed
    kNone,  // no character of the set: the first byte is dropped
  };
  Read Decode(std::string_view held, char32_t& c) const;

 private:
  bool utf8_ = true;
  std::string name_ = "UTF-8";
  std::array<std::string, 256> glyphs_{};
  // What each byte above 0x7F is alone: a code point, or one of these.
  static constexpr std::int32_t kNoChar = -1, kLead = -2;
  std::array<std::int32_t, 128> high_{};
  // The conversions to the set and from it (for the sets whose characters
  // take more than one byte), kept open.
  std::shared_ptr<void> to_set_, from_set_;
};

}  // namespace terminal
