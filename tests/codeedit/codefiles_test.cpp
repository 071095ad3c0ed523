#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codeedit/codeedit.h"
#include "compiler/code_image.h"
#include "platform/cp437.h"
#include "platform/keys.h"
#include "tests/support/files.h"
#include "tests/ui/ui_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace scan = platform::scan;
using namespace platform::literals;
using Bytes = std::vector<std::uint8_t>;

// Keys that record the screen whenever someone looks for a waiting key (the
// box after Load does, without taking it).
struct WatchedKeys : platform::ScriptedKeys {
  std::function<void()> on_look;
  bool KeyPressed() override {
    if (on_look) on_look();
    return ScriptedKeys::KeyPressed();
  }
};

struct CodeFilesTest : ::testing::Test {
  platform::Screen screen;
  platform::Console console{screen};
  WatchedKeys keys;
  platform::VirtualClock clock;
  ui::Ui ui{screen, console, keys, clock};
  compiler::CodeImage code;
  codeedit::CodeFiles files;
  test_support::TempDir tmp{"rova_codefiles"};
  const fs::path& dir = tmp.path();
  fs::path old_dir;

  CodeFilesTest() {
    for (int p = 0; p < compiler::kCodePositions; ++p)
      code.CodeBytes[p] = static_cast<std::uint8_t>(0xE0 + p % 16);
  }
  void SetUp() override {
    old_dir = fs::current_path();
    fs::current_path(dir);
  }
  void TearDown() override {
    fs::current_path(old_dir);
    std::error_code ec;
    fs::permissions(dir / "ro", fs::perms::owner_all, ec);
  }
  static void WriteFile(const std::string& name, const Bytes& bytes) { test_support::WriteFile(name, bytes); }
  static Bytes ReadFile(const std::string& name) { return test_support::ReadBytes(name); }
  static Bytes Counting(std::size_t n, int from = 0) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(from + i * 3);
    return b;
  }
  std::string Row(int row, int from, int to) const {
    std::string out;
    for (int c = from; c <= to; ++c) out += static_cast<char>(screen.at(c, row).ch);
    return out;
  }
  // Interior row of the Save box (13,15)-(55,18).
  std::string SaveRow(int row) const { return Row(15 + row, 14, 54); }
  static std::string Padded(std::string s, std::size_t n) { return s + std::string(n - s.size(), ' '); }

  bool Save(std::string_view typed) {
    keys.Type(typed).Key(13);
    return codeedit::SaveCodeFileCommand(ui, code, files);
  }
  Bytes Page(int n) const {
    return Bytes(code.CodeBytes.begin(), code.CodeBytes.begin() + n * 256);
  }
};

TEST_F(CodeFilesTest, LoadPutsTheBytesFromPositionZeroAndKeepsTheRest) {
  const Bytes file = Counting(300);
  WriteFile("P.BIN", file);
  const compiler::CodeImage before = code;
  EXPECT_EQ(codeedit::LoadCodeFile(ui, code, "P.BIN"), codeedit::LoadResult::kLoaded);
  EXPECT_EQ(Bytes(code.CodeBytes.begin(), code.CodeBytes.begin() + 300), file);
  EXPECT_EQ(Bytes(code.CodeBytes.begin() + 300, code.CodeBytes.end()),
            Bytes(before.CodeBytes.begin() + 300, before.CodeBytes.end()));
  EXPECT_EQ(code.HighestAddress, 299);
  EXPECT_EQ(code.CodeText, before.CodeText);
  EXPECT_EQ(code.CodeCounter, before.CodeCounter);
  EXPECT_TRUE(clock.delays().empty());

  // Whole pages: the two that hold position 299.
  EXPECT_TRUE(Save("OUT"));
  EXPECT_EQ(ReadFile("OUT.BIN"), Page(2));
}

TEST_F(CodeFilesTest, SaveWritesThePagesThroughHighestAddress) {
  struct Case {
    int highest;
    int pages;
  };
  for (const Case c : {Case{-1, 0}, Case{0, 1}, Case{0x44, 1}, Case{255, 1}, Case{256, 2},
                       Case{0x123, 2}, Case{2047, 8}}) {
    code.HighestAddress = static_cast<std::int16_t>(c.highest);
    const std::string name = "H" + std::to_string(c.highest + 1);
    EXPECT_TRUE(Save(name)) << c.highest;
    EXPECT_EQ(ReadFile(name + ".BIN"), Page(c.pages)) << c.highest;
  }
}

TEST_F(CodeFilesTest, CompileThatEndedAt0x45SavesOnePage) {
  code.CodeCounter = 0x45;
  std::int16_t error = 0;
  compiler::RebuildCodeBytes(code, error);
  EXPECT_TRUE(Save("C"));
  EXPECT_EQ(ReadFile("C.BIN").size(), 256u);
}

