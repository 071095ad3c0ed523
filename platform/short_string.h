// A text of at most Cap bytes (code page 437) that silently keeps its first
// Cap characters, as every text of the system does.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

template <std::size_t Cap>
class ShortString {
  static_assert(Cap >= 1 && Cap <= 255);

 public:
  static constexpr std::size_t kCapacity = Cap;

  constexpr ShortString() = default;
  constexpr ShortString(std::string_view s) { assign(s); }  // NOLINT: implicit on purpose
  constexpr ShortString(const char* s) { assign(std::string_view(s)); }
  template <std::size_t C2>
  constexpr ShortString(const ShortString<C2>& other) {  // NOLINT
    assign(other.view());
  }

  constexpr void assign(std::string_view s) {
    len_ = static_cast<std::uint8_t>(std::min(s.size(), Cap));
    std::copy_n(s.data(), len_, data_.data());
  }
  constexpr ShortString& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  constexpr ShortString& operator=(const char* s) {
    assign(std::string_view(s));
    return *this;
  }
  // Appends when there is room; returns false (and drops the character) otherwise.
  constexpr bool push_back(char c) {
    if (len_ >= Cap) return false;
    data_[len_++] = c;
    return true;
  }
  constexpr void append(std::string_view s) {
    for (char c : s)
      if (!push_back(c)) break;
  }
  constexpr ShortString& operator+=(std::string_view s) {
    append(s);
    return *this;
  }
  constexpr ShortString& operator+=(char c) {
    push_back(c);
    return *this;
  }
  constexpr void clear() { len_ = 0; }
  // Shortens the text; never lengthens it.
  constexpr void truncate(std::size_t n) {
    if (n < len_) len_ = static_cast<std::uint8_t>(n);
  }
  constexpr void erase(std::size_t pos, std::size_t count = 1) {
    // len_ never exceeds Cap; saying so lets the optimiser see the loop's bound.
    const std::size_t len = std::min<std::size_t>(len_, Cap);
    if (pos >= len) return;
    count = std::min(count, len - pos);
    for (std::size_t i = pos; i + count < len; ++i) data_[i] = data_[i + count];
    len_ = static_cast<std::uint8_t>(len - count);
  }
  // Inserts at pos (clamped to the end); characters pushed past Cap are lost.
  constexpr void insert(std::size_t pos, std::string_view s) {
    const std::size_t len = std::min<std::size_t>(len_, Cap);
    pos = std::min(pos, len);
    const std::size_t ins = std::min(s.size(), Cap - pos);
    std::array<char, Cap> out{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < pos && n < Cap; ++i) out[n++] = data_[i];
    for (std::size_t i = 0; i < ins && n < Cap; ++i) out[n++] = s[i];
    for (std::size_t i = pos; i < len && n < Cap; ++i) out[n++] = data_[i];
    data_ = out;
    len_ = static_cast<std::uint8_t>(n);
  }

  constexpr std::size_t size() const { return len_; }
  constexpr bool empty() const { return len_ == 0; }
  constexpr char operator[](std::size_t i) const { return data_[i]; }
  constexpr char& operator[](std::size_t i) { return data_[i]; }
  constexpr char front() const { return data_[0]; }
  constexpr char back() const { return data_[len_ - 1]; }
  constexpr std::string_view view() const { return std::string_view(data_.data(), len_); }
  constexpr operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }

  friend constexpr bool operator==(const ShortString& a, std::string_view b) {
    return a.view() == b;
  }
  template <std::size_t C2>
  friend constexpr bool operator==(const ShortString& a, const ShortString<C2>& b) {
    return a.view() == b.view();
  }
  friend constexpr auto operator<=>(const ShortString& a, std::string_view b) {
    return a.view() <=> b;
  }

 private:
  std::array<char, Cap> data_{};
  std::uint8_t len_ = 0;
};

// Upper-cases only a-z; every other byte, umlauts included, stays.
template <std::size_t Cap>
constexpr ShortString<Cap> UpperCase(ShortString<Cap> s) {
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = UpperAscii(s[i]);
  return s;
}

using String2 = ShortString<2>;
using String10 = ShortString<10>;
using String20 = ShortString<20>;
using String32 = ShortString<32>;
using String40 = ShortString<40>;
using String45 = ShortString<45>;
using String80 = ShortString<80>;
using String255 = ShortString<255>;

}  // namespace platform
