// rova under a pseudo-terminal with files in the journal's or the source's
// place that it must not take or cannot read whole: a journal another user
// planted or could have changed, a link, a FIFO, a device, a sparse file of
// 64 GB. rova comes up with its screen each time, says on the hint row why it
// passed a file over, and takes nothing from it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/shell/e2e_session.h"

namespace {

using namespace rova_e2e;

constexpr std::string_view kEditorHint = "Ende <Esc>,   Help <F1>,  ";
constexpr std::uintmax_t k64Gb = std::uintmax_t{64} << 30;

class JournalTrustE2e : public RovaSession {
 protected:
  const fs::path source = dir / "Q.ROV";
  const fs::path journal = dir / ".Q.ROV.journal";
  const fs::path state = dir / "state";

  void SetUp() override {
    RovaSession::SetUp();
    WriteBytes(source, "lade 1");
  }
  // rova 2 Q, its journals of folders it may not write in the test's state
  // folder.
  void Start() {
    Launch({"2", "Q"}, "", {"XDG_STATE_HOME=" + state.string()});
    Ready();
  }
  // The host path the journals of Q.ROV name.
  std::string SourcePath() const { return (fs::canonical(dir) / "Q.ROV").string(); }
  // A file in the form rova writes its journals in, naming `named`.
  static std::string JournalOf(std::string_view text, const std::string& named) {
    return std::string(text) + "\x1A\r\nROVA-JOURNAL 1\r\nsource=" + named +
           "\r\ntime=1798680485\r\nformat=crlf,cp437\r\nbase=1,6,0\r\nend\r\n";
  }
  bool EditorShows(int text_row, std::string_view utf8) {
    return WaitRowHas(ScreenRow(text_row), "║" + std::string(utf8));
  }
  // The text part of the journals in the state folder.
  std::vector<std::string> StateJournals() const {
    std::vector<std::string> texts;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(state / "rova", ec)) {
      const std::string bytes = ReadBytes(e.path());
      texts.push_back(bytes.substr(0, bytes.find('\x1A')));
    }
    return texts;
  }
  bool StateJournalHolds(const std::string& text) {
    return s.WaitFor([&] { return StateJournals() == std::vector<std::string>{text}; }, 5000);
  }
  // The hint row shows `reason` until the first key, and the editor's own
  // hint after it.
  void ExpectPassedOver(std::string_view reason) {
    ASSERT_TRUE(EditorShows(1, "lade 1")) << s.Describe();
    EXPECT_FALSE(s.screen().Contains("Ungesicherter Text")) << s.Describe();
    EXPECT_TRUE(RowHas(25, Utf8(reason))) << s.Describe();
    Press("x");
    EXPECT_TRUE(EditorShows(1, "xlade 1")) << s.Describe();
    EXPECT_EQ(s.RowText(25).rfind(kEditorHint, 0), 0u) << s.Describe();
  }
};

// A file someone else could have put beside the source in journal form, or
// in any form: it is neither offered nor removed, and this session keeps its
// own journal in the state folder.
struct PlantedCase {
  const char* what;
  // Makes the journal beside the source; the test's source path given.
  std::function<void(const fs::path& journal, const fs::path& dir, const std::string& source)>
      plant;
  const char* reason;  // CP437
  bool needs_root;
};

