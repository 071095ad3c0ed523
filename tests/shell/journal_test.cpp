// The journal of the editor text through the file commands: written from the
// editor's key wait on the virtual clock, kept when the text is dropped,
// offered when its source is opened again, removed when the text is saved.
#include "shell/journal.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <deque>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dirlist.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/keys.h"
#include "platform/process.h"
#include "shell/filecmds.h"
#include "tests/shell/filecmds_fixture.h"
#include "tests/support/files.h"
#include "tests/ui/ui_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::literals;
using Keys = std::vector<std::uint8_t>;

constexpr std::uint8_t kEnter = 13, kEsc = 27, kBackspace = 8;
// 2026-12-31 01:28:05 UTC, as the wall clock of these tests.
constexpr std::time_t kNow = 1798680485;

struct JournalTest : shell_test::FileCommandsFixture {
  std::string old_state;
  bool had_state = false;
  // Keys that come one group after another: the next group arrives when the
  // editor has waited on the clock (so the journal had its chance), the times
  // of the waits are kept.
  std::deque<Keys> groups;
  std::vector<std::uint64_t> waits_at;
  // The box rows (screen rows 9..16, inside the frame) at each key read.
  std::vector<std::vector<std::string>> boxes;

  JournalTest() : FileCommandsFixture("rova_journal") {
    if (const char* s = std::getenv("XDG_STATE_HOME")) {
      had_state = true;
      old_state = s;
    }
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    fc.journal.wall_clock = [] { return kNow; };
    clock.on_delay = [this](std::uint16_t) {
      waits_at.push_back(clock.NowMs());
      Next();
    };
    keys.before_read = [this] {
      std::vector<std::string> rows;
      for (int r = 9; r <= 16; ++r) rows.push_back(Trim(Row(r, 7, 75)));
      boxes.push_back(rows);
    };
  }
  ~JournalTest() override {
    if (had_state)
      ::setenv("XDG_STATE_HOME", old_state.c_str(), 1);
    else
      ::unsetenv("XDG_STATE_HOME");
  }