TEST_F(CodeFilesTest, EmptyFileLoadsAsNoProgramAndSavesEmpty) {
  WriteFile("E.BIN", {});
  EXPECT_EQ(codeedit::LoadCodeFile(ui, code, "E.BIN"), codeedit::LoadResult::kLoaded);
  EXPECT_EQ(code.HighestAddress, -1);
  EXPECT_TRUE(Save("F"));
  ASSERT_TRUE(fs::exists("F.BIN"));
  EXPECT_EQ(fs::file_size("F.BIN"), 0u);
}

TEST_F(CodeFilesTest, FileOfMoreThan2048BytesLoadsItsFirst2048) {
  const Bytes exact = Counting(2048, 1);
  WriteFile("X.BIN", exact);
  EXPECT_EQ(codeedit::LoadCodeFile(ui, code, "X.BIN"), codeedit::LoadResult::kLoaded);
  EXPECT_EQ(code.HighestAddress, 2047);

  Bytes longer = Counting(3000, 2);
  WriteFile("L.BIN", longer);
  EXPECT_EQ(codeedit::LoadCodeFile(ui, code, "L.BIN"), codeedit::LoadResult::kTruncated);
  EXPECT_EQ(code.HighestAddress, 2047);
  longer.resize(2048);
  EXPECT_EQ(Bytes(code.CodeBytes.begin(), code.CodeBytes.end()), longer);
}

TEST_F(CodeFilesTest, FileThatCannotBeReadSaysSoAndKeepsTheProgramEnd) {
  fs::create_directory("ADIR.BIN");
  for (const char* name : {"MISSING.BIN", "ADIR.BIN"}) {
    ASSERT_TRUE(ui::OpenBox(ui, 20, 15, 65, 18));
    code.HighestAddress = 0x33;
    const std::uint32_t bells = screen.bells;
    const std::size_t delays = clock.delays().size();
    EXPECT_EQ(codeedit::LoadCodeFile(ui, code, name), codeedit::LoadResult::kFailed) << name;
    EXPECT_EQ(Row(16, 21, 64), Padded("* Datei-Lesefehler!", 44)) << name;
    EXPECT_EQ(screen.bells, bells + 1) << name;
    ASSERT_EQ(clock.delays().size(), delays + 1);
    EXPECT_EQ(clock.delays().back(), 1000u);
    EXPECT_EQ(console.WhereY(), 2) << "a line end follows";
    EXPECT_EQ(code.HighestAddress, 0x33);
    ui::CloseWindow(ui);
  }
}

// --- Hexedit > Load ----------------------------------------------------------

struct LoadCommand : CodeFilesTest {
  // The box's frame top and its two rows at the last look for a key.
  std::vector<std::string> box;
  LoadCommand() {
    keys.on_look = [this] { box = {Row(15, 20, 65), Row(16, 21, 64), Row(17, 21, 64)}; };
  }
  // Picks the only file with Right, Enter; then a key for the box.
  void PickAndPress(std::uint8_t key) {
    keys.Key(0).Key(scan::kRight).Key(13).Key(key);
    codeedit::LoadCodeFileCommand(ui, code);
  }
};

TEST_F(LoadCommand, ShowsTheNameAndLeavesTheKeyForTheMenu) {
  WriteFile("ONE.BIN", Counting(10));
  PickAndPress('e');
  ASSERT_EQ(box.size(), 3u);
  EXPECT_EQ(box[0], "\xC9" + std::string(44, '\xCD') + "\xBB");
  const std::string path = (dir / "ONE.BIN").string();
  EXPECT_EQ(box[1], Padded(" " + path.substr(path.size() > 43 ? path.size() - 43 : 0), 44));
  EXPECT_EQ(box[2], Padded(" geladen", 44));
  EXPECT_EQ(Bytes(code.CodeBytes.begin(), code.CodeBytes.begin() + 10), Counting(10));
  EXPECT_EQ(code.HighestAddress, 9);
  ASSERT_EQ(keys.pending(), 1u) << "the key stays waiting";
  EXPECT_EQ(keys.ReadKeyEvent(), platform::KeyEvent::Char('e'));
  EXPECT_EQ(ui.windows.count, 0);
}

TEST_F(LoadCommand, LongFileIsToldInTheBox) {
  WriteFile("BIG.BIN", Counting(4096));
  PickAndPress(13);
  ASSERT_EQ(box.size(), 3u);
  EXPECT_EQ(box[2], Padded(" geladen, Rest nach 2048 Bytes weggelassen", 44));
  EXPECT_EQ(code.HighestAddress, 2047);
}

