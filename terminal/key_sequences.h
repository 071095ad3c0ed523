// The byte sequences by which the terminal sends its keys (from terminfo,
// and a few bound by hand), and the look at the start of the input that
// tells which of them it begins with.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace terminal {

class KeySequences {
 public:
  // The code bound to seq; 0 when it is unbound, -1 when it is the start of
  // a longer sequence (and cannot be bound: the longer one could never come).
  std::int64_t Defined(std::string_view seq) const;
  // Binds seq to code, replacing what it was bound to.
  void Define(std::string_view seq, std::uint32_t code);

  struct Match {
    std::uint32_t code = 0;   // of the longest sequence the input begins with; 0: none
    std::size_t length = 0;   // its length
    bool more = false;        // the whole input is the start of a longer sequence
  };
  Match Look(std::string_view input) const;
  // Whether a sequence begins with this byte: the bytes that begin none are
  // characters at once.
  bool Begins(unsigned char b) const { return first_[b]; }

 private:
  std::map<std::string, std::uint32_t, std::less<>> seqs_;
  std::size_t longest_ = 0;
  std::bitset<256> first_;
};

// Binds the keys the current terminal type names to the standard codes of
// the key translator (termkey).
void DefineTerminfoKeys(KeySequences& seqs);

}  // namespace terminal