TEST_P(JournalTrustE2e, APlantedJournalIsPassedOverAndToldAndTheOwnGoesToTheStateFolder) {
  const auto journal_form = [](const fs::path& j, const fs::path&, const std::string& src) {
    WriteBytes(j, JournalOf("planted", src));
    ::chmod(j.c_str(), 0600);
  };
  const PlantedCase cases[] = {
      {"naming another source",
       [](const fs::path& j, const fs::path&, const std::string&) {
         WriteBytes(j, JournalOf("planted", "/else.ROV"));
         ::chmod(j.c_str(), 0600);
       },
       "Journal \x81" "bergangen: andere Quelle", false},
      {"owned by another user",
       [&](const fs::path& j, const fs::path& d, const std::string& src) {
         journal_form(j, d, src);
         ASSERT_EQ(::chown(j.c_str(), 65534, 65534), 0);
       },
       "Journal \x81" "bergangen: anderer Besitzer", true},
      {"writable by others",
       [&](const fs::path& j, const fs::path& d, const std::string& src) {
         journal_form(j, d, src);
         ::chmod(j.c_str(), 0666);
       },
       "Journal \x81" "bergangen: f\x81r andere beschreibbar", false},
      {"a link to a file in journal form",
       [&](const fs::path& j, const fs::path& d, const std::string& src) {
         journal_form(d / "elsewhere", d, src);
         fs::create_symlink(d / "elsewhere", j);
       },
       "Journal \x81" "bergangen: symbolischer Verweis", false},
      {"not in journal form",
       [](const fs::path& j, const fs::path&, const std::string&) {
         WriteBytes(j, "planted");
         ::chmod(j.c_str(), 0600);
       },
       "Journal \x81" "bergangen: unbekanntes Format", false},
  };
  for (const PlantedCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && ::geteuid() != 0) {
      std::cout << "skipped (needs root to give a file away): " << c.what << '\n';
      continue;
    }
    fs::remove_all(state);
    fs::remove(journal);
    fs::remove(dir / "elsewhere");
    c.plant(journal, dir, SourcePath());
    if (HasFatalFailure()) return;
    const std::string planted = ReadBytes(journal);
    struct stat before{};
    ASSERT_EQ(::lstat(journal.c_str(), &before), 0);

    Start();
    ExpectPassedOver(c.reason);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(StateJournalHolds("xlade 1")) << testing::PrintToString(StateJournals());
    Press(Key::kEsc);
    Quit();
    // The planted file is as it was.
    struct stat after{};
    ASSERT_EQ(::lstat(journal.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(ReadBytes(journal), planted);
    EXPECT_EQ(ReadBytes(source), "lade 1");
  }

  // The next start passes the planted one over again and offers the own
  // journal from the state folder.
  Start();
  ASSERT_TRUE(s.WaitForText("Ungesicherter Text gefunden zu:")) << s.Describe();
  Press("j");
  ASSERT_TRUE(EditorShows(1, "xlade 1")) << s.Describe();
  EXPECT_TRUE(RowHas(25, Utf8("Journal \x81" "bergangen: unbekanntes Format"))) << s.Describe();
  Press(Key::kEsc);
  Quit();
  EXPECT_EQ(ReadBytes(journal), "planted");
}

// Files in the journal's place that cannot be read whole or would hold the
// start: rova comes up all the same and says why it passed them over.
TEST_P(JournalTrustE2e, AJournalThatIsAFifoADeviceOrTooLargeIsPassedOver) {
  const struct {
    const char* what;
    std::function<void()> make;
    const char* reason;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); },
       "Journal \x81" "bergangen: keine normale Datei"},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", journal); },
       "Journal \x81" "bergangen: symbolischer Verweis"},
      {"a sparse file of 64 GB",
       [&] {
         WriteBytes(journal, "");
         ::chmod(journal.c_str(), 0600);
         fs::resize_file(journal, k64Gb);
       },
       "Journal \x81" "bergangen: zu gro\xE1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(journal);
    fs::remove_all(state);
    c.make();
    if (HasFatalFailure()) return;
    Start();
    ExpectPassedOver(c.reason);
    if (HasFatalFailure()) return;
    Press(Key::kEsc);
    Quit();
    EXPECT_TRUE(fs::is_symlink(journal) || !fs::is_regular_file(journal) ||
                fs::file_size(journal) == k64Gb);
  }
}

