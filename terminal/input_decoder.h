// The input decoder: the bytes the terminal sends go in, with the time they
// were read; key events (typed and pasted keys) and mouse reports come out.
// It reads nothing itself and waits for nothing: what it holds (the start of
// a key's sequence, a lone Esc, part of a character or of a mouse report, a
// paste whose end mark has not come) waits for its rest until one deadline,
// which it reports; the caller waits for input until then and, when none
// came, passes the time back (Expire).
//
//   decoder.Push(bytes, now);
//   while (const auto d = decoder.Deadline()) {
//     if (/* input came before *d */) decoder.Push(more, now);
//     else decoder.Expire(*d);
//   }
//   // decoder.keys() and decoder.mouse_reports() hold what came.
//
// A hold whose rest can only be what was read together with it (an Esc
// taken alone, a sequence the key table does not name) has the time of the
// last input as its deadline: it ends as soon as nothing more is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keys.h"
#include "terminal/key_sequences.h"
#include "terminal/keymap.h"
#include "terminal/mouse_report.h"

namespace terminal {

class InputDecoder {
 public:
  // How long the rest of a key's sequence, of a character or of a mouse
  // report may lag behind its start.
  static constexpr int kEscapeDelayMs = 25;
  // How long the rest of a paste may take to come before it is taken as cut off.
  static constexpr int kPasteLagMs = 500;

  InputDecoder() = default;

  // Binds the keys the current terminal type names (terminfo), its function
  // keys as the type numbers them (with those of its forms the entry lacks),
  // the modified keys where the type lacks them and every form of Home and
  // End.
  void BindKeys();
  bool keys_bound() const { return keys_bound_; }

  // Bytes the terminal sent, read at now_ms (any steady clock in milliseconds).
  void Push(std::string_view bytes, std::uint64_t now_ms);
  // When what is held is taken as all that comes; nothing when nothing is
  // held. Input that comes up to the deadline still counts.
  std::optional<std::uint64_t> Deadline() const;
  // Takes whatever is held with a deadline up to now_ms as complete: the
  // start of a sequence as its bytes, a lone Esc as the Esc key, a cut-off
  // paste as ended; part of a character or a report is dropped.
  void Expire(std::uint64_t now_ms);

  // What came, in order; the caller takes it out.
  std::deque<platform::KeyEvent>& keys() { return keys_; }
  std::deque<MouseReport>& mouse_reports() { return translator_.mouse_reports(); }

  // The wait for a sequence's rest (a pause shorter than it shortens it).
  void set_escape_delay_ms(int ms) { escape_delay_ms_ = ms; }
  int escape_delay_ms() const { return escape_delay_ms_; }
  // True while a bracketed paste runs.
  bool Pasting() const { return translator_.Pasting(); }

  // The character set the terminal's bytes are read in (UTF-8 unless told).
  void SetCharset(const Charset& charset) { translator_.SetCharset(charset); }

  // The key table and the translator, for binding by hand.
  KeySequences& sequences() { return sequences_; }
  KeyTranslator& translator() { return translator_; }

 private:
  void Decode();
  void Take(const KeySequences::Match& m);

  KeySequences sequences_;
  KeyTranslator translator_;
  bool keys_bound_ = false;
  std::string input_;  // bytes read but not yet taken: the start of a key's sequence
  std::size_t input_at_ = 0;
  std::uint64_t last_ms_ = 0;  // when the last input came or the last wait ended
  int escape_delay_ms_ = kEscapeDelayMs;
  std::deque<platform::KeyEvent> keys_;
};

}  // namespace terminal
