#include "terminal/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "platform/cp437.h"

namespace terminal {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The codeset part of a locale's name ("de_DE.ISO-8859-1@euro" gives
// "ISO-8859-1"), empty when it names none.
std::string CodesetOfLocaleName(std::string_view locale) {
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view rest = locale.substr(dot + 1);
  return std::string(rest.substr(0, rest.find('@')));
}

// The locale the environment names for LC_CTYPE, as setlocale reads it.
std::string LocaleOfEnvironment() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* v = std::getenv(name); v != nullptr && *v != '\0') return v;
  return {};
}

iconv_t Open(const std::string& to, const std::string& from) {
  return iconv_open(to.c_str(), from.c_str());
}

bool Opened(iconv_t cd) {
  return cd != reinterpret_cast<iconv_t>(-1);
}

// All of `in` through the conversion, from its initial state and back to it:
// 0, or the error (EILSEQ: a character the other side lacks, EINVAL: the
// input ends inside a character).
int Convert(iconv_t cd, std::string_view in, std::string& out) {
  out.clear();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inp = const_cast<char*>(in.data());
  std::size_t inleft = in.size();
  char buf[256];
  for (bool ended = false; !ended;) {
    char* outp = buf;
    std::size_t outleft = sizeof buf;
    const bool input = inleft > 0;
    const std::size_t r = input ? iconv(cd, &inp, &inleft, &outp, &outleft)
                                : iconv(cd, nullptr, nullptr, &outp, &outleft);
    const int err = r == static_cast<std::size_t>(-1) ? errno : 0;
    out.append(buf, static_cast<std::size_t>(outp - buf));
    if (err == E2BIG) continue;
    if (err != 0) return err;
    ended = !input;
  }
  return 0;
}

// One code point of UTF-32LE bytes, or -1 when they are not exactly one.
std::int32_t OneCodePoint(const std::string& utf32) {
  if (utf32.size() != 4) return -1;
  std::uint32_t c = 0;
  for (int i = 3; i >= 0; --i)
    c = (c << 8) | static_cast<unsigned char>(utf32[static_cast<std::size_t>(i)]);
  return c <= 0x10FFFF ? static_cast<std::int32_t>(c) : -1;
}

constexpr const char* kUtf32 = "UTF-32LE";

}  // namespace

std::string LocaleCodeset() {
  const char* was = std::setlocale(LC_CTYPE, nullptr);
  const std::string before = was != nullptr ? was : "C";
  std::string name;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    name = nl_langinfo(CODESET);
  } else {
    // A locale the machine does not have: the set its name gives, where it
    // gives one (LANG=de_DE.UTF-8 on a machine without that locale), else
    // the one of the C locale.
    name = CodesetOfLocaleName(LocaleOfEnvironment());
    if (name.empty() && std::setlocale(LC_CTYPE, "C") != nullptr) name = nl_langinfo(CODESET);
  }
  std::setlocale(LC_CTYPE, before.c_str());
  return name;
}

bool IsUtf8Codeset(std::string_view name) {
  return SameName(name, "UTF-8") || SameName(name, "UTF8");
}

Charset::Charset() {
  for (int b = 0; b < 256; ++b)
    platform::AppendUtf8(glyphs_[static_cast<std::size_t>(b)],
                         platform::kCp437Glyphs[static_cast<std::size_t>(b)]);
  for (std::size_t i = 0; i < high_.size(); ++i) high_[i] = kLead;
}

Charset Charset::Named(std::string_view codeset) {
  Charset c;
  if (IsUtf8Codeset(codeset)) return c;
  c.utf8_ = false;
  c.name_ = std::string(codeset);
  iconv_t to_set = Open(c.name_, "UTF-8");
  iconv_t from_set = Open(kUtf32, c.name_);
  if (!Opened(to_set) || !Opened(from_set)) {
    // A set iconv does not know: ASCII, which every set has.
    if (Opened(to_set)) iconv_close(to_set);
    if (Opened(from_set)) iconv_close(from_set);
    c.name_ = "ANSI_X3.4-1968";
    to_set = Open(c.name_, "UTF-8");
    from_set = Open(kUtf32, c.name_);
  }
  std::string out;
  for (int b = 0; b < 256; ++b) {
    std::string& glyph = c.glyphs_[static_cast<std::size_t>(b)];
    // The set's form of the glyph, where it has one without a control
    // byte (nothing that would act on the terminal).
    const std::string utf8 = glyph;
    glyph.clear();
    if (b >= 0x20 && b < 0x7F) {
      glyph = utf8;  // ASCII, which every set the terminal may speak has
    } else if (Opened(to_set) && Convert(to_set, utf8, out) == 0 && !out.empty() &&
               std::none_of(out.begin(), out.end(), [](char x) {
                 const auto u = static_cast<unsigned char>(x);
                 return u < 0x20 || u == 0x7F;
               }))
      glyph = out;
  }
  for (std::size_t i = 0; i < c.high_.size(); ++i) {
    const std::string byte(1, static_cast<char>(0x80 + i));
    const int err = Opened(from_set) ? Convert(from_set, byte, out) : EILSEQ;
    c.high_[i] = err == 0 ? OneCodePoint(out) : err == EINVAL ? kLead : kNoChar;
  }
  const auto kept = [](iconv_t cd) {
    return Opened(cd)
               ? std::shared_ptr<void>(cd, [](void* p) { iconv_close(static_cast<iconv_t>(p)); })
               : std::shared_ptr<void>();
  };
  c.to_set_ = kept(to_set);
  c.from_set_ = kept(from_set);
  return c;
}

std::optional<std::string> Charset::FromUtf8(std::string_view utf8) const {
  if (utf8_) return std::string(utf8);
  std::string out;
  if (to_set_ == nullptr || Convert(static_cast<iconv_t>(to_set_.get()), utf8, out) != 0)
    return std::nullopt;
  return out;
}

Charset::Read Charset::Decode(std::string_view held, char32_t& c) const {
  if (held.empty()) return Read::kNone;
  const auto first = static_cast<unsigned char>(held[0]);
  if (first < 0x80) {
    c = first;
    return Read::kChar;
  }
  const std::int32_t alone = high_[first - 0x80u];
  if (alone >= 0) {
    c = static_cast<char32_t>(alone);
    return Read::kChar;
  }
  if (alone == kNoChar || from_set_ == nullptr || held.size() > 8) return Read::kNone;
  if (held.size() == 1) return Read::kMore;
  std::string out;
  switch (Convert(static_cast<iconv_t>(from_set_.get()), held, out)) {
    case 0: {
      const std::int32_t one = OneCodePoint(out);
      if (one < 0) return Read::kNone;
      c = static_cast<char32_t>(one);
      return Read::kChar;
    }
    case EINVAL:
      return Read::kMore;
    default:
      return Read::kNone;
  }
}

}  // namespace terminal