// A source that is a FIFO or a link to a device is not read: the bar comes
// up with the reason on the hint row, the editor has an empty text, and
// File > Save does not write through it.
TEST_P(JournalTrustE2e, ASourceThatIsNoRegularFileIsNeitherReadNorWrittenThrough) {
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", source); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(source);
    fs::remove(journal);
    fs::remove(dir / "WORK.ROV");
    c.make();
    if (HasFatalFailure()) return;
    Start();
    ASSERT_TRUE(BarAlone()) << s.Describe();
    EXPECT_TRUE(RowHas(25, Utf8("Quelle nicht gelesen: keine normale Datei"))) << s.Describe();
    Press("e");
    ASSERT_TRUE(RowHas(4, Utf8("\xCD" "Q.ROV" "\xCD"))) << s.Describe();
    ExpectText(1, "");
    Type("neu");
    Press(Key::kEsc);
    EXPECT_EQ(ReadBytes(dir / "WORK.ROV"), "neu");
    Press("f");
    Press("s");
    ASSERT_TRUE(s.screen().Contains("Dateiname: Q.ROV")) << s.Describe();
    Press(Key::kEnter);
    EXPECT_TRUE(s.screen().Contains("Keine normale Datei: nicht gespeichert!")) << s.Describe();
    Press(" ");
    Quit();
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(source)));
  }
}

TEST_P(JournalTrustE2e, AWorkingFileThatIsAFifoIsNotWrittenThrough) {
  ASSERT_EQ(::mkfifo((dir / "WORK.ROV").c_str(), 0600), 0);
  Start();
  ASSERT_TRUE(EditorShows(1, "lade 1")) << s.Describe();
  Press("x");
  Press(Key::kEsc);
  EXPECT_TRUE(s.screen().Contains("Arbeitsdatei WORK.ROV")) << s.Describe();
  EXPECT_TRUE(s.screen().Contains("Keine normale Datei: nicht gespeichert!")) << s.Describe();
  Press(" ");
  ASSERT_TRUE(BarAlone()) << s.Describe();
  Quit();
  EXPECT_TRUE(fs::is_fifo(dir / "WORK.ROV"));
}

// A source larger than the text's budget (here a sixteenth of the 256 MB that
// ulimit -m gives rova) is read as far as the budget goes: the box says the
// text is incomplete, the editor warns that memory is full, and a Save over
// the file asks first.
TEST_P(JournalTrustE2e, ASparseSourceOf64GbIsReadAsFarAsTheBudgetGoes) {
  fs::resize_file(source, k64Gb);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_RSS, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = rlim_t{256} << 20;
  ASSERT_EQ(::setrlimit(RLIMIT_RSS, &small), 0);
  Launch({"2", "Q"}, "", {"XDG_STATE_HOME=" + state.string()});
  ::setrlimit(RLIMIT_RSS, &saved);
  StartupBox();
  ASSERT_TRUE(s.WaitForText(Utf8("Zu wenig Speicher: Text unvollst\x84ndig!"), 20000))
      << s.Describe();
  Press(" ");
  // Its one line of 64 GB is cut after each 255 characters, as any long line.
  EXPECT_TRUE(s.screen().Contains(Utf8("Zeile 1 \x81" "ber 255 Zeichen: geteilt!"))) << s.Describe();
  Press(" ");
  ASSERT_TRUE(RowHas(4, Utf8("\xCD" "Q.ROV" "\xCD"))) << s.Describe();
  EXPECT_TRUE(EditorShows(1, "lade 1")) << s.Describe();
  EXPECT_TRUE(WaitRowHas(kStatusRow, "SpeicherVoll!")) << s.Describe();
  Press(Key::kEsc, 30000);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  Press("f");
  Press("s");
  Press(Key::kEnter);
  EXPECT_TRUE(s.screen().Contains(Utf8("Text unvollst\x84ndig! Speichern j/n ?"))) << s.Describe();
  Press("n");
  Quit();
  EXPECT_EQ(fs::file_size(source), k64Gb);
}

INSTANTIATE_TEST_SUITE_P(Terminals, JournalTrustE2e, ::testing::ValuesIn(TerminalTypes()), TermName);

}  // namespace
