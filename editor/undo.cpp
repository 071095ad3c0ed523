#include "editor/undo.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "editor/editor_internal.h"
#include "platform/keys.h"

namespace editor {

namespace key = platform::key;

namespace {

// What a copied line costs the history: its characters and the string's own
// bookkeeping.
constexpr std::size_t kLineOverhead = sizeof(std::string);
constexpr std::size_t kChangeOverhead = 64;

bool IsTrim(const std::string& before, const std::string& after) {
  if (before.size() <= after.size() || before.compare(0, after.size(), after) != 0) return false;
  return before.find_first_not_of(' ', after.size()) == std::string::npos;
}

// Puts `put` in place of the `count` lines from line `line` on.
void Splice(EditorText& text, std::uint32_t line, std::size_t count,
            const std::vector<std::string>& put) {
  if (count == 1 && put.size() == 1) {
    ReplaceLine(text, *LineAt(text, line), put[0]);
    return;
  }
  LineNode* before = line > 1 ? LineAt(text, line - 1) : nullptr;
  if (count > 0) {
    LineNode* from = before != nullptr ? before->next : text.first;
    LineNode* to = from;
    for (std::size_t i = 1; i < count && to->next != nullptr; ++i) to = to->next;
    RemoveLines(text, from, to);
  }
  if (put.empty()) return;
  LineNode* chain = nullptr;
  LineNode* last = nullptr;
  for (const std::string& s : put) {
    InsertNodeAfter(*text.heap, last, platform::NewHeapString(*text.heap, s));
    if (chain == nullptr) chain = last;
  }
  InsertChainAfter(text, before, chain);
}

// The cursor on `to`, with the window kept where the line is in it and moved
// to show it otherwise.
void ShowAt(EditorState& st, const UndoPosition& to) {
  const std::uint32_t top = st.lineNumber >= st.row ? st.lineNumber - st.row + 1 : 1;
  const auto rows = static_cast<std::uint32_t>(st.lastCursorRow);
  st.lineNumber = to.line;
  st.column = std::clamp<std::uint16_t>(to.column, 1, 256);
  if (to.line >= top && to.line < top + rows)
    st.row = static_cast<std::uint16_t>(to.line - top + 1);
  else
    st.row = static_cast<std::uint16_t>(std::min<std::uint32_t>(to.line, (rows + 1) / 2));
  InitView(st);
}

}  // namespace

bool UndoHistory::Step::Visible() const {
  for (const Change& c : changes)
    if (c.removed.size() != 1 || c.inserted.size() != 1 || !IsTrim(c.removed[0], c.inserted[0]))
      return true;
  return false;
}

std::size_t UndoHistory::CostOf(const Change& c) {
  std::size_t n = kChangeOverhead;
  for (const std::string& s : c.removed) n += s.size() + kLineOverhead;
  for (const std::string& s : c.inserted) n += s.size() + kLineOverhead;
  return n;
}

void UndoHistory::Attach(EditorText& text) {
  if (text.revision != revision_) Clear();
  text_ = &text;
  AddObserver(text, this);
  mergeable_ = false;
  is_open_ = false;
}

void UndoHistory::Detach(EditorText& text) {
  Close();
  revision_ = text.revision;
  RemoveObserver(text, this);
  text_ = nullptr;
  mergeable_ = false;
}

void UndoHistory::Clear() {
  done_.clear();
  undone_.clear();
  open_ = Step{};
  overflowed_ = false;
  mergeable_ = false;
  after_undo_ = false;
  bytes_ = 0;
}

bool UndoHistory::CanUndo() const {
  return std::any_of(done_.begin(), done_.end(), [](const Step& s) { return s.Visible(); });
}

void UndoHistory::TextReplaced(const EditorText&) {
  Clear();
  is_open_ = false;
}

void UndoHistory::TextChanged(const EditorText&, const TextChange& c) {
  if (applying_) return;
  // Lines put into a text that had none: nothing before them can be undone,
  // and taking them out would leave the editor without a line.
  if (c.removed.empty() && c.first != nullptr && c.first->prev == nullptr) {
    const LineNode* last = c.first;
    for (std::uint32_t i = 1; i < c.inserted; ++i) last = last->next;
    if (last->next == nullptr) {
      Clear();
      return;
    }
  }
  // A change outside the editor's commands is a step of its own.
  if (!is_open_) Open(UndoPosition{c.line, 1}, StepKind::kCommand);
  if (overflowed_) return;
  Change change{c.line, {}, {}};
  change.removed.assign(c.removed.begin(), c.removed.end());
  const LineNode* n = c.first;
  for (std::uint32_t i = 0; i < c.inserted && n != nullptr; ++i, n = n->next)
    change.inserted.emplace_back(n->text.view());
  // The same line written again: one change from its first text to its last.
  if (!open_.changes.empty()) {
    Change& last = open_.changes.back();
    if (last.line == change.line && last.removed.size() == 1 && last.inserted.size() == 1 &&
        change.removed.size() == 1 && change.inserted.size() == 1) {
      const std::size_t old_cost = CostOf(last);
      last.inserted[0] = std::move(change.inserted[0]);
      const std::size_t new_cost = CostOf(last);
      open_.bytes = open_.bytes - old_cost + new_cost;
      bytes_ = bytes_ - old_cost + new_cost;
      DropOldest();
      return;
    }
  }
  const std::size_t cost = CostOf(change);
  open_.changes.push_back(std::move(change));
  open_.bytes += cost;
  bytes_ += cost;
  DropOldest();
}

void UndoHistory::Open(const UndoPosition& where, StepKind kind) {
  open_ = Step{};
  open_.where = where;
  open_.after = where;
  open_.kind = kind;
  is_open_ = true;
  overflowed_ = false;
}

void UndoHistory::Close() {
  if (!is_open_) return;
  is_open_ = false;
  if (overflowed_) {
    // The text changed in a way the history could not keep: what it holds
    // of earlier changes no longer fits the text.
    Clear();
    return;
  }
  if (open_.changes.empty()) {
    open_ = Step{};
    return;
  }
  Push(std::move(open_));
  open_ = Step{};
}

void UndoHistory::Push(Step step) {
  if (step.Visible()) {
    for (const Step& s : undone_) bytes_ -= s.bytes;
    undone_.clear();
    // What the text held when this change was made stays what undoing it
    // gives: the trims since the last undo or redo are now the step's before.
    for (auto s = done_.rbegin(); s != done_.rend() && s->after_undo; ++s) s->after_undo = false;
    after_undo_ = false;
  } else {
    step.after_undo = after_undo_;
  }
  done_.push_back(std::move(step));
}

// Makes room within the limit: the oldest steps go first, then what may be
// redone; a step that alone is larger is not kept at all.
void UndoHistory::DropOldest() {
  while (bytes_ > limit && !done_.empty()) {
    bytes_ -= done_.front().bytes;
    done_.pop_front();
  }
  while (bytes_ > limit && !undone_.empty()) {
    bytes_ -= undone_.front().bytes;
    undone_.erase(undone_.begin());
  }
  if (bytes_ > limit && is_open_) {
    bytes_ -= open_.bytes;
    open_.changes.clear();
    open_.bytes = 0;
    overflowed_ = true;
  }
}

void UndoHistory::Apply(EditorText& text, const Step& step, bool undo) {
  applying_ = true;
  if (undo) {
    for (auto c = step.changes.rbegin(); c != step.changes.rend(); ++c)
      Splice(text, c->line, c->inserted.size(), c->removed);
  } else {
    for (const Change& c : step.changes) Splice(text, c.line, c.removed.size(), c.inserted);
  }
  applying_ = false;
}

StepKind StepKindOf(std::uint8_t k) {
  if (k >= key::kSpace) return StepKind::kTyping;
  if (k == key::kCtrlY) return StepKind::kDeleteLine;
  if (k == key::kCtrlT) return StepKind::kDeleteWord;
  return StepKind::kCommand;
}

void UndoHistory::BeginStep(StepKind kind, const UndoPosition& cursor) {
  Close();
  const bool joins = kind != StepKind::kCommand && kind == last_kind_ && mergeable_ &&
                     !done_.empty() && done_.back().kind == kind &&
                     (kind != StepKind::kTyping || done_.back().after.line == cursor.line);
  const bool typing_goes_on = kind == StepKind::kTyping && last_kind_ == kind &&
                              typing_started_ && typing_start_.line == cursor.line;
  if (joins) {
    open_ = std::move(done_.back());
    done_.pop_back();
    is_open_ = true;
    overflowed_ = false;
  } else {
    Open(typing_goes_on ? typing_start_ : cursor, kind);
  }
  last_kind_ = kind;
  mergeable_ = false;
  typing_started_ = false;
}

void UndoHistory::EndStep(const UndoPosition& cursor) {
  if (!is_open_) return;
  open_.after = cursor;
  const bool changed = !open_.changes.empty() && !overflowed_;
  const StepKind kind = open_.kind;
  if (!changed && kind == StepKind::kTyping) {
    typing_started_ = true;
    typing_start_ = open_.where;
  }
  Close();
  mergeable_ = changed && kind != StepKind::kCommand;
}

void UndoHistory::NoteChangeAt(const UndoPosition& where) {
  if (is_open_) open_.where = where;
}

// The open step of the undo or redo command itself holds nothing yet.
void UndoHistory::Drop() {
  is_open_ = false;
  open_ = Step{};
}

// The lines that the last undo or redo made current, and those the cursor
// passed since, lost their trailing blanks when they were stored: given back,
// the text is again exactly what that undo or redo made of it.
void UndoHistory::TakeBackWhatFollowedUndo(EditorText& text) {
  while (!done_.empty() && done_.back().after_undo) {
    Apply(text, done_.back(), true);
    bytes_ -= done_.back().bytes;
    done_.pop_back();
  }
}

std::optional<UndoPosition> UndoHistory::Undo(EditorText& text) {
  Drop();
  if (!CanUndo()) return std::nullopt;
  TakeBackWhatFollowedUndo(text);
  // Unseen steps after the last seen one go with it, and come again with it
  // on redo: the blanks they trimmed were gone from the text then.
  std::vector<Step> unseen;
  while (!done_.back().Visible()) {
    Apply(text, done_.back(), true);
    unseen.push_back(std::move(done_.back()));
    done_.pop_back();
  }
  Step step = std::move(done_.back());
  done_.pop_back();
  Apply(text, step, true);
  for (auto u = unseen.rbegin(); u != unseen.rend(); ++u) {
    step.changes.insert(step.changes.end(), std::make_move_iterator(u->changes.begin()),
                        std::make_move_iterator(u->changes.end()));
    step.bytes += u->bytes;
  }
  const UndoPosition where = step.where;
  undone_.push_back(std::move(step));
  after_undo_ = true;
  return where;
}

std::optional<UndoPosition> UndoHistory::Redo(EditorText& text) {
  Drop();
  if (undone_.empty()) return std::nullopt;
  TakeBackWhatFollowedUndo(text);
  Step step = std::move(undone_.back());
  undone_.pop_back();
  Apply(text, step, false);
  const UndoPosition after = step.after;
  done_.push_back(std::move(step));
  after_undo_ = true;
  return after;
}

void UndoHistory::Resume(const UndoPosition& cursor) {
  mergeable_ = false;
  Open(cursor, StepKind::kCommand);
}

void ReplaceAllLines(UndoHistory& history, EditorText& text, LineNode* lines) {
  if (lines == nullptr) InsertNodeAfter(*text.heap, lines, platform::NewHeapString(*text.heap, {}));
  history.Attach(text);
  // A text without lines has the one empty line the editor would show of it:
  // what undoing gives back, since a step cannot take a text's only lines.
  if (text.first == nullptr) InsertLineAfter(text, nullptr, {});
  const UndoPosition start{1, 1};
  history.BeginStep(StepKind::kCommand, start);
  LineNode* old_first = text.first;
  LineNode* old_last = LastNode(old_first);
  InsertChainAfter(text, nullptr, lines);
  RemoveLines(text, old_first, old_last);
  history.EndStep(start);
  history.Detach(text);
}

namespace {

UndoPosition CursorOf(const EditorState& st) { return UndoPosition{st.lineNumber, st.column}; }

// Ctrl+U and Ctrl+Q U: the cursor to where the step took it, the bell when
// there was nothing to take back or make again.
void ShowOrBell(EditorState& st, const std::optional<UndoPosition>& to) {
  if (to)
    ShowAt(st, *to);
  else
    Bell(st);
  st.session.history.Resume(CursorOf(st));
}

}  // namespace

void BeginStep(EditorState& st, StepKind kind) { st.session.history.BeginStep(kind, CursorOf(st)); }

void EndStep(EditorState& st) {
  StoreWorkLine(st);
  st.session.history.EndStep(CursorOf(st));
}

void NextStep(EditorState& st) {
  EndStep(st);
  BeginStep(st, StepKind::kCommand);
}

void NoteChangeAt(EditorState& st, std::uint32_t line, std::uint16_t column) {
  st.session.history.NoteChangeAt(UndoPosition{line, column});
}

void UndoCommand(EditorState& st) {
  if (!st.session.EditingAllowed) return;
  ShowOrBell(st, st.session.history.Undo(st.text));
}

void RedoCommand(EditorState& st) {
  if (!st.session.EditingAllowed) return;
  ShowOrBell(st, st.session.history.Redo(st.text));
}

}  // namespace editor