TEST_F(LoadCommand, PickerLeftWithEscLoadsNothingAndStillWaits) {
  WriteFile("ONE.BIN", Counting(10));
  const compiler::CodeImage before = code;
  keys.Key(27).Key('x');
  codeedit::LoadCodeFileCommand(ui, code);
  ASSERT_EQ(box.size(), 3u);
  EXPECT_EQ(box[0], "\xC9" + std::string(44, '\xCD') + "\xBB") << "the box waits all the same";
  EXPECT_EQ(box[1], std::string(44, ' '));
  EXPECT_EQ(code.CodeBytes, before.CodeBytes);
  EXPECT_EQ(code.HighestAddress, before.HighestAddress);
  EXPECT_EQ(keys.pending(), 1u);
}

// --- Hexedit > Save ----------------------------------------------------------

TEST_F(CodeFilesTest, SaveNamesGetBinOnlyWithoutADot) {
  code.HighestAddress = 3;
  struct Case {
    const char* typed;
    const char* file;
  };
  fs::create_directory("sub.d");
  for (const Case c : {Case{"TEST", "TEST.BIN"}, Case{"TEST.DAT", "TEST.DAT"},
                       Case{"sub.d/PLAIN", "sub.d/PLAIN.BIN"}}) {
    files.CodeFileName.clear();
    EXPECT_TRUE(Save(c.typed)) << c.typed;
    EXPECT_EQ(files.CodeFileName, std::string_view(c.file));
    EXPECT_EQ(ReadFile(c.file), Page(1)) << c.file;
  }
}

TEST_F(CodeFilesTest, SaveBoxShowsPromptAndName) {
  std::string row1;
  keys.before_read = [&] {
    if (keys.pending() == 1) row1 = SaveRow(1);
  };
  EXPECT_TRUE(Save("ABC"));
  EXPECT_EQ(row1.substr(0, 11), "Dateiname: ");
  EXPECT_EQ(SaveRow(1), std::string(41, ' ')) << "box closed";
  EXPECT_EQ(ui.windows.count, 0);
}

TEST_F(CodeFilesTest, SecondSaveUnderTheSameNameAsksNothing) {
  EXPECT_TRUE(Save("TWICE"));
  code.CodeBytes[0] = 0x42;
  keys.Key(13);  // the offered name as it stands
  EXPECT_TRUE(codeedit::SaveCodeFileCommand(ui, code, files));
  EXPECT_EQ(keys.pending(), 0u) << "no question was asked";
  EXPECT_EQ(ReadFile("TWICE.BIN")[0], 0x42);
}

TEST_F(CodeFilesTest, OnlyJConfirmsTheOverwrite) {
  struct Case {
    std::vector<std::uint8_t> answer;
    bool written;
  };
  const std::vector<Case> cases = {{{'j'}, true},  {{'J'}, true},  {{'n'}, false},
                                   {{'y'}, false}, {{13}, false},  {{27}, false},
                                   {{0, scan::kHome}, false}};
  for (const Case& c : cases) {
    WriteFile("OLD.BIN", {1, 2, 3});
    files = {};
    std::string question;
    keys.before_read = [&] {
      if (keys.pending() == c.answer.size()) question = SaveRow(2);
    };
    keys.Type("OLD").Key(13);
    for (std::uint8_t k : c.answer) keys.Key(k);
    EXPECT_EQ(codeedit::SaveCodeFileCommand(ui, code, files), c.written) << int(c.answer[0]);
    keys.before_read = nullptr;
    EXPECT_EQ(question, Padded("Datei existiert. \x9A" "berschreiben j/n ? ", 41));
    EXPECT_EQ(keys.pending(), 0u) << "the whole answer key is taken";
    EXPECT_EQ(ReadFile("OLD.BIN").size(), c.written ? 256u : 3u) << int(c.answer[0]);
    EXPECT_EQ(files.CodeFileName, std::string_view("OLD.BIN"));
    EXPECT_EQ(ui.windows.count, 0);
  }
}

TEST_F(CodeFilesTest, DeclinedNameAsksAgainAtTheNextSave) {
  WriteFile("KEEP.BIN", {9, 9});
  keys.Type("KEEP").Key(13).Key('n');
  EXPECT_FALSE(codeedit::SaveCodeFileCommand(ui, code, files));
  // The name is offered again; Enter takes it, and the question comes again.
  keys.Key(13).Key('n');
  EXPECT_FALSE(codeedit::SaveCodeFileCommand(ui, code, files));
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_EQ(ReadFile("KEEP.BIN"), (Bytes{9, 9}));
  keys.Key(13).Key('j');
  EXPECT_TRUE(codeedit::SaveCodeFileCommand(ui, code, files));
  EXPECT_EQ(ReadFile("KEEP.BIN").size(), 256u);
  // Confirmed once, the name is the file's own now.
  keys.Key(13);
  EXPECT_TRUE(codeedit::SaveCodeFileCommand(ui, code, files));
  EXPECT_EQ(keys.pending(), 0u);
}

