#include "terminal/input_decoder.h"

#include <string>

#include "terminal/terminal_caps.h"

namespace terminal {

void InputDecoder::BindKeys() {
  keys_bound_ = true;
  DefineTerminfoKeys(sequences_);
  std::uint32_t next_code = termkey::kFirstBound;
  auto bind = [&](const std::string& seq, std::uint8_t scan) {
    if (seq.empty()) return;
    const std::int64_t code = sequences_.Defined(seq);
    if (code > 0) {
      translator_.Bind(static_cast<std::uint32_t>(code), scan);
    } else if (code == 0) {
      sequences_.Define(seq, next_code);
      translator_.Bind(next_code++, scan);
    }
    // -1: the start of another key's sequence, which could never come.
  };
  // The function keys as the type numbers them, and those of its forms that
  // its terminfo entry lacks.
  const FunctionNumbering numbering = FunctionNumberingOf(termcaps::Name());
  for (int n = 1; n <= termkey::kLastFunction; ++n) {
    const std::string seq = termcaps::String(("kf" + std::to_string(n)).c_str());
    if (!seq.empty() && sequences_.Defined(seq) == termkey::F(n))
      translator_.BindFunction(termkey::F(n), FunctionKeyOf(numbering, n, seq));
  }
  for (const std::string& seq : FunctionSequencesBeyondTerminfo(numbering)) {
    if (sequences_.Defined(seq) != 0) continue;  // named already, or the start of another
    sequences_.Define(seq, next_code);
    translator_.BindFunction(next_code++, FunctionKeyOf(numbering, 0, seq));
  }
  for (const ModifiedKeyCap& cap : ModifiedKeyCaps()) {
    const std::string seq = termcaps::String(cap.name);
    bind(seq.empty() ? std::string(cap.xterm) : seq, cap.scan);
  }
  // Whatever a Home or End sequence is already bound to is Home or End here.
  auto home_end = [&](const char* const (&seqs)[3], std::uint32_t key, NavKey nav) {
    for (const char* seq : seqs)
      if (sequences_.Defined(seq) == 0) sequences_.Define(seq, key);
    for (const char* seq : seqs)
      if (const std::int64_t c = sequences_.Defined(seq); c > 0 && c != key)
        translator_.Bind(static_cast<std::uint32_t>(c), NavScan(nav, Modifier::kNone));
  };
  home_end(kHomeSequences, termkey::kHome, NavKey::kHome);
  home_end(kEndSequences, termkey::kEnd, NavKey::kEnd);
}

void InputDecoder::Push(std::string_view bytes, std::uint64_t now_ms) {
  if (bytes.empty()) return;
  last_ms_ = now_ms;
  if (input_at_ == input_.size()) {
    input_.clear();
    input_at_ = 0;
  }
  input_.append(bytes);
  Decode();
}

// A key's sequence is taken whole; bytes that begin none go to the
// translator one by one. A paste is text: its bytes go to the translator as
// they are, without a look for key sequences, up to its end mark.
void InputDecoder::Decode() {
  while (input_at_ < input_.size()) {
    if (translator_.Pasting()) {
      while (input_at_ < input_.size() && translator_.Pasting())
        translator_.Feed(TermEvent::Byte(static_cast<std::uint8_t>(input_[input_at_++])), keys_);
      continue;
    }
    const std::string_view rest(input_.data() + input_at_, input_.size() - input_at_);
    const KeySequences::Match m = sequences_.Look(rest);
    if (m.more) return;  // the rest of a key's sequence may follow
    Take(m);
  }
}

void InputDecoder::Take(const KeySequences::Match& m) {
  if (m.code != 0) {
    input_at_ += m.length;
    translator_.Feed(TermEvent::Key(m.code), keys_);
  } else {
    translator_.Feed(TermEvent::Byte(static_cast<std::uint8_t>(input_[input_at_])), keys_);
    ++input_at_;
  }
}

std::optional<std::uint64_t> InputDecoder::Deadline() const {
  const auto after = [&](int ms) { return last_ms_ + static_cast<std::uint64_t>(ms > 0 ? ms : 0); };
  if (input_at_ < input_.size()) return after(escape_delay_ms_);
  if (translator_.Pasting()) return after(kPasteLagMs);
  // The rest of a key's sequence was waited for already, or there is none;
  // the rest of a character or of a mouse report may lag a little.
  if (translator_.HoldingCharacter() || translator_.HoldingReport()) return after(escape_delay_ms_);
  if (translator_.Holding()) return last_ms_;
  return std::nullopt;
}

void InputDecoder::Expire(std::uint64_t now_ms) {
  for (auto d = Deadline(); d && *d <= now_ms; d = Deadline()) {
    last_ms_ = now_ms;
    if (input_at_ < input_.size()) {
      // The rest of the sequence did not come: what there is, as it is.
      const std::string_view rest(input_.data() + input_at_, input_.size() - input_at_);
      Take(sequences_.Look(rest));
      Decode();
    } else {
      translator_.EndOfBurst(keys_);
    }
  }
}

}  // namespace terminal
