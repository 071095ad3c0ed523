#include "terminal/key_sequences.h"

#include <string>

#include "terminal/keymap.h"
#include "terminal/terminal_caps.h"

namespace platform {

std::int64_t KeySequences::Defined(std::string_view seq) const {
  if (seq.empty()) return 0;
  for (const auto& [s, code] : seqs_) {
    if (s == seq) return code;
  }
  for (const auto& [s, code] : seqs_) {
    if (s.size() > seq.size() && std::string_view(s).substr(0, seq.size()) == seq) return -1;
  }
  return 0;
}

void KeySequences::Define(std::string_view seq, std::uint32_t code) {
  if (seq.empty()) return;
  for (auto& [s, c] : seqs_) {
    if (s == seq) {
      c = code;
      return;
    }
  }
  seqs_.emplace_back(std::string(seq), code);
  first_.set(static_cast<unsigned char>(seq[0]));
}

KeySequences::Match KeySequences::Look(std::string_view input) const {
  Match m;
  if (input.empty() || !first_[static_cast<unsigned char>(input[0])]) return m;
  for (const auto& [s, code] : seqs_) {
    if (s.size() <= input.size()) {
      if (s.size() > m.length && input.substr(0, s.size()) == s) {
        m.code = code;
        m.length = s.size();
      }
    } else if (std::string_view(s).substr(0, input.size()) == input) {
      m.more = true;
    }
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
  for (int n = 0; n <= termkey::kLastFunction; ++n) {
    const std::string cap = "kf" + std::to_string(n);
    define(cap.c_str(), termkey::F(n));
  }
}

}  // namespace platform