  void Next() {
    if (groups.empty()) return;
    for (std::uint8_t k : groups.front()) keys.Key(k);
    groups.pop_front();
  }
  // Runs the editor over the groups of keys; Esc ends it.
  void Edit(std::deque<Keys> g) {
    groups = std::move(g);
    Next();
    shell::EditSource(fc);
  }
  // The text part of a journal: up to its Ctrl+Z.
  static std::string JournalText(const fs::path& p) {
    const std::string s = ReadFile(p);
    return s.substr(0, s.find('\x1A'));
  }
  // A journal as a run writes it: `text`, then the trailer naming `source`
  // (in the test folder), the time, a source that held `base`, and the run
  // (none: written by a rova that named no run).
  std::string JournalFile(std::string_view text, std::string_view source, std::time_t time,
                          std::string_view base,
                          const std::optional<platform::ProcessIdentity>& run = std::nullopt) const {
    const platform::FileStamp stamp = platform::StampOfBytes(base);
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(stamp.hash));
    std::string f = std::string(text) + "\x1A\r\nROVA-JOURNAL 1\r\nsource=" + (dir / source).string() +
                    "\r\ntime=" + std::to_string(static_cast<long long>(time)) +
                    "\r\nformat=crlf,cp437\r\nbase=1," + std::to_string(stamp.size) + "," + hash + "\r\n";
    if (run)
      f += "pid=" + std::to_string(run->pid) + "\r\nhost=" + run->host + "\r\nstarted=" +
           std::to_string(run->start) + "\r\nboot=" + run->boot + "\r\n";
    return f + "end\r\n";
  }
  // Another rova that runs: the process that started these tests (init
  // where that is outside this process's sight).
  static platform::ProcessIdentity OtherRun() {
    return platform::RunningProcess(::getppid() > 0 ? ::getppid() : 1);
  }
  // The journal this run writes when the plain one is not its own.
  static std::string OwnName(std::string_view source) {
    return "." + std::string(source) + "." + std::to_string(::getpid()) + ".journal";
  }
  static std::string LocalTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[32];
    std::strftime(b, sizeof b, "%d.%m.%Y %H:%M:%S", &tm);
    return b;
  }
  std::vector<std::string> Hidden() const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string()[0] == '.') v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST_F(JournalTest, WrittenBesideTheSourceASecondAfterTheLastChange) {
  WriteFile("A.ROV", "abc\r\ndef");
  Open("A");
  ASSERT_EQ(Lines(), (std::vector<std::string>{"abc", "def"}));
  const fs::path journal = dir / ".A.ROV.journal";
  bool there_before = true;
  clock.on_delay = [&](std::uint16_t) {
    waits_at.push_back(clock.NowMs());
    there_before = fs::exists(journal);
  };
  Edit({{'x', 'y'}});
  EXPECT_EQ(waits_at, (std::vector<std::uint64_t>{1000})) << "one wait of a second after the keys";
  EXPECT_FALSE(there_before);
  EXPECT_EQ(JournalText(journal), "xyabc\r\ndef");
  EXPECT_EQ(ReadFile(dir / "A.ROV"), "abc\r\ndef") << "the source is not touched";
  // The journal names its source; no picker pattern finds it.
  const std::string all = ReadFile(journal);
  EXPECT_NE(all.find("source=" + (dir / "A.ROV").string() + "\r\n"), std::string::npos);
  for (const char* mask : {"*.ROV", "*.BIN", "*.TXT", "A.*"})
    EXPECT_FALSE(platform::MatchesMask(mask, ".A.ROV.journal")) << mask;
  EXPECT_FALSE(platform::MatchesMask("*.ROV", ".A.ROV.journal.1"));
  EXPECT_EQ(fs::status(journal).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(JournalTest, WhileKeysKeepComingItIsWrittenEverySecond) {
  WriteFile("A.ROV", "");
  Open("A");
  const fs::path journal = dir / ".A.ROV.journal";
  // Key i ("a", "b", ...) is read at i * 300 ms; what the journal holds is
  // seen just before each read.
  const std::string typed = "abcdef";
  std::vector<std::string> seen;
  const std::uint64_t t0 = clock.NowUs();
  keys.Key('a');
  keys.before_read = [&] {
    const std::size_t i = seen.size();
    seen.push_back(JournalText(journal));
    const std::uint64_t at = t0 + i * 300'000;
    if (i < typed.size() && at > clock.NowUs()) clock.AdvanceUs(at - clock.NowUs());
    if (i + 1 < typed.size()) keys.Key(static_cast<std::uint8_t>(typed[i + 1]));
  };
  clock.on_delay = nullptr;
  shell::EditSource(fc);
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[4], "<missing>") << "at 900 ms, not yet a second since the first key";
  EXPECT_EQ(seen[5], "abcde") << "at 1200 ms, though the next key was waiting";
  EXPECT_EQ(seen[6], "abcdef") << "a second after the last key";
  EXPECT_EQ(clock.delays(), (std::vector<std::uint16_t>{1000}));
  EXPECT_EQ(JournalText(journal), "abcdef");
}

// The journal reads the text itself: while the cursor is still in the line
// being typed, with blanks typed after its end and a line of blanks just
// left, it holds what leaving the editor and File > Save would write.
TEST_F(JournalTest, WhileTheCursorIsInALineItHoldsWhatSaveWouldWrite) {
  WriteFile("A.ROV", "ab  \r\n   \r\ncd");
  Open("A");
  const fs::path journal = dir / ".A.ROV.journal";
  std::vector<std::string> seen;  // at each key read
  keys.before_read = [&] { seen.push_back(JournalText(journal)); };
  Edit({{24}, {17, 'd', 'x', ' ', ' '}});
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], "<missing>");
  EXPECT_EQ(seen[1], "ab\r\n\r\ncd") << "a second after Down, on the line of blanks";
  EXPECT_EQ(seen.back(), "ab\r\nx\r\ncd") << "a second after the typing, in its line";
  EXPECT_EQ(waits_at, (std::vector<std::uint64_t>{1000, 2000}));
  keys.before_read = nullptr;
  keys.Key(kEnter);
  shell::SaveSource(fc);
  EXPECT_EQ(ReadFile(dir / "A.ROV"), seen.back());
}

TEST_F(JournalTest, AnEditUndoneByHandRemovesIt) {
  WriteFile("A.ROV", "abc");
  Open("A");
  const fs::path journal = dir / ".A.ROV.journal";
  std::vector<bool> there;  // at each key read
  keys.before_read = [&] { there.push_back(fs::exists(journal)); };
  Edit({{'x'}, {kBackspace}});
  EXPECT_EQ(there, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"abc"}));
  EXPECT_FALSE(fs::exists(journal)) << "the text equals its file again";
  EXPECT_TRUE(Hidden().empty());
}

