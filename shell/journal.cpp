#include "shell/journal.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/linestore.h"
#include "platform/cp437.h"
#include "platform/dirlist.h"
#include "platform/heap.h"
#include "platform/keys.h"
#include "platform/process.h"
#include "platform/textfile.h"
#include "shell/filecmds.h"
#include "ui/ui.h"

namespace shell {

using namespace platform::literals;

namespace {

constexpr std::string_view kJournalEnding = ".journal";
// What follows the text's Ctrl+Z: the first line says it is a journal.
constexpr std::string_view kTrailerStart = "\x1A\r\nROVA-JOURNAL 1\r\n";

// The offer box.
constexpr int kBoxLeft = 5, kBoxTop = 8, kBoxRight = 76, kBoxBottom = 17;
constexpr std::size_t kBoxRoom = kBoxRight - kBoxLeft - 1 - 2;

std::time_t Now(const JournalState& j) { return j.wall_clock ? j.wall_clock() : std::time(nullptr); }

// The source's host path, absolute: the file's name on disk where it is
// there under a name in other letter case.
std::string SourcePath(std::string_view source) {
  return platform::AbsolutePath(platform::CurrentDirectory(), platform::ResolveExisting(source));
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Folder(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string InFolder(const std::string& folder, const std::string& name) {
  return (folder == "/" ? "" : folder) + "/" + name;
}

// The name of this run's own journal beside the journal `plain`, for a run
// that finds `plain` taken: ".<pid>" before ".journal", then "-2", "-3", ...
// after the pid where that is taken too.
std::string SessionName(const std::string& plain, long pid, int n) {
  const std::string stem = plain.substr(0, plain.size() - kJournalEnding.size());
  return stem + "." + std::to_string(pid) + (n > 1 ? "-" + std::to_string(n) : "") +
         std::string(kJournalEnding);
}

// True when `path` is a name SessionName gives for `plain`.
bool IsSessionName(const std::string& plain, const std::string& path) {
  const std::string stem = plain.substr(0, plain.size() - kJournalEnding.size()) + ".";
  if (path.size() <= stem.size() + kJournalEnding.size() || !path.starts_with(stem) ||
      !path.ends_with(kJournalEnding))
    return false;
  const std::string tag = path.substr(stem.size(), path.size() - stem.size() - kJournalEnding.size());
  const auto dash = tag.find('-');
  const auto digits = [](std::string_view d) {
    return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return dash == std::string::npos ? digits(tag)
                                   : digits(std::string_view(tag).substr(0, dash)) &&
                                         digits(std::string_view(tag).substr(dash + 1));
}

std::string Hex(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

bool MakeFolders(const std::string& path) {
  std::string sofar;
  std::size_t from = 0;
  while (from <= path.size()) {
    const auto slash = path.find('/', from);
    sofar = path.substr(0, slash == std::string::npos ? path.size() : slash);
    if (!sofar.empty() && ::mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder for private text: ours, and no one else may write to it (one in
// a shared place could be anyone's, and a journal there anyone's words).
bool PrivateFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The file a Save of the text would give, then the trailer.
std::string JournalBytes(const FileCommands& fc, const editor::EditorText& text) {
  const platform::TextFormat format = text.format;
  const std::string_view line_end = platform::LineEndBytes(format);
  std::string bytes(platform::ByteOrderMark(format));
  for (const editor::LineNode* n = text.first; n != nullptr; n = n->next) {
    platform::EncodeChars(n->text.view(), format, bytes);
    if (n->next != nullptr) bytes += line_end;
  }
  const platform::FileStamp& base = fc.known_stamp;
  bytes += kTrailerStart;
  bytes += "source=" + SourcePath(fc.state.SourceName.view()) + "\r\n";
  bytes += "time=" + std::to_string(static_cast<long long>(Now(fc.journal))) + "\r\n";
  bytes += std::string("format=") + (format.line_ends == platform::LineEnds::kLf ? "lf" : "crlf") +
           (format.encoding == platform::Encoding::kUtf8 ? ",utf8" : ",cp437") +
           (format.byte_order_mark ? ",bom" : "") + "\r\n";
  bytes += "base=" + std::string(base.exists ? "1" : "0") + "," + std::to_string(base.size) + "," +
           Hex(base.hash) + "\r\n";
  // The run that writes it: while that runs, the journal is its alone.
  const platform::ProcessIdentity me = platform::ThisProcess();
  bytes += "pid=" + std::to_string(me.pid) + "\r\nhost=" + me.host + "\r\nstarted=" +
           std::to_string(me.start) + "\r\nboot=" + me.boot + "\r\n";
  bytes += "end\r\n";
  return bytes;
}

// A journal as read back from disk.
struct Journal {
  std::string path;
  std::string source;
  std::time_t time = 0;
  platform::TextFormat format;
  platform::FileStamp base;
  bool base_known = false;  // the trailer names its base
  platform::ProcessIdentity session;  // pid 0: a journal of a rova that did not name it
  // Where it was found: the plain journal name of its folder.
  std::string plain;
  std::int64_t mtime_ns = 0;  // its file's, to order journals of the same second
};

std::string_view Field(std::string_view trailer, std::string_view key) {
  const std::string wanted = "\n" + std::string(key) + "=";
  const auto at = trailer.find(wanted);
  if (at == std::string_view::npos) return {};
  const auto from = at + wanted.size();
  const auto end = trailer.find('\r', from);
  return trailer.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

void ReadSession(std::string_view trailer, platform::ProcessIdentity& session) {
  session.pid = std::atol(std::string(Field(trailer, "pid")).c_str());
  session.host = std::string(Field(trailer, "host"));
  session.start = std::strtoull(std::string(Field(trailer, "started")).c_str(), nullptr, 10);
  session.boot = std::string(Field(trailer, "boot"));
}

// What a look at a file in a journal's place found.
enum class Trust : std::uint8_t {
  kTrusted,
  kAbsent,
  kLink,
  kNotRegular,
  kUnreadable,
  kOwner,
  kWritable,
  kTooLarge,
  kForm,
  kSource,
};

// Why a file was passed over, for the hint row.
std::string_view Reason(Trust t) {
  switch (t) {
    case Trust::kLink: return "symbolischer Verweis";
    case Trust::kNotRegular: return "keine normale Datei";
    case Trust::kUnreadable: return "nicht lesbar";
    case Trust::kOwner: return "anderer Besitzer";
    case Trust::kWritable: return "für andere beschreibbar"_cp;
    case Trust::kTooLarge: return "zu groß"_cp;
    case Trust::kForm: return "unbekanntes Format";
    case Trust::kSource: return "andere Quelle";
    case Trust::kTrusted:
    case Trust::kAbsent: break;
  }
  return {};
}

// Reads the journal at `path` (its whole bytes into `bytes`) when it may be
// trusted: checked on the descriptor it is read from, so that nothing put in
// its place meanwhile is read instead. Whose source it names is the caller's
// to check (kSource).
Trust ReadJournal(const std::string& path, std::size_t budget, Journal& j, std::string& bytes) {
  platform::ReadableFile file;
  if (!file.Open(path, /*follow_link=*/false)) {
    switch (file.kind()) {
      case platform::FileKind::kMissing: return Trust::kAbsent;
      case platform::FileKind::kLink: return Trust::kLink;
      case platform::FileKind::kDirectory: return Trust::kNotRegular;
      default: return Trust::kUnreadable;
    }
  }
  if (file.kind() != platform::FileKind::kRegular) return Trust::kNotRegular;
  if (file.owner() != ::geteuid()) return Trust::kOwner;
  if ((file.mode() & (S_IWGRP | S_IWOTH)) != 0) return Trust::kWritable;
  if (file.size() > budget) return Trust::kTooLarge;
  bytes.clear();
  if (!file.Read(bytes, budget < platform::Heap::kUnlimited ? budget + 1 : budget))
    return Trust::kUnreadable;
  if (bytes.size() > budget) return Trust::kTooLarge;
  const auto at = bytes.rfind(kTrailerStart);
  if (at == std::string::npos) return Trust::kForm;
  const std::string_view trailer = std::string_view(bytes).substr(at + 2);
  if (trailer.find("\nend\r\n") == std::string_view::npos) return Trust::kForm;
  j.path = path;
  j.source = std::string(Field(trailer, "source"));
  j.time = static_cast<std::time_t>(std::atoll(std::string(Field(trailer, "time")).c_str()));
  const std::string_view format = Field(trailer, "format");
  j.format.line_ends = format.starts_with("lf") ? platform::LineEnds::kLf : platform::LineEnds::kCrLf;
  j.format.encoding = format.find("utf8") != std::string_view::npos ? platform::Encoding::kUtf8
                                                                    : platform::Encoding::kCp437;
  j.format.byte_order_mark = format.find("bom") != std::string_view::npos;
  const std::string base(Field(trailer, "base"));
  unsigned long long size = 0, hash = 0;
  int exists = 0;
  if (std::sscanf(base.c_str(), "%d,%llu,%llx", &exists, &size, &hash) == 3) {
    j.base.exists = exists != 0;
    j.base.readable = j.base.exists;
    j.base.size = size;
    j.base.hash = hash;
    j.base_known = true;
  }
  ReadSession(trailer, j.session);
  return Trust::kTrusted;
}

// False for a place where a file was passed over: it is not written over.
bool Usable(const JournalState& js, const std::string& path) {
  return std::find(js.passed_over.begin(), js.passed_over.end(), path) == js.passed_over.end();
}

// A file in a journal's place that may not be trusted: kept as it is, and
// told.
void PassOver(JournalState& js, const std::string& path, Trust t) {
  if (!Usable(js, path)) return;
  js.passed_over.push_back(path);
  if (js.passed_over_notice.empty())
    js.passed_over_notice = std::string("Journal übergangen: "_cp) + std::string(Reason(t));
}

void RemoveJournal(JournalState& j) {
  if (!j.path.empty()) ::unlink(j.path.c_str());
  j.path.clear();
  j.written = 0;
}

// A name beside the journal that nothing uses yet: the journal's name with
// ".1", ".2", ...
std::string KeptName(const std::string& path) {
  for (int n = 1;; ++n) {
    const std::string candidate = path + "." + std::to_string(n);
    struct stat st;
    if (::lstat(candidate.c_str(), &st) != 0) return candidate;
  }
}

// A host path as the screen shows it: CP437, its end when it is too long.
std::string Shown(const std::string& host_path, std::size_t room) {
  std::string s = platform::ShownName(platform::HostNameToCp437(host_path));
  if (s.size() > room) s = "..." + s.substr(s.size() - (room - 3));
  return s;
}

std::string TimeText(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%d.%m.%Y %H:%M:%S", &tm);
  return buf;
}

void BoxRow(ui::Ui& ui, int row, std::string_view text) {
  ui.console.GotoXY(2, row);
  ui.console.Write(text.substr(0, kBoxRoom));
  ui.console.ClrEol();
}

std::uint8_t ReadAnswer(ui::Ui& ui) { return ui::ReadWholeKey(ui); }

// Where the journal is said to be: beside the source by its name, in the
// state folder by its whole path.
std::string Where(const FileCommands& fc, const std::string& path) {
  return Folder(path) == Folder(SourcePath(fc.state.SourceName.view())) ? BaseName(path) : path;
}

}  // namespace

std::uint64_t TextFingerprint(const editor::EditorText& text) {
  std::uint64_t h = 0x5EED;
  for (const editor::LineNode* n = text.first; n != nullptr; n = n->next) {
    if (n != text.first) h = platform::HashBytes("\r\n", h);
    h = platform::HashBytes(n->text.view(), h);
  }
  if (text.first == nullptr) h = platform::HashBytes("", h);
  return h;
}

std::string JournalStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/rova";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr && home[0] == '/' ? home : "/tmp") + "/.local/state/rova";
}

std::string JournalBeside(std::string_view source) {
  const std::string path = SourcePath(source);
  const std::string folder = Folder(path);
  return (folder == "/" ? "" : folder) + "/." + BaseName(path) + std::string(kJournalEnding);
}

std::string JournalInStateFolder(std::string_view source) {
  const std::string path = SourcePath(source);
  // The hash tells sources apart; the name only helps a reader, and is cut
  // where it would make the file's name too long for the host.
  return JournalStateFolder() + "/" + BaseName(path).substr(0, 200) + "-" +
         Hex(platform::HashBytes(path)) + std::string(kJournalEnding);
}

void JournalNewText(FileCommands& fc) {
  JournalState& j = fc.journal;
  j.base = TextFingerprint(fc.text);
  j.path.clear();
  j.written = 0;
  j.write_failed = false;
  j.failure_told = false;
  j.other_run_told = false;
  j.notice.clear();
  j.passed_over.clear();
  j.passed_over_notice.clear();
}

void JournalSaved(FileCommands& fc) {
  JournalState& j = fc.journal;
  RemoveJournal(j);
  j.base = TextFingerprint(fc.text);
  j.write_failed = false;
}

namespace {

// Tells, once for the text, that another rova keeps a journal of the source.
void NoteOtherRun(JournalState& j, const platform::ProcessIdentity& other) {
  if (j.other_run_told) return;
  j.other_run_told = true;
  std::string text = "Quelle in anderem rova offen (PID " + std::to_string(other.pid);
  if (platform::LifeOf(other) == platform::ProcessLife::kElsewhere)
    text += " auf " + platform::Utf8ToCp437(other.host);
  j.notice = text + ")";
}

bool OfAnotherRun(const platform::ProcessIdentity& session) {
  return !(session == platform::ThisProcess()) &&
         platform::LifeOf(session) != platform::ProcessLife::kGone;
}

// True when the journal this run holds is one of the names of the journal
// name `plain`.
bool HeldIn(const JournalState& j, const std::string& plain) {
  return !j.path.empty() && (j.path == plain || IsSessionName(plain, j.path));
}

// The journal written into the folder of the journal name `plain`: over the
// one this run holds there, else under the first of `plain` and this run's
// own names that no file has yet. The name written, or empty (and `error`).
std::string WriteInto(FileCommands& fc, const std::string& plain, const std::string& bytes,
                      int& error) {
  JournalState& j = fc.journal;
  if (HeldIn(j, plain))
    return platform::WriteFileAtomically(platform::HostNameToCp437(j.path), bytes, &error)
               ? j.path
               : "";
  const long pid = platform::ThisProcess().pid;
  for (int n = 0; n < 100; ++n) {
    const std::string name = n == 0 ? plain : SessionName(plain, pid, n);
    if (platform::WriteNewFileAtomically(platform::HostNameToCp437(name), bytes, &error)) return name;
    if (error != EEXIST) return {};
    // Taken by another rova that runs: that is told.
    Journal other;
    std::string other_bytes;
    if (n == 0 &&
        ReadJournal(name, fc.text.heap->budget, other, other_bytes) == Trust::kTrusted &&
        OfAnotherRun(other.session))
      NoteOtherRun(j, other.session);
  }
  return {};
}

}  // namespace

void JournalUpdate(FileCommands& fc) {
  JournalState& j = fc.journal;
  const std::uint64_t now = TextFingerprint(fc.text);
  if (now == j.base) {
    RemoveJournal(j);
    j.write_failed = false;
    return;
  }
  const std::string beside = JournalBeside(fc.state.SourceName.view());
  const std::string in_state = JournalInStateFolder(fc.state.SourceName.view());
  if (now == j.written && (HeldIn(j, beside) || HeldIn(j, in_state))) return;
  const std::string bytes = JournalBytes(fc, fc.text);
  // A place where a file was passed over is not written into: the journal
  // goes to the other.
  int error = 0, state_error = 0;
  std::string written;
  if (Usable(j, beside)) written = WriteInto(fc, beside, bytes, error);
  if (written.empty() && Usable(j, in_state) && MakeFolders(JournalStateFolder()) &&
      PrivateFolder(JournalStateFolder()))
    written = WriteInto(fc, in_state, bytes, state_error);
  j.write_failed = written.empty();
  if (written.empty()) {
    // Told once: the reason is the source folder's, the place a user knows.
    if (!j.failure_told)
      j.notice = std::string("Kein Journal möglich: "_cp) + std::string(editor::WriteFailure(error)) +
                 ". Sicher erst nach File, Save.";
    j.failure_told = true;
    return;
  }
  j.failure_told = false;
  // A journal of the text under its name before (a Save under another name
  // that was not written) would offer it twice.
  if (!j.path.empty() && j.path != written) ::unlink(j.path.c_str());
  j.path = written;
  j.written = now;
}

JournalWatch::JournalWatch(FileCommands& fc, std::string_view hint_row)
    : fc_(fc), hint_row_(hint_row) {
  editor::AddObserver(fc_.text, this);
}

JournalWatch::~JournalWatch() { editor::RemoveObserver(fc_.text, this); }

void JournalWatch::TextChanged(const editor::EditorText&, const editor::TextChange&) {
  changed_ = true;
}

void JournalWatch::TextReplaced(const editor::EditorText&) { changed_ = true; }

std::optional<std::uint64_t> JournalWatch::DueMs(std::uint64_t now_ms) {
  if (!changed_) return std::nullopt;
  if (!since_ms_) since_ms_ = now_ms;
  return *since_ms_ + kJournalDelayMs;
}

void JournalWatch::Run() {
  // The journal sees every change up to now, also those that came while it
  // was due: only a later one makes it due again.
  changed_ = false;
  since_ms_.reset();
  JournalUpdate(fc_);
  ShowJournalNotice(fc_, hint_row_);
}

bool TextUnsaved(const FileCommands& fc) { return TextFingerprint(fc.text) != fc.journal.base; }

namespace {

// The journal names in the folder of the journal name `plain`: `plain`
// itself and the names of runs that found it taken.
void JournalNames(const std::string& plain, std::vector<std::string>& names) {
  names.push_back(plain);
  const std::string folder = Folder(plain);
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string path = InFolder(folder, e->d_name);
    if (IsSessionName(plain, path)) names.push_back(path);
  }
  ::closedir(d);
}

// The text of the journal `j`, whose checked bytes are `bytes`, into `taken`
// as the editor would hold it; false when it holds the source's own text (it
// is then removed).
bool TextOfJournal(FileCommands& fc, const Journal& j, std::string bytes,
                   editor::EditorText& taken, editor::LoadStatus& status) {
  status = editor::LoadTextFromBytes(std::move(bytes), taken);
  if (status == editor::LoadStatus::kComplete && TextFingerprint(taken) == fc.journal.base) {
    // Nothing in it that the source does not hold.
    ::unlink(j.path.c_str());
    return false;
  }
  return true;
}

// The journal `j` read into `taken` as the editor would hold it, from a file
// checked again as it is read; false when it cannot be read or may no longer
// be trusted, or when it holds the source's own text (it is then removed).
bool ReadJournalText(FileCommands& fc, const Journal& j, editor::EditorText& taken,
                     editor::LoadStatus& status) {
  Journal again;
  std::string bytes;
  if (ReadJournal(j.path, fc.text.heap->budget, again, bytes) != Trust::kTrusted ||
      again.source != j.source)
    return false;
  return TextOfJournal(fc, j, std::move(bytes), taken, status);
}

// The journals of the source just opened that hold what the source does not,
// newest first; those whose text is the source's own are removed. One whose
// run still runs is not among them: the first such one goes to `other`.
std::vector<Journal> FindJournals(FileCommands& fc, std::optional<Journal>* other = nullptr) {
  const std::string source = SourcePath(fc.state.SourceName.view());
  const std::string beside = JournalBeside(fc.state.SourceName.view());
  const std::string in_state = JournalInStateFolder(fc.state.SourceName.view());
  std::vector<std::string> names;
  JournalNames(beside, names);
  const std::size_t beside_names = names.size();
  if (PrivateFolder(JournalStateFolder())) JournalNames(in_state, names);

  JournalState& js = fc.journal;
  std::vector<Journal> found;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Journal j;
    std::string bytes;
    Trust trust = ReadJournal(names[i], fc.text.heap->budget, j, bytes);
    // A journal is the source's only when it names it.
    if (trust == Trust::kTrusted && j.source != source) trust = Trust::kSource;
    if (trust != Trust::kTrusted) {
      if (trust != Trust::kAbsent) PassOver(js, names[i], trust);
      continue;
    }
    if (OfAnotherRun(j.session)) {
      if (other != nullptr && !*other) *other = j;
      continue;
    }
    j.plain = i < beside_names ? beside : in_state;
    struct stat st;
    if (::stat(j.path.c_str(), &st) == 0)
      j.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    editor::EditorText taken(*fc.text.heap);
    editor::LoadStatus status{};
    if (TextOfJournal(fc, j, std::move(bytes), taken, status)) found.push_back(std::move(j));
  }
  std::stable_sort(found.begin(), found.end(), [](const Journal& a, const Journal& b) {
    return a.time != b.time ? a.time > b.time : a.mtime_ns > b.mtime_ns;
  });
  return found;
}

// What the box says when the file on disk is no longer the one the
// journal's text was made from; empty while it is.
std::string ChangedSince(const FileCommands& fc, const Journal& j) {
  const platform::FileStamp& now = fc.known_stamp;
  if (!j.base_known || (now.exists == j.base.exists &&
                        (!now.exists || (now.size == j.base.size && now.hash == j.base.hash))))
    return {};
  if (!now.exists) return std::string("Achtung: Datei seither gelöscht"_cp);
  std::string said("Achtung: Datei seither geändert"_cp);
  struct stat st;
  if (::stat(SourcePath(fc.state.SourceName.view()).c_str(), &st) == 0)
    said += ", am " + TimeText(st.st_mtime);
  return said;
}

// Taken; declined or passed over (the next one is offered); no answer.
enum class Answer { kTaken, kNext, kNone };

// The box for one journal (number `n` of `count`) and its answer.
Answer OfferOne(FileCommands& fc, const Journal& j, int n, int count) {
  platform::Heap& heap = *fc.text.heap;
  editor::EditorText taken(heap);
  editor::LoadStatus status{};
  if (!ReadJournalText(fc, j, taken, status)) return Answer::kNext;

  ui::Ui& ui = fc.ui;
  ui::OpenBox(ui, kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);
  BoxRow(ui, 1, count > 1 ? "Ungesicherter Text (" + std::to_string(n) + " von " +
                                std::to_string(count) + ") gefunden zu:"
                          : "Ungesicherter Text gefunden zu:");
  BoxRow(ui, 2, "  " + Shown(FileTitle(fc.state.SourceName.view()).str(), kBoxRoom - 2));
  BoxRow(ui, 3, "vom " + TimeText(j.time) + ", gesichert in:");
  BoxRow(ui, 4, "  " + Shown(Where(fc, j.path), kBoxRoom - 2));
  BoxRow(ui, 5, ChangedSince(fc, j));
  BoxRow(ui, 6, "In den Editor übernehmen j/n ? "_cp);
  const std::uint8_t answer = ReadAnswer(ui);
  const bool take = platform::UpperAscii(static_cast<char>(answer)) == 'J';
  // Told to end while the box waited, or Esc: that is no answer, and the
  // journal stays where the next start finds it.
  if (ui.keys.EndRequested() || answer == platform::key::kEsc) {
    ui::CloseWindow(ui);
    return Answer::kNone;
  }
  if (take && status == editor::LoadStatus::kComplete) {
    ui::CloseWindow(ui);
    // One step of the text's undo history: Ctrl+U gives the source's own
    // text back.
    editor::ReplaceAllLines(fc.editor.history, fc.text, taken.first);
    taken.first = nullptr;
    fc.text.format = j.format;
    fc.state.SourceIsLoaded = false;
    fc.working_file_current = false;
    fc.shortened_source.clear();
    // A Save asks first when the source has changed since the journal's text
    // was its.
    fc.known_name = fc.state.SourceName;
    fc.known_stamp = j.base;
    fc.journal.path = j.path;
    fc.journal.written = TextFingerprint(fc.text);
    fc.journal.write_failed = false;
    return Answer::kTaken;
  }
  // Declined (or too large to take whole): kept beside under a new name.
  std::string kept = KeptName(j.plain);
  if (::rename(j.path.c_str(), kept.c_str()) != 0) kept = j.path;
  BoxRow(ui, 6, take ? "Zu wenig Speicher: nicht übernommen. Aufbewahrt als:"_cp
                     : "Nicht übernommen. Aufbewahrt als:"_cp);
  BoxRow(ui, 7, "  " + Shown(Where(fc, kept), kBoxRoom - 2));
  BoxRow(ui, 8, "Weiter mit einer Taste");
  ReadAnswer(ui);
  ui::CloseWindow(ui);
  return ui.keys.EndRequested() ? Answer::kNone : Answer::kNext;
}

}  // namespace

bool JournalToOffer(FileCommands& fc) { return !FindJournals(fc).empty(); }

bool OfferJournal(FileCommands& fc) {
  std::optional<Journal> other;
  const std::vector<Journal> found = FindJournals(fc, &other);
  if (other) NoteOtherRun(fc.journal, other->session);
  const int count = static_cast<int>(found.size());
  for (int i = 0; i < count; ++i) {
    switch (OfferOne(fc, found[static_cast<std::size_t>(i)], i + 1, count)) {
      case Answer::kTaken: return true;
      case Answer::kNone: return false;
      case Answer::kNext: break;
    }
  }
  return false;
}

std::string TakeJournalNotice(FileCommands& fc) {
  std::string notice;
  notice.swap(fc.journal.notice);
  return notice;
}

void ShowJournalNotice(FileCommands& fc, std::string_view row_text) {
  const std::string notice = TakeJournalNotice(fc);
  if (notice.empty()) return;
  ui::ShowStandingHint(fc.ui, notice);
  ui::ShowHint(fc.ui, row_text);
}

}  // namespace shell
