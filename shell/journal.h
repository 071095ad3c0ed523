// The journal of the editor text. While the text differs from what its source
// file gave (or what File > Save last wrote there), a copy of it is kept on
// disk, so that a crash, a kill -9, a power cut or leaving it without Save
// (Quit, Load of another file, New) loses nothing: the next time that source
// is opened, a box offers the copy back.
//
// The journal of DEMO.ROV is the hidden file .DEMO.ROV.journal beside it;
// where that folder cannot be written, DEMO.ROV-<hash of its path>.journal in
// $XDG_STATE_HOME/rova/ (~/.local/state/rova/ by default). Neither name ends
// in the source's or the code's extension, so the file picker's patterns
// never show it. The file holds the text as File > Save would write it, then
// a Ctrl+Z and a few lines that name the source, the time, the format, what
// the source held, and the run that writes it (process, host, the process's
// start and the boot): up to the Ctrl+Z it reads as the source itself would.
//
// One run writes a journal of a source at a time: a run that finds the name
// taken (by another rova that still runs, or by a journal left to be offered
// again) writes under a name of its own, .DEMO.ROV.<pid>.journal. A journal
// whose run still runs is that run's alone: no other offers, renames or
// writes it.
//
// The journal hears of the text's changes as one of its observers while the
// editor runs (JournalWatch), and is written by the main flow only (the
// editor's key wait, the return from the editor), each time whole into a
// temporary file that then replaces the old journal, never from a signal
// handler.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.h"
#include "platform/files.h"

namespace shell {

struct FileCommands;

struct JournalState {
  // The text as its source gave it or as Save last wrote it: while the text
  // is equal to it, there is nothing to keep.
  std::uint64_t base = 0;
  // Where the journal of the present text is on disk (a host path); empty
  // while there is none.
  std::string path;
  // The text the journal at `path` holds.
  std::uint64_t written = 0;
  // The last try to write it found no folder that could take it.
  bool write_failed = false;
  // That has been told (once, until a write succeeds again or the text is
  // another).
  bool failure_told = false;
  // That another rova keeps a journal of the source has been told (once for
  // the text).
  bool other_run_told = false;
  // What is to be told on the hint row (ShowJournalNotice): that another
  // rova that still runs keeps a journal of the source, or why the text has
  // no journal.
  std::string notice;
  // Files in a journal's place that opening the source passed over (host
  // paths): neither offered nor removed, and never written over, so that
  // this text's journal goes to the other place. The notice tells why the
  // first was passed over, for the hint row (CP437); empty while none was.
  std::vector<std::string> passed_over;
  std::string passed_over_notice;
  // The wall clock for the journal's time; the host's unless a test sets one.
  std::function<std::time_t()> wall_clock;
};

// Tells two texts apart (equal texts give equal numbers). A text without
// lines and a text of one empty line are the same text.
std::uint64_t TextFingerprint(const editor::EditorText& text);

// The folder for journals of sources in folders that cannot be written:
// $XDG_STATE_HOME/rova, or ~/.local/state/rova (host paths).
std::string JournalStateFolder();
// The two places of a source's journal (host paths); `source` as the program
// names it (CP437, relative to the current directory or absolute).
std::string JournalBeside(std::string_view source);
std::string JournalInStateFolder(std::string_view source);

// The text in the editor is now its source's as it stands on disk (after
// Load, New or the start-up): nothing to keep yet. A journal of the text
// before stays where it is.
void JournalNewText(FileCommands& fc);
// The text was written to its source: its journal goes.
void JournalSaved(FileCommands& fc);
// Keeps the journal in step with the text: written when the text differs from
// its source and from what the journal holds, removed when the text is equal
// to its source again.
void JournalUpdate(FileCommands& fc);

// How long after a change the journal is brought up to date, also while
// typing goes on.
constexpr std::uint64_t kJournalDelayMs = 1000;

// The journal's watch over the text during one editing run: one of the
// text's observers from its making to its end, and, as the editor's wake-up
// (EditorSession::wake_up, which its owner sets), the JournalUpdate
// kJournalDelayMs after the first change it has not yet written. A change
// counts from the end of the command that made it, when the editor first
// asks after it; moving about changes nothing and costs nothing. What the
// journal has to tell then (JournalState::notice) stands on the hint row until
// the next key, and `hint_row` comes back after it.
class JournalWatch final : public editor::TextObserver, public editor::EditorWakeUp {
 public:
  explicit JournalWatch(FileCommands& fc, std::string_view hint_row = {});
  ~JournalWatch() override;
  JournalWatch(const JournalWatch&) = delete;
  JournalWatch& operator=(const JournalWatch&) = delete;

  void TextChanged(const editor::EditorText& text, const editor::TextChange& change) override;
  void TextReplaced(const editor::EditorText& text) override;
  std::optional<std::uint64_t> DueMs(std::uint64_t now_ms) override;
  void Run() override;

 private:
  FileCommands& fc_;
  std::string hint_row_;
  bool changed_ = false;  // since the journal was last brought up to date
  std::optional<std::uint64_t> since_ms_;  // when the editor first asked after it
};
// True while the text differs from what its source gave or Save wrote.
bool TextUnsaved(const FileCommands& fc);

// A journal is offered only when it may be trusted: a regular file (not a
// link, a FIFO or a device), the user's own, that no one else may write to,
// no larger than the text's budget, in the journal's form and naming this
// source. Any other file in a journal's place is passed over: neither
// offered nor removed nor written over, and told.
//
// For the source just opened (under its name on disk, in whatever letter
// case it was named): each journal of it whose run has ended, newest first,
// in a box that names the source, the journal's time and place, says when
// the file has changed since, and asks whether to take it. Taken, it becomes
// the editor text (true) and no further one is offered; the source file
// stays as it is until a Save, which asks first if someone else changed the
// file since the journal's text was its. Declined (n), the journal is kept
// under a new name beside it, which the box tells, and the next one is
// offered. Esc, or an end request, is no answer: that journal and those after
// it stay to be offered again. A journal whose text is the source's own is
// removed without a question; one whose run still runs is left alone, and the
// notice says so.
bool OfferJournal(FileCommands& fc);
// True when OfferJournal would open its box for the source just opened (a
// journal of it holds what the source does not); a journal that holds the
// source's own text is removed, as OfferJournal removes it.
bool JournalToOffer(FileCommands& fc);

// The notice of the journal (JournalState::notice), taken: empty when there
// is none.
std::string TakeJournalNotice(FileCommands& fc);
// The notice on the hint row until the next key; `row_text` comes back then.
void ShowJournalNotice(FileCommands& fc, std::string_view row_text);

}  // namespace shell