TEST_F(JournalTest, KeptThroughLoadAndNewAndOfferedWhenTheSourceIsOpenedAgain) {
  WriteFile("A.ROV", "abc");
  WriteFile("B.ROV", "other");
  Open("A");
  Edit({{'x'}});
  Open("B");
  ASSERT_EQ(Lines(), (std::vector<std::string>{"other"}));
  keys.Key(kEnter);  // New, the offered NEW.ROV
  shell::NewSource(fc);
  EXPECT_TRUE(fs::exists(dir / ".A.ROV.journal"));
  EXPECT_EQ(ReadFile(dir / "A.ROV"), "abc");

  boxes.clear();
  keys.Key(kEsc).Type("A").Key(kEnter).Key('j');
  shell::LoadSource(fc);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), (std::vector<std::string>{
                              "Ungesicherter Text gefunden zu:",
                              "  A.ROV",
                              "vom " + std::string(platform::Utf8ToCp437([] {
                                std::time_t t = kNow;
                                std::tm tm{};
                                localtime_r(&t, &tm);
                                char b[32];
                                std::strftime(b, sizeof b, "%d.%m.%Y %H:%M:%S", &tm);
                                return std::string(b);
                              }())) + ", gesichert in:",
                              "  .A.ROV.journal",
                              "",
                              "In den Editor übernehmen j/n ?"_cp.data(),
                              "",
                              "",
                          }));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"xabc"}));
  EXPECT_FALSE(state.SourceIsLoaded) << "the compile must not read the source file";
  EXPECT_EQ(ReadFile(dir / "A.ROV"), "abc");
  EXPECT_TRUE(shell::TextUnsaved(fc));
  EXPECT_TRUE(fs::exists(dir / ".A.ROV.journal")) << "kept until the text is saved";
  EXPECT_EQ(ui.windows.count, 0);
}

TEST_F(JournalTest, DeclinedItIsKeptUnderANewNameThatTheBoxTells) {
  WriteFile("A.ROV", "abc");
  for (const char* kept : {".A.ROV.journal.1", ".A.ROV.journal.2"}) {
    SCOPED_TRACE(kept);
    Open("A");
    Edit({{'x'}});
    boxes.clear();
    keys.Key(kEsc).Type("A").Key(kEnter).Key('n').Key(' ');
    shell::LoadSource(fc);
    ASSERT_FALSE(boxes.empty());
    const std::vector<std::string>& box = boxes.back();
    EXPECT_EQ(box[5], "Nicht übernommen. Aufbewahrt als:"_cp);
    EXPECT_EQ(box[6], std::string("  ") + kept);
    EXPECT_EQ(box[7], "Weiter mit einer Taste");
    EXPECT_EQ(keys.pending(), 0u);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"abc"}));
    EXPECT_TRUE(state.SourceIsLoaded);
    EXPECT_EQ(JournalText(dir / kept), "xabc");
    EXPECT_FALSE(fs::exists(dir / ".A.ROV.journal"));
  }
  // A kept journal is not offered again.
  boxes.clear();
  Open("A");
  EXPECT_TRUE(boxes.empty() || boxes.back()[0].empty());
  EXPECT_EQ(keys.pending(), 0u);
}

// A hang-up or SIGTERM while the box waits is no answer: the journal stays
// under its own name, so that the next opening offers it again.
TEST_F(JournalTest, AnEndWhileTheBoxAsksLeavesItToBeOfferedAgain) {
  WriteFile("A.ROV", "abc");
  Open("A");
  Edit({{'x'}});
  keys.Key(kEsc).Type("A").Key(kEnter).EndWhenDone();
  shell::LoadSource(fc);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(JournalText(dir / ".A.ROV.journal"), "xabc");
  EXPECT_EQ(Hidden(), (std::vector<std::string>{".A.ROV.journal"}));
}

TEST_F(JournalTest, SaveRemovesItAndNoQuestionFollows) {
  WriteFile("A.ROV", "abc");
  Open("A");
  Edit({{'x'}});
  ASSERT_TRUE(fs::exists(dir / ".A.ROV.journal"));
  ASSERT_TRUE(shell::TextUnsaved(fc));
  keys.Key(kEnter);
  shell::SaveSource(fc);
  EXPECT_EQ(ReadFile(dir / "A.ROV"), "xabc");
  EXPECT_TRUE(Hidden().empty());
  EXPECT_FALSE(shell::TextUnsaved(fc));
  Open("A");
  EXPECT_EQ(keys.pending(), 0u) << "no box";
  EXPECT_EQ(Lines(), (std::vector<std::string>{"xabc"}));
}