TEST_F(CodeFilesTest, AWriteProtectedFileIsNeitherOfferedNorReplaced) {
  // The overwrite question is for files that may be written; a protected one
  // is refused as any file that cannot be written, even for a user whom the
  // host would let write it.
  WriteFile("RO.BIN", {1, 2, 3});
  fs::permissions("RO.BIN", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::string message;
  clock.on_delay = [&](std::uint32_t) { message = SaveRow(2); };
  const std::uint32_t bells = screen.bells;
  keys.Type("RO").Key(13).Key('j');
  EXPECT_FALSE(codeedit::SaveCodeFileCommand(ui, code, files));
  clock.on_delay = nullptr;
  EXPECT_EQ(message, Padded("* Datei-Schreibfehler!", 41));
  EXPECT_EQ(screen.bells, bells + 1);
  EXPECT_EQ(keys.pending(), 1u) << "no question was asked";
  EXPECT_EQ(ReadFile("RO.BIN"), (Bytes{1, 2, 3}));
  EXPECT_EQ(ui.windows.count, 0);
}

TEST_F(CodeFilesTest, AFileChangedOnDiskSinceTheLastSaveIsReplacedOnlyAfterAsking) {
  struct Case {
    const char* what;
    bool change;
    std::uint8_t answer;  // 0: no question expected
    bool written;
  } cases[] = {
      {"unchanged", false, 0, true},
      {"changed, j", true, 'j', true},
      {"changed, n", true, 'n', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files = {};
    fs::remove("SAME.BIN");
    EXPECT_TRUE(Save("SAME"));
    if (c.change) WriteFile("SAME.BIN", {7, 7});
    std::string question;
    keys.before_read = [&] { question = SaveRow(2); };
    keys.Key(13);  // the offered name as it stands
    if (c.answer != 0) keys.Key(c.answer);
    EXPECT_EQ(codeedit::SaveCodeFileCommand(ui, code, files), c.written);
    keys.before_read = nullptr;
    EXPECT_EQ(keys.pending(), 0u);
    if (c.answer != 0) {
      EXPECT_EQ(question, Padded("Datei ge\x84ndert. \x9A" "berschreiben j/n ? ", 41));
    }
    EXPECT_EQ(ReadFile("SAME.BIN").size(), c.written ? 256u : 2u);
  }
  // Declined, the next Save asks again; a file gone meanwhile is written anew.
  keys.Key(13).Key('n');
  EXPECT_FALSE(codeedit::SaveCodeFileCommand(ui, code, files));
  EXPECT_EQ(keys.pending(), 0u);
  fs::remove("SAME.BIN");
  keys.Key(13);
  EXPECT_TRUE(codeedit::SaveCodeFileCommand(ui, code, files));
  EXPECT_EQ(keys.pending(), 0u);
  EXPECT_EQ(ReadFile("SAME.BIN").size(), 256u);
}

TEST_F(CodeFilesTest, EscInTheNameFieldWritesNothing) {
  files.CodeFileName = "PREV.BIN";
  keys.Type("XYZ").Key(27);
  EXPECT_FALSE(codeedit::SaveCodeFileCommand(ui, code, files));
  EXPECT_EQ(files.CodeFileName, std::string_view("PREV.BIN"));
  EXPECT_TRUE(fs::is_empty(dir));
  EXPECT_EQ(ui.windows.count, 0);
}

TEST_F(CodeFilesTest, SaveThatCannotWriteSaysSoAndKeepsTheOldName) {
  fs::create_directory("ro");
  fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec);
  fs::create_directory("DIR.BIN");
  const bool root = ::geteuid() == 0;
  std::vector<std::string> names = {"NODIR/X", "DIR.BIN"};
  if (!root) names.push_back("ro/X");
  for (const std::string& typed : names) {
    files.CodeFileName = "GOOD.BIN";
    const std::uint32_t bells = screen.bells;
    std::string message;
    clock.on_delay = [&](std::uint32_t) { message = SaveRow(2); };
    keys.Type(typed).Key(13);  // the first letter replaces the offered name
    EXPECT_FALSE(codeedit::SaveCodeFileCommand(ui, code, files)) << typed;
    clock.on_delay = nullptr;
    EXPECT_EQ(message, Padded("* Datei-Schreibfehler!", 41)) << typed;
    EXPECT_EQ(screen.bells, bells + 1) << typed;
    EXPECT_EQ(clock.delays().back(), 1000u);
    EXPECT_EQ(files.CodeFileName, std::string_view("GOOD.BIN")) << typed;
    EXPECT_EQ(ui.windows.count, 0);
  }
  EXPECT_FALSE(fs::exists("GOOD.BIN"));
}

}  // namespace
