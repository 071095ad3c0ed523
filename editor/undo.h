// The editor's undo history: the changes of the text, grouped into the steps
// the user thinks of as one change each, and taken back (Ctrl+U) or made
// again (Ctrl+Q U) a step at a time.
//
// The history follows the text through its edit functions (it is one of the
// text's observers while the editor runs). A step begins before and ends after
// each command that the editor loop carries out (BeginStep, EndStep); typed
// characters in one line, and a run of Ctrl+Y or of Ctrl+T keys, make one step
// together. A command that makes several steps of its own (a replace that
// asks before each replacement) ends one and begins the next (NextStep).
// Anything that changes the text in one command - a paste handled in one
// call, for one - is therefore one step; a change made outside the loop's
// commands is wrapped in BeginStep and EndStep by its caller.
//
// Storing a line drops its trailing blanks (the tail of a split keeps them
// until the cursor comes by); a step that did only that is one the user never
// saw. It belongs to the step it follows: undone with it, and made again with
// it, so that undoing steps and redoing them gives the text exactly as it was
// stored before, and redo brings back no blanks the text no longer held.
// Lines that an undo or redo makes current are stored like any line; what
// those stores trimmed is given back before the next undo or redo.
//
// The history holds copies of the changed lines on the program's own heap,
// not in the text's heap budget: what the editor reports about memory is the
// same with or without it. It has a limit of its own; when a step would pass
// it, the oldest steps go first. An edit is never refused for its sake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "editor/linestore.h"

namespace editor {

struct EditorState;

// How a command's step joins the one before it.
enum class StepKind : std::uint8_t {
  kCommand,     // a step of its own
  kTyping,      // joins the typing just before it in the same line
  kDeleteLine,  // a run of Ctrl+Y keys is one step
  kDeleteWord,  // a run of Ctrl+T keys is one step
};

struct UndoPosition {
  std::uint32_t line = 1;
  std::uint16_t column = 1;
};

class UndoHistory final : public TextObserver {
 public:
  static constexpr std::size_t kDefaultLimit = 64u << 20;  // bytes

  // Bytes of copied lines the history keeps at most.
  std::size_t limit = kDefaultLimit;

  // While the editor runs: changes of `text` are recorded. A text that changed
  // since the history last saw it (another text loaded, a new one) starts a
  // history of its own.
  void Attach(EditorText& text);
  void Detach(EditorText& text);

  void Clear();
  bool CanUndo() const;
  bool CanRedo() const { return !undone_.empty(); }
  std::size_t bytes() const { return bytes_; }
  std::size_t steps() const { return done_.size(); }

  // The step of one command, begun with the cursor where the command starts
  // and ended with the cursor where it left it (see BeginStep and EndStep
  // below, which the editor loop calls).
  void BeginStep(StepKind kind, const UndoPosition& cursor);
  void EndStep(const UndoPosition& cursor);
  // Where undoing the open step puts the cursor from now on.
  void NoteChangeAt(const UndoPosition& where);
  // Takes the last step back (with the steps the user never saw that came
  // after it, which redo makes again with it) and gives where the cursor
  // goes; none when nothing is left to take back. Redo makes the step last
  // taken back again. Either drops the open step, which holds nothing yet;
  // Resume opens it again afterwards, with the cursor where the command left
  // it.
  std::optional<UndoPosition> Undo(EditorText& text);
  std::optional<UndoPosition> Redo(EditorText& text);
  void Resume(const UndoPosition& cursor);

  void TextChanged(const EditorText& text, const TextChange& change) override;
  void TextReplaced(const EditorText& text) override;

 private:
  struct Change {
    std::uint32_t line = 1;
    std::vector<std::string> removed;
    std::vector<std::string> inserted;
  };
  struct Step {
    std::vector<Change> changes;
    UndoPosition where;  // the cursor after undoing it
    UndoPosition after;  // the cursor after doing it
    StepKind kind = StepKind::kCommand;
    std::size_t bytes = 0;
    // An unseen step made since the last undo or redo, with no seen one
    // after it: the next undo or redo takes it back first, and it goes.
    bool after_undo = false;
    // Only trailing blanks went: a step the user never saw.
    bool Visible() const;
  };

  static std::size_t CostOf(const Change& c);
  void Open(const UndoPosition& where, StepKind kind);
  void Close();
  void Drop();
  void Push(Step step);
  void DropOldest();
  void Apply(EditorText& text, const Step& step, bool undo);
  void TakeBackWhatFollowedUndo(EditorText& text);

  EditorText* text_ = nullptr;
  std::uint64_t revision_ = 0;  // of the text after the last change recorded
  std::deque<Step> done_;
  std::vector<Step> undone_;
  Step open_;
  bool is_open_ = false;
  bool overflowed_ = false;  // the open step outgrew the limit
  bool applying_ = false;
  bool mergeable_ = false;  // the last command's step may take the next one
  // An undo or redo was the last step made that the user saw.
  bool after_undo_ = false;
  StepKind last_kind_ = StepKind::kCommand;
  // Where typing began that changed nothing yet (blanks at a line's end): the
  // typing that follows it in the same line goes back there.
  bool typing_started_ = false;
  UndoPosition typing_start_;
  std::size_t bytes_ = 0;
};

// Puts `lines`, a chain of lines of its own (none: one empty line), in place
// of all the text's lines, outside the editor, as one step of `history`: the
// next editing run's Ctrl+U gives the lines before back, with the cursor at
// the text's start. A text changed since the history last saw it starts a
// history of its own first, as when the editor runs.
void ReplaceAllLines(UndoHistory& history, EditorText& text, LineNode* lines);

// The session's history around one command of the editor loop, at the
// editor's cursor.
void BeginStep(EditorState& st, StepKind kind);
// Stores the work line (StoreWorkLine), so that the step holds the command's
// whole change, trailing blanks that went included, and closes the step.
void EndStep(EditorState& st);
void NextStep(EditorState& st);
// Where undoing the open step puts the cursor, when not where the command began
// (a block command, whose cursor moved while its block was marked).
void NoteChangeAt(EditorState& st, std::uint32_t line, std::uint16_t column);
// The kind of step a key of the editor loop makes.
StepKind StepKindOf(std::uint8_t key);

// Ctrl+U and Ctrl+Q U: the bell when there is nothing to take back or redo.
void UndoCommand(EditorState& st);
void RedoCommand(EditorState& st);

}  // namespace editor