TEST_F(JournalTest, ASaveUnderANameThatWasNotWrittenMovesTheJournalToIt) {
  WriteFile("A.ROV", "abc");
  WriteFile("B.ROV", "bee");
  Open("A");
  Edit({{'x'}});
  keys.Key(25).Type("B").Key(kEnter).Key('n');  // another file's name, declined
  shell::SaveSource(fc);
  ASSERT_EQ(state.SourceName, "B.ROV");
  EXPECT_EQ(ReadFile(dir / "B.ROV"), "bee");
  EXPECT_EQ(Hidden(), (std::vector<std::string>{".B.ROV.journal"}));
  EXPECT_EQ(JournalText(dir / ".B.ROV.journal"), "xabc");
}

TEST_F(JournalTest, ATakenJournalSavedOverASourceChangedSinceAsksFirst) {
  WriteFile("A.ROV", "abc");
  Open("A");
  Edit({{'x'}});
  // Meanwhile someone else changes the source.
  WriteFile("A.ROV", "theirs");
  keys.Key(kEsc).Type("A").Key(kEnter).Key('j');
  shell::LoadSource(fc);
  ASSERT_EQ(Lines(), (std::vector<std::string>{"xabc"}));
  keys.Key(kEnter).Key('n');
  shell::SaveSource(fc);
  EXPECT_EQ(keys.pending(), 0u) << "asked";
  EXPECT_EQ(ReadFile(dir / "A.ROV"), "theirs");
  keys.Key(kEnter).Key('j');
  shell::SaveSource(fc);
  EXPECT_EQ(ReadFile(dir / "A.ROV"), "xabc");
  EXPECT_TRUE(Hidden().empty());

  // Unchanged since, the Save of a taken journal asks nothing.
  Edit({{'y'}});
  keys.Key(kEsc).Type("A").Key(kEnter).Key('j');
  shell::LoadSource(fc);
  ASSERT_EQ(Lines(), (std::vector<std::string>{"yxabc"}));
  keys.Key(kEnter);
  shell::SaveSource(fc);
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_EQ(ReadFile(dir / "A.ROV"), "yxabc");
}

TEST_F(JournalTest, AJournalThatHoldsTheSourcesOwnTextGoesWithoutAQuestion) {
  WriteFile("A.ROV", "abc");
  Open("A");
  Edit({{'x'}});
  WriteFile("A.ROV", "xabc");  // saved by another run meanwhile
  Open("A");
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"xabc"}));
  EXPECT_TRUE(Hidden().empty());
}

TEST_F(JournalTest, KeepsTheTextsFormat) {
  WriteFile("U.ROV", "a\xC3\xA4\nb");  // LF and UTF-8
  Open("U");
  Edit({{'x'}});
  EXPECT_EQ(JournalText(dir / ".U.ROV.journal"), "xa\xC3\xA4\nb");
  keys.Key(kEsc).Type("U").Key(kEnter).Key('j');
  shell::LoadSource(fc);
  ASSERT_EQ(Lines(), (std::vector<std::string>{"xa\x84", "b"}));
  keys.Key(kEnter);
  shell::SaveSource(fc);
  EXPECT_EQ(ReadFile(dir / "U.ROV"), "xa\xC3\xA4\nb");
}

TEST_F(JournalTest, WhereTheSourcesFolderCannotBeWrittenItGoesToTheStateFolder) {
  // A new text under a name in a folder that is not there.
  Open("nodir/X");
  ASSERT_EQ(text.first, nullptr);
  Edit({{'q'}});
  const std::string in_state = shell::JournalInStateFolder("nodir/X.ROV");
  ASSERT_EQ(in_state.rfind((dir / "state" / "rova").string() + "/X.ROV-", 0), 0u) << in_state;
  EXPECT_EQ(in_state.substr(in_state.size() - 8), ".journal");
  EXPECT_EQ(JournalText(in_state), "q");

  boxes.clear();
  keys.Key(kEsc).Type("nodir/X").Key(kEnter).Key('j');
  shell::LoadSource(fc);
  ASSERT_FALSE(boxes.empty());
  // The box says where: the whole path, its end where it is long.
  std::string where = platform::Utf8ToCp437(in_state);
  if (where.size() > 66) where = "..." + where.substr(where.size() - 63);
  EXPECT_EQ(boxes.back()[3], "  " + where);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"q"}));
}

TEST_F(JournalTest, WithNoFolderToTakeItTheFailureIsKnown) {
  WriteFile("state", "a file where the state folder would be");
  Open("nodir/X");
  Edit({{'q'}});
  EXPECT_TRUE(fc.journal.write_failed);
  EXPECT_TRUE(fc.journal.path.empty());
  EXPECT_TRUE(shell::TextUnsaved(fc));
  // A folder that takes it again: the next change is kept.
  fs::remove("state");
  Edit({{'r'}});
  EXPECT_FALSE(fc.journal.write_failed);
  EXPECT_EQ(JournalText(shell::JournalInStateFolder("nodir/X.ROV")), "qr");
}

