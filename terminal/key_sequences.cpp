#include "terminal/key_sequences.h"

#include <string>

#include "terminal/keymap.h"
#include "terminal/terminal_caps.h"

namespace terminal {

namespace {
bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}
}  // namespace

std::int64_t KeySequences::Defined(std::string_view seq) const {
  if (seq.empty()) return 0;
  if (const auto it = seqs_.find(seq); it != seqs_.end()) return it->second;
  // The sequences that begin with seq sort right after it.
  const auto next = seqs_.upper_bound(seq);
  return next != seqs_.end() && StartsWith(next->first, seq) ? -1 : 0;
}

void KeySequences::Define(std::string_view seq, std::uint32_t code) {
  if (seq.empty()) return;
  seqs_.insert_or_assign(std::string(seq), code);
  first_.set(static_cast<unsigned char>(seq[0]));
  if (seq.size() > longest_) longest_ = seq.size();
}

KeySequences::Match KeySequences::Look(std::string_view input) const {
  Match m;
  if (input.empty() || !first_[static_cast<unsigned char>(input[0])]) return m;
  const std::size_t most = input.size() < longest_ ? input.size() : longest_;
  for (std::size_t n = most; n >= 1 && m.code == 0; --n) {
    if (const auto it = seqs_.find(input.substr(0, n)); it != seqs_.end()) {
      m.code = it->second;
      m.length = n;
    }
  }
  if (input.size() < longest_) {
    const auto next = seqs_.upper_bound(input);
    m.more = next != seqs_.end() && StartsWith(next->first, input);
  }
  return m;
}

void DefineTerminfoKeys(KeySequences& seqs) {
  struct Named {
    const char* cap;
    std::uint32_t code;
  };
  static constexpr Named kNamed[] = {
      {"kcuu1", termkey::kUp},         {"kcud1", termkey::kDown},
      {"kcub1", termkey::kLeft},       {"kcuf1", termkey::kRight},
      {"khome", termkey::kHome},       {"kend", termkey::kEnd},
      {"kpp", termkey::kPgUp},         {"knp", termkey::kPgDn},
      {"kich1", termkey::kIns},        {"kdch1", termkey::kDel},
      {"ka1", termkey::kA1},           {"ka3", termkey::kA3},
      {"kb2", termkey::kB2},           {"kc1", termkey::kC1},
      {"kc3", termkey::kC3},           {"kfnd", termkey::kFind},
      {"kslt", termkey::kSelect},      {"kri", termkey::kShiftUp},
      {"kind", termkey::kShiftDown},   {"kLFT", termkey::kShiftLeft},
      {"kRIT", termkey::kShiftRight},  {"kHOM", termkey::kShiftHome},
      {"kEND", termkey::kShiftEnd},    {"kPRV", termkey::kShiftPgUp},
      {"kNXT", termkey::kShiftPgDn},   {"kIC", termkey::kShiftIns},
      {"kDC", termkey::kShiftDel},     {"kcbt", termkey::kBackTab},
      {"kbs", termkey::kBackspace},    {"kent", termkey::kEnter},
  };
  // Where two names share a sequence, the first keeps it.
  auto define = [&](const char* cap, std::uint32_t code) {
    const std::string seq = termcaps::String(cap);
    if (seqs.Defined(seq) <= 0) seqs.Define(seq, code);
  };
  for (const Named& n : kNamed) define(n.cap, n.code);
  for (int n = 1; n <= termkey::kLastFunction; ++n) {
    const std::string cap = "kf" + std::to_string(n);
    define(cap.c_str(), termkey::F(n));
  }
}

}  // namespace terminal