// The state folder holds private text: one that others may write to (a
// shared place such as /tmp) is neither written to nor read from.
TEST_F(JournalTest, AStateFolderThatOthersMayWriteIsNotUsed) {
  fs::create_directories(dir / "state" / "rova");
  fs::permissions(dir / "state" / "rova", fs::perms::all);
  // A journal someone else left there for this source.
  const std::string planted = shell::JournalInStateFolder("nodir/X.ROV");
  Open("nodir/X");
  Edit({{'q'}});
  EXPECT_TRUE(fc.journal.write_failed);
  EXPECT_FALSE(fs::exists(planted));
  WriteFile(planted, std::string("evil\x1A\r\nROVA-JOURNAL 1\r\nsource=") + (dir / "nodir" / "X.ROV").string() +
                         "\r\ntime=1798680485\r\nformat=crlf,cp437\r\nbase=0,0,0\r\nend\r\n");
  boxes.clear();
  keys.Key(kEsc).Type("nodir/X").Key(kEnter).Key('j');
  shell::LoadSource(fc);
  EXPECT_TRUE(boxes.empty() || boxes.back()[0].empty()) << "not offered";
  EXPECT_EQ(text.first, nullptr);
}

// A file in the journal's place that may not be trusted (another user could
// have put it there, or it is no journal of this source) is neither offered
// nor removed, the hint row says why until the next key, and the text's own
// journal goes to the state folder.
TEST_F(JournalTest, AJournalThatMayNotBeTrustedIsPassedOverAndTold) {
  const std::string source = (fs::canonical(dir) / "A.ROV").string();
  const auto journal_of = [](const std::string& named) {
    return "planted\x1A\r\nROVA-JOURNAL 1\r\nsource=" + named +
           "\r\ntime=1798680485\r\nformat=crlf,cp437\r\nbase=1,3,0\r\nend\r\n";
  };
  const std::string beside = (dir / ".A.ROV.journal").string();
  const struct {
    const char* what;
    std::function<void()> plant;
    std::string reason;
    bool needs_root = false;
  } cases[] = {
      {"naming another source", [&] { WriteFile(beside, journal_of("/else.ROV")); },
       "andere Quelle"},
      {"owned by another user",
       [&] {
         WriteFile(beside, journal_of(source));
         ASSERT_EQ(::chown(beside.c_str(), 65534, 65534), 0);
       },
       "anderer Besitzer", true},
      {"writable by the group",
       [&] {
         WriteFile(beside, journal_of(source));
         ::chmod(beside.c_str(), 0620);
       },
       "f\x81r andere beschreibbar"},
      {"a link to a journal",
       [&] {
         WriteFile("elsewhere", journal_of(source));
         fs::create_symlink(dir / "elsewhere", beside);
       },
       "symbolischer Verweis"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(beside.c_str(), 0600), 0); }, "keine normale Datei"},
      {"a directory", [&] { fs::create_directory(beside); }, "keine normale Datei"},
      {"no journal", [&] { WriteFile(beside, "planted"); }, "unbekanntes Format"},
      {"larger than the text's budget",
       [&] {
         heap.budget = 20000;
         WriteFile(beside, std::string(20001 - journal_of(source).size(), 'p') + journal_of(source));
       },
       "zu gro\xE1"},
  };
  WriteFile("A.ROV", "abc");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && ::geteuid() != 0) continue;
    fs::remove_all(beside);
    fs::remove("elsewhere");
    fs::remove_all(dir / "state");
    heap.budget = platform::Heap::kUnlimited;
    c.plant();
    if (HasFatalFailure()) return;
    struct stat before{};
    ASSERT_EQ(::lstat(beside.c_str(), &before), 0);
    boxes.clear();
    Open("A");
    for (const auto& rows : boxes) EXPECT_NE(rows[0], "Ungesicherter Text gefunden zu:") << "offered";
    EXPECT_EQ(Lines(), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(fc.journal.passed_over_notice, "Journal \x81" "bergangen: " + c.reason);
    EXPECT_EQ(Trim(Row(25)), fc.journal.passed_over_notice);
    EXPECT_TRUE(ui.standing_hint.standing);
    Edit({{'x'}});
    EXPECT_EQ(Trim(Row(25)), "") << "the editor's hint after the first key, cleared at its end";
    EXPECT_EQ(JournalText(shell::JournalInStateFolder("A.ROV")), "xabc");
    struct stat after{};
    ASSERT_EQ(::lstat(beside.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    // Saved, the text's journal goes; the file passed over stays.
    keys.Key(kEnter);
    shell::SaveSource(fc);
    EXPECT_FALSE(fs::exists(shell::JournalInStateFolder("A.ROV")));
    EXPECT_EQ(::lstat(beside.c_str(), &after), 0);
    WriteFile("A.ROV", "abc");
  }
}

TEST_F(JournalTest, ANewTextUnderTheDefaultNameIsKeptAndOfferedByNew) {
  keys.Key(kEnter);
  shell::NewSource(fc);
  ASSERT_EQ(state.SourceName, "NEW.ROV");
  Edit({{'n', 'e', 'u'}});
  EXPECT_EQ(JournalText(dir / ".NEW.ROV.journal"), "neu");
  keys.Key(kEnter).Key('j');
  shell::NewSource(fc);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"neu"}));
}

TEST_F(JournalTest, TheSourceThatIsTheWorkingFileIsSavedByLeavingTheEditor) {
  WriteFile("WORK.ROV", "abc");
  Open("WORK");
  Edit({{'x'}});
  EXPECT_EQ(ReadFile(dir / "WORK.ROV"), "xabc");
  EXPECT_TRUE(Hidden().empty());
  EXPECT_FALSE(shell::TextUnsaved(fc));
}

// The trailer names the run that writes the journal, so that another run
// can tell whether it still runs.
TEST_F(JournalTest, TheJournalNamesTheRunThatWritesIt) {
  WriteFile("A.ROV", "abc");
  Open("A");
  Edit({{'x'}});
  const platform::ProcessIdentity me = platform::ThisProcess();
  const std::string all = ReadFile(dir / ".A.ROV.journal");
  EXPECT_NE(all.find("\r\npid=" + std::to_string(::getpid()) + "\r\nhost=" + me.host +
                     "\r\nstarted=" + std::to_string(me.start) + "\r\nboot=" + me.boot +
                     "\r\nend\r\n"),
            std::string::npos)
      << all;
}

// A journal is offered unless the run that keeps it still runs; a journal of
// a rova that named no run is offered as before.
TEST_F(JournalTest, AJournalIsOfferedOnlyWhenItsRunHasEnded) {
  const platform::ProcessIdentity other = OtherRun();
  ASSERT_NE(other.pid, 0);
  const std::string ppid = std::to_string(other.pid);
  struct Case {
    const char* what;
    std::optional<platform::ProcessIdentity> run;
    std::string notice;  // empty: offered
  };
  const auto changed = [&](auto change) {
    platform::ProcessIdentity p = other;
    change(p);
    return p;
  };
  const Case cases[] = {
      {"a rova that named no run", std::nullopt, ""},
      {"this run", platform::ThisProcess(), ""},
      {"another rova that runs", other, "Quelle in anderem rova offen (PID " + ppid + ")"},
      {"another machine's", changed([](auto& p) { p.host += "-else"; }),
       "Quelle in anderem rova offen (PID " + ppid + " auf " + other.host + "-else)"},
      {"a later process of that number", changed([](auto& p) { p.start += 1; }), ""},
      {"an earlier boot's", changed([](auto& p) { p.boot = "00000000-0000-0000-0000-000000000000"; }),
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& h : Hidden()) fs::remove(dir / h);
    WriteFile("A.ROV", "abc");
    const std::string journal = JournalFile("xabc", "A.ROV", kNow - 60, "abc", c.run);
    WriteFile(".A.ROV.journal", journal);
    boxes.clear();
    keys.Key(kEsc).Type("A").Key(kEnter);
    if (c.notice.empty()) keys.Key('j');
    shell::LoadSource(fc);
    EXPECT_EQ(keys.pending(), 0u);
    if (c.notice.empty()) {
      EXPECT_EQ(Lines(), (std::vector<std::string>{"xabc"}));
      EXPECT_EQ(Trim(Row(25)), "");
    } else {
      EXPECT_TRUE(boxes.empty() || boxes.back()[0].empty()) << "not offered";
      EXPECT_EQ(Lines(), (std::vector<std::string>{"abc"}));
      EXPECT_EQ(ReadFile(dir / ".A.ROV.journal"), journal) << "neither renamed nor written";
      EXPECT_EQ(Trim(Row(25)), c.notice);
    }
  }
}

// The journal of another rova that runs is its own: this run keeps its text
// in a journal of its own name, and Save removes only that one.
TEST_F(JournalTest, WhileAnotherRovaKeepsTheJournalThisRunWritesOneOfItsOwn) {
  WriteFile("A.ROV", "abc");
  const std::string theirs = JournalFile("xabc", "A.ROV", kNow - 60, "abc", OtherRun());
  WriteFile(".A.ROV.journal", theirs);
  Open("A");
  ASSERT_EQ(Lines(), (std::vector<std::string>{"abc"}));
  // The notice stands until the editor's first key, then the editor's hint.
  std::vector<std::string> hint_rows;
  keys.before_read = [&] { hint_rows.push_back(Trim(Row(25))); };
  Edit({{'y'}, {'z'}});
  ASSERT_GE(hint_rows.size(), 2u);
  EXPECT_EQ(hint_rows[0].rfind("Quelle in anderem rova offen (PID ", 0), 0u) << hint_rows[0];
  EXPECT_EQ(hint_rows[1], "Ende <Esc>,   Help <F1>,");
  EXPECT_EQ(JournalText(dir / OwnName("A.ROV")), "yzabc");
  EXPECT_EQ(ReadFile(dir / ".A.ROV.journal"), theirs);
  keys.before_read = nullptr;
  keys.Key(kEnter);
  shell::SaveSource(fc);
  EXPECT_EQ(ReadFile(dir / "A.ROV"), "yzabc");
  EXPECT_EQ(Hidden(), (std::vector<std::string>{".A.ROV.journal"}));
}

// Another rova that took the journal's name after this run opened the
// source: its journal stays its own, and the hint row says so.
TEST_F(JournalTest, AJournalNameTakenMeanwhileByAnotherRovaIsLeftToIt) {
  WriteFile("A.ROV", "abc");
  Open("A");
  const std::string theirs = JournalFile("qabc", "A.ROV", kNow - 60, "abc", OtherRun());
  WriteFile(".A.ROV.journal", theirs);
  std::vector<std::string> hint_rows;
  keys.before_read = [&] { hint_rows.push_back(Trim(Row(25))); };
  Edit({{'y'}, {'z'}, {kEsc}});
  ASSERT_EQ(hint_rows.size(), 3u);
  EXPECT_EQ(hint_rows[1], "Quelle in anderem rova offen (PID " + std::to_string(OtherRun().pid) + ")");
  EXPECT_EQ(hint_rows[2], "Ende <Esc>,   Help <F1>,");
  EXPECT_EQ(JournalText(dir / OwnName("A.ROV")), "yzabc");
  EXPECT_EQ(ReadFile(dir / ".A.ROV.journal"), theirs);
}

// Journals left by runs that have ended: each is offered, the newest first,
// with its number; n keeps one and offers the next, j takes one.
TEST_F(JournalTest, EachJournalLeftIsOfferedTheNewestFirst) {
  WriteFile("A.ROV", "abc");
  platform::ProcessIdentity ended = OtherRun();
  ended.start += 1;
  WriteFile(".A.ROV.journal", JournalFile("older", "A.ROV", kNow - 60, "abc", ended));
  WriteFile(".A.ROV.4242.journal", JournalFile("newer", "A.ROV", kNow - 30, "abc", ended));
  // Not this source's: another source's journal of a like name.
  WriteFile(".A.ROV.77.journal", JournalFile("else", "A.ROV.77", kNow, "abc", ended));
  boxes.clear();
  keys.Key(kEsc).Type("A").Key(kEnter).Key('n').Key(' ').Key('j');
  shell::LoadSource(fc);
  EXPECT_EQ(keys.pending(), 0u);
  ASSERT_EQ(boxes.size(), 6u);  // the picker's Esc, the name, Enter, the boxes' three keys
  EXPECT_EQ(boxes[3][0], "Ungesicherter Text (1 von 2) gefunden zu:");
  EXPECT_EQ(boxes[3][2], "vom " + LocalTime(kNow - 30) + ", gesichert in:");
  EXPECT_EQ(boxes[3][3], "  .A.ROV.4242.journal");
  EXPECT_EQ(boxes[4][6], "  .A.ROV.journal.1");
  EXPECT_EQ(boxes[5][0], "Ungesicherter Text (2 von 2) gefunden zu:");
  EXPECT_EQ(boxes[5][2], "vom " + LocalTime(kNow - 60) + ", gesichert in:");
  EXPECT_EQ(boxes[5][3], "  .A.ROV.journal");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"older"}));
  EXPECT_EQ(JournalText(dir / ".A.ROV.journal.1"), "newer");
  EXPECT_EQ(Hidden(), (std::vector<std::string>{".A.ROV.77.journal", ".A.ROV.journal", ".A.ROV.journal.1"}));
}

// Esc at the question is no answer, as an end is: the journal stays under its
// name to be offered again, and this run's text goes to a journal of its own.
TEST_F(JournalTest, EscAtTheQuestionLeavesItToBeOfferedAgain) {
  WriteFile("A.ROV", "abc");
  Open("A");
  Edit({{'x'}});
  keys.Key(kEsc).Type("A").Key(kEnter).Key(kEsc);
  shell::LoadSource(fc);
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"abc"}));
  EXPECT_EQ(ui.windows.count, 0);
  EXPECT_EQ(Hidden(), (std::vector<std::string>{".A.ROV.journal"}));
  Edit({{'y'}});
  EXPECT_EQ(JournalText(dir / ".A.ROV.journal"), "xabc");
  EXPECT_EQ(JournalText(dir / OwnName("A.ROV")), "yabc");
  // Both are offered at the next opening.
  keys.Key(kEsc).Type("A").Key(kEnter).Key('n').Key(' ').Key('j');
  shell::LoadSource(fc);
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_EQ(Lines().size(), 1u);
}

// When the file is no longer what the journal's text was made from, the box
// says so, with the file's time; the journal can still be taken.
TEST_F(JournalTest, AJournalOlderThanItsFileSaysSo) {
  struct Case {
    const char* what;
    void (*change)();
    std::string said;
    bool save_asks = false;
  };
  constexpr std::time_t kChanged = kNow - 3600;
  const Case cases[] = {
      {"unchanged", [] {}, ""},
      {"changed",
       [] {
         WriteFile("A.ROV", "theirs");
         struct utimbuf t{kChanged, kChanged};
         ::utime("A.ROV", &t);
       },
       "Achtung: Datei seither geändert, am "_cp.data() + LocalTime(kChanged), true},
      {"removed", [] { fs::remove("A.ROV"); }, "Achtung: Datei seither gelöscht"_cp.data()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("A.ROV", "abc");
    Open("A");
    Edit({{'x'}});
    c.change();
    boxes.clear();
    keys.Key(kEsc).Type("A").Key(kEnter).Key('j');
    shell::LoadSource(fc);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back()[3], "  .A.ROV.journal");
    EXPECT_EQ(boxes.back()[4], c.said);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"xabc"}));
    keys.Key(kEnter);
    if (c.save_asks) keys.Key('j');
    shell::SaveSource(fc);
    EXPECT_EQ(keys.pending(), 0u) << "a Save over a changed file asks first";
    EXPECT_EQ(ReadFile(dir / "A.ROV"), "xabc");
  }
}

// A source named in another letter case than its file's finds the journal
// of the file on disk, and its Save removes it.
TEST_F(JournalTest, ASourceFindsItsJournalWhateverLetterCaseNamesIt) {
  WriteFile("A.ROV", "abc");
  Open("A");
  Edit({{'x'}});
  keys.Key(kEsc).Type("a").Key(kEnter).Key('j');
  shell::LoadSource(fc);
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"xabc"}));
  Edit({{'y'}});
  EXPECT_EQ(JournalText(dir / ".A.ROV.journal"), "yxabc");
  keys.Key(kEnter);
  shell::SaveSource(fc);
  EXPECT_EQ(ReadFile(dir / "A.ROV"), "yxabc");
  EXPECT_FALSE(fs::exists(dir / "a.ROV"));
  EXPECT_TRUE(Hidden().empty());
}

// Where no journal can be written, the hint row says so once, with the
// reason, until the next key.
TEST_F(JournalTest, ATextWithoutAJournalIsToldOnce) {
  WriteFile("state", "a file where the state folder would be");
  Open("nodir/X");
  std::vector<std::string> hint_rows;
  keys.before_read = [&] { hint_rows.push_back(Trim(Row(25))); };
  Edit({{'q'}, {'r'}, {kEsc}});
  ASSERT_EQ(hint_rows.size(), 3u);
  EXPECT_EQ(hint_rows[0], "Ende <Esc>,   Help <F1>,");
  EXPECT_EQ(hint_rows[1],
            "Kein Journal möglich: Ungültiger Dateiname. Sicher erst nach File, Save."_cp);
  EXPECT_EQ(hint_rows[2], "Ende <Esc>,   Help <F1>,") << "told once";
  EXPECT_TRUE(fc.journal.write_failed);
}

}  // namespace
