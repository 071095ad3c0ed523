#include "shell/compile_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "shell/app.h"
#include "shell_fixture.h"
#include "ui/help.h"

using namespace platform::literals;
using shell_test::ShellFixture;

namespace {

constexpr std::string_view kTable = "LED 23XX\r\nOUT 5AXX\r\nNIX\r\n";
constexpr std::string_view kHeader =
    "        00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ";

struct CompileWindowTest : ShellFixture {
  // The screen at each pause of the compile, with the clock's time after it.
  struct Shot {
    std::uint16_t ms;
    std::uint64_t at_ms;
    std::vector<std::string> rows;  // screen rows 1..25
    int windows;
  };
  std::vector<Shot> shots;

  void SetUp() override {
    ShellFixture::SetUp();
    WriteFile("ROVA.TAB", kTable);
    Start();
    clock.on_delay = [this](std::uint16_t ms) {
      Shot s{ms, clock.NowMs(), {}, app->ui.windows.count};
      for (int r = 1; r <= 25; ++r) s.rows.push_back(Row(r));
      shots.push_back(std::move(s));
    };
  }
  void Source(std::string_view text, std::string name = "DEMO.ROV") {
    WriteFile(name, text);
    app->state.SourceName = name;
    app->state.SourceIsLoaded = true;
    shell::LoadSourceFile(app->files, name);
  }
  // Interior text of window row r of the compile window (screen row r + 4).
  static std::string Line(const Shot& s, int r) { return s.rows[r + 3].substr(1, 78); }
  static std::string Padded(std::string text, std::size_t width = 78) {
    text.resize(width, ' ');
    return text;
  }
};

TEST_F(CompileWindowTest, ListingHexDumpAndPauses) {
  Source("led 5\r\nout 1\r\nled 7");
  shell::CompileInWindow(*app);

  ASSERT_EQ(clock.delays(), (std::vector<std::uint16_t>{50, 50, 50, 1000, 2000}));
  const Shot& listing = shots[3];
  EXPECT_EQ(listing.at_ms, 1150u);
  EXPECT_EQ(listing.windows, 2);
  // The titled window over rows 4-24, the source name centred in its top edge.
  EXPECT_EQ(listing.rows[3],
            "\xC9" + std::string(35, '\xCD') + "DEMO.ROV" + std::string(35, '\xCD') + "\xBB");
  EXPECT_EQ(Line(listing, 1), Padded(Padded("led 5", 39) + "  0009   2305"));
  EXPECT_EQ(Line(listing, 2), Padded(Padded("out 1", 39) + "  000B   5A01"));
  EXPECT_EQ(Line(listing, 3), Padded(Padded("led 7", 39) + "  000D   2307"));
  EXPECT_EQ(Line(listing, 4), Padded(""));
  EXPECT_EQ(listing.rows[24], Padded("Stop/continue <Space> ", 80));

  const Shot& dump = shots[4];
  EXPECT_EQ(dump.at_ms, 3150u);
  EXPECT_EQ(Line(dump, 1), Padded(""));
  EXPECT_EQ(Line(dump, 2), Padded(std::string(kHeader)));
  EXPECT_EQ(Line(dump, 3), Padded(""));
  EXPECT_EQ(Line(dump, 4),
            Padded("  0000  00 00 00 00 00 00 00 00 00 23 05 5A 01 23 07 "));
  EXPECT_EQ(Line(dump, 5), Padded(""));

  // Afterwards: window closed, hint line empty, code ready.
  EXPECT_EQ(app->ui.windows.count, 1);
  EXPECT_EQ(Row(5), std::string(80, ' '));
  EXPECT_EQ(Row(25), std::string(80, ' '));
  EXPECT_EQ(app->ErrorCode(), 0);
  EXPECT_EQ(app->compiler.code.CodeCounter, 15);
  EXPECT_EQ(app->compiler.code.CodeBytes[14], 0x07);
}

TEST_F(CompileWindowTest, DumpRowsHoldSixteenPositionsFromTheStartPage) {
  std::string src;
  for (int i = 0; i < 12; ++i) src += "led " + std::to_string(i) + "\r\n";
  Source(src);
  app->settings.StartPage = 3;
  shell::CompileInWindow(*app);
  const Shot& dump = shots.back();
  ASSERT_EQ(dump.ms, 2000);
  // 13 lines (the last holds only its address), 9 + 24 positions in three rows.
  EXPECT_EQ(Line(dump, 4), Padded("  0300  00 00 00 00 00 00 00 00 00 23 00 23 01 23 02 23 "));
  EXPECT_EQ(Line(dump, 5), Padded("  0310  03 23 04 23 05 23 06 23 07 23 08 23 09 23 0A 23 "));
  EXPECT_EQ(Line(dump, 6), Padded("  0320  0B "));
  EXPECT_EQ(std::count(clock.delays().begin(), clock.delays().end(), 50), 13);
}

TEST_F(CompileWindowTest, ErrorLineAfterTheFailingLineAndNoDump) {
  Source("led 5\r\nfoo 1\r\nled 6\r\n");
  std::vector<std::pair<std::string, std::uint32_t>> edits;
  shell::CompileWindow host(app->ui, [&](std::string_view title, std::uint32_t line) {
    edits.emplace_back(std::string(title), line);
    EXPECT_EQ(app->ui.windows.count, 1) << "the compile window is closed first";
  });
  compiler::Compile(app->compiler, shell::CompileOptionsOf(app->settings),
                    shell::CompileSourceOf(app->files), host);

  ASSERT_EQ(clock.delays(), (std::vector<std::uint16_t>{50, 50, 1000}));
  const Shot& s = shots.back();
  EXPECT_EQ(Line(s, 1), Padded(Padded("led 5", 39) + "  0009   2305"));
  EXPECT_EQ(Line(s, 2), Padded(Padded("foo 1", 39) + "  000B   "));
  EXPECT_EQ(Line(s, 3), Padded("Fehler 1 in Zeile 2 :Befehl unbekannt "));
  EXPECT_EQ(Line(s, 4), Padded(""));
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].first, "Fehler 1 in Zeile 2 :Befehl unbekannt ");
  EXPECT_EQ(edits[0].second, 2u);
  EXPECT_EQ(Row(25), std::string(80, ' '));
}

TEST_F(CompileWindowTest, LongLinesAreOverwrittenFromColumnForty) {
  Source("led 5 " + std::string(60, 'x'));
  shell::CompileInWindow(*app);
  const Shot& s = shots[1];
  ASSERT_EQ(s.ms, 1000);
  EXPECT_EQ(Line(s, 1), Padded("led 5 " + std::string(33, 'x') + "  0009   2305" +
                               std::string(14, 'x')));
}

TEST_F(CompileWindowTest, QuietCompileTakesNoTime) {
  std::string src;
  for (int i = 0; i < 100; ++i) src += "nix\r\n";
  Source(src);
  app->state.QuietCompile = true;
  app->state.NeedsCompile = true;
  shell::CompileInWindow(*app);
  EXPECT_TRUE(clock.delays().empty());
  EXPECT_EQ(clock.NowMs(), 0u);
  EXPECT_FALSE(app->state.NeedsCompile);
  EXPECT_EQ(app->ui.windows.count, 1);
}

TEST_F(CompileWindowTest, ReadsTheWorkingFileAfterAnEdit) {
  WriteFile("DEMO.ROV", "led 1");
  WriteFile("WORK.ROV", "out 2");
  app->state.SourceName = "DEMO.ROV";
  app->state.SourceIsLoaded = false;
  shell::CompileInWindow(*app);
  EXPECT_EQ(app->compiler.code.CodeText[9], "5A");
}

// A key during the listing stops it until the next key; an arrow key does not.
TEST_F(CompileWindowTest, PauseIfKeyWithAPlainAndAnExtendedKey) {
  Source("led 1\r\nled 2\r\nled 3\r\n");
  struct Read {
    std::uint64_t at_ms;
    std::string last_row;
  };
  std::vector<Read> reads;
  keys.before_read = [&] {
    reads.push_back({clock.NowMs(), Row(7).substr(1, 78)});
    if (reads.size() == 2) keys.Extended(platform::scan::kUp);
  };
  keys.Type("x").Type(" ");
  shell::CompileInWindow(*app);

  ASSERT_EQ(reads.size(), 4u);
  // Both halves of the pause after line 1, with line 2 not yet read.
  EXPECT_EQ(reads[0].at_ms, 50u);
  EXPECT_EQ(reads[1].at_ms, 50u);
  EXPECT_EQ(reads[1].last_row, Padded(""));
  // The arrow, queued while paused, is read whole after line 2 and does not stop.
  EXPECT_EQ(reads[2].at_ms, 100u);
  EXPECT_EQ(reads[3].at_ms, 100u);
  EXPECT_FALSE(keys.exhausted());
  EXPECT_EQ(clock.delays(), (std::vector<std::uint16_t>{50, 50, 50, 50, 1000, 2000}));
}

TEST(PauseIfKeyCases, AnyKeyPausesUntilTheNext) {
  const struct {
    const char* what;
    std::vector<int> keys;  // -1 starts an extended key
    std::size_t left;
  } cases[] = {
      {"no key: no pause", {}, 0},
      {"a key waits for the next", {'a', 'b', 'c'}, 1},
      {"an extended key does not pause", {-1, 72, 'x'}, 1},
      {"an extended key continues whole", {' ', -1, 80, 'x'}, 1},
  };
  for (const auto& c : cases) {
    platform::ScriptedKeys keys;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      if (c.keys[i] == -1)
        keys.Extended(static_cast<std::uint8_t>(c.keys[++i]));
      else
        keys.Key(static_cast<std::uint8_t>(c.keys[i]));
    }
    platform::VirtualClock clock;
    platform::Waiter waiter(keys, clock);
    platform::Keyboard keyboard(waiter);
    shell::PauseIfKey(keyboard);
    EXPECT_EQ(keys.pending(), c.left) << c.what;
    EXPECT_FALSE(keys.exhausted()) << c.what;
  }
}

TEST(CompileInputs, TheSettingsAndTheSourceStateMapOntoTheCompile) {
  shell::Settings settings;
  settings.StartPage = 5;
  settings.StartAddress = 12;
  settings.TableFileName = "X.TAB";
  settings.DefaultExtension = "TXT";
  const compiler::CompileOptions o = shell::CompileOptionsOf(settings);
  EXPECT_EQ(o.StartPage, 5);
  EXPECT_EQ(o.StartAddress, 12);
  EXPECT_EQ(o.TableFileName, "X.TAB");
  EXPECT_EQ(o.DefaultExtension, "TXT");

  platform::Heap heap;
  editor::EditorText text{heap};
  editor::EditorSession session;
  platform::ScriptedKeys keys;
  platform::VirtualClock clock;
  platform::Screen screen;
  platform::Console console{screen};
  ui::Ui ui(screen, console, keys, clock);
  shell::ShellState state;
  shell::FileCommands files{ui, settings, state, text, session};
  state.SourceName = "DEMO.TXT";
  state.QuietCompile = true;
  files.working_file_current = false;
  compiler::CompileSource s = shell::CompileSourceOf(files);
  EXPECT_EQ(s.SourceName, "DEMO.TXT");
  EXPECT_FALSE(s.SourceIsLoaded);
  EXPECT_TRUE(s.QuietCompile);
  EXPECT_FALSE(s.WorkingFileCurrent);
  // The compile reads the file the editor writes.
  EXPECT_EQ(compiler::CompileSourceName(o, s), shell::WorkingFileName(settings));
  state.SourceIsLoaded = true;
  files.working_file_current = true;
  s = shell::CompileSourceOf(files);
  EXPECT_TRUE(s.SourceIsLoaded);
  EXPECT_TRUE(s.WorkingFileCurrent);
  EXPECT_EQ(compiler::CompileSourceName(o, s), "DEMO.TXT");
}

// Without the text to compile the compile says why, waits for a key and
// fails: no editor, no dump, nothing for Run to send.
TEST_F(CompileWindowTest, WithoutTheSourceTheCompileSaysSoAndFails) {
  const struct {
    const char* what;
    bool loaded;       // DEMO.ROV is the source, else WORK.ROV
    bool remove_file;  // the file is gone
    bool working_file_current;
    std::string row1, row2;
  } cases[] = {
      {"the loaded source is gone", true, true, true,
       "Die Datei DEMO.ROV kann nicht ge\x94" "ffnet werden (nicht vorhanden).",
       "Nicht kompiliert."},
      {"the working file is gone", false, true, true,
       "Die Datei WORK.ROV kann nicht ge\x94" "ffnet werden (nicht vorhanden).",
       "Nicht kompiliert."},
      {"the working file was not written", false, false, false,
       "Die Arbeitsdatei WORK.ROV enth\x84lt nicht den Text des Editors:",
       "sie wurde nicht geschrieben. Nicht kompiliert."},
  };
  for (const auto& c : cases) {
    shots.clear();
    clock.ClearDelays();
    Source("led 5\r\n");
    WriteFile("WORK.ROV", "led 5\r\n");
    if (c.remove_file) std::filesystem::remove(c.loaded ? "DEMO.ROV" : "WORK.ROV");
    app->state.SourceIsLoaded = c.loaded;
    app->files.working_file_current = c.working_file_current;
    app->state.NeedsCompile = true;
    app->compiler.ErrorCode = 0;  // as after a good compile
    std::vector<std::string> seen;
    const std::uint32_t bells = screen().bells;
    keys.before_read = [&] {
      if (seen.empty())
        for (int r = 5; r <= 8; ++r) seen.push_back(Row(r, 2, 79));
    };
    keys.Extended(platform::scan::kUp);
    shell::CompileInWindow(*app);
    keys.before_read = nullptr;

    ASSERT_EQ(seen.size(), 4u) << c.what << ": a key was read";
    EXPECT_EQ(seen[0], Padded(c.row1)) << c.what;
    EXPECT_EQ(seen[1], Padded(c.row2)) << c.what;
    EXPECT_EQ(seen[2], Padded("Bitte eine Taste dr\x81" "cken.")) << c.what;
    EXPECT_EQ(seen[3], Padded("")) << c.what;
    EXPECT_EQ(screen().bells, bells + 1) << c.what;
    EXPECT_FALSE(keys.exhausted()) << c.what;
    EXPECT_EQ(keys.pending(), 0u) << c.what << ": the extended key is taken whole";
    EXPECT_TRUE(clock.delays().empty()) << c.what << ": no dump";
    EXPECT_NE(app->ErrorCode(), 0) << c.what;
    EXPECT_TRUE(app->state.NeedsCompile) << c.what;
    EXPECT_EQ(app->ui.windows.count, 1) << c.what << ": no editor";
    EXPECT_EQ(Row(25), std::string(80, ' ')) << c.what;
  }
}

// The whole way: the working file cannot be written when the editor is left,
// and Run then neither compiles the old file nor sends anything.
TEST_F(CompileWindowTest, RunAfterTheWorkingFileCouldNotBeWrittenSendsNothing) {
  Source("led 5\r\n");
  std::filesystem::create_directory("WORK.ROV");
  std::vector<std::string> rows;
  keys.before_read = [&] { rows.push_back(Row(5, 2, 79)); };
  keys.Type("e").Key(27);  // Edit, and leave the editor
  keys.Type("x");          // the write failure is read
  shell::MainLoopPass(*app);
  EXPECT_FALSE(app->files.working_file_current);
  EXPECT_TRUE(app->state.NeedsCompile);
  rows.clear();
  keys.Type("r").Type(" ");  // Run; the message is read
  shell::MainLoopPass(*app);
  EXPECT_FALSE(keys.exhausted());
  EXPECT_NE(std::find(rows.begin(), rows.end(),
                      Padded("Die Arbeitsdatei WORK.ROV enth\x84lt nicht den Text des Editors:")),
            rows.end());
  EXPECT_NE(app->ErrorCode(), 0);
  EXPECT_TRUE(app->state.NeedsCompile);
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->sent().empty());
}

TEST_F(CompileWindowTest, ASourceDeepUnderTheCurrentDirectoryIsTitledRelativeToIt) {
  const std::string dir = "projekte/steuerung/version-2/quellen/unterprogramme";
  std::filesystem::create_directories(dir);
  const std::string absolute = std::filesystem::current_path().string() + "/" + dir + "/LAMPEN.ROV";
  ASSERT_GT(absolute.size(), 78u);
  Source("led 5", absolute);
  shell::CompileInWindow(*app);
  ASSERT_FALSE(shots.empty());
  const std::string title = dir + "/LAMPEN.ROV";
  const std::size_t left = (78 - title.size()) / 2;
  EXPECT_EQ(shots[0].rows[3], "\xC9" + std::string(left, '\xCD') + title +
                                  std::string(78 - left - title.size(), '\xCD') + "\xBB");
}

TEST_F(CompileWindowTest, CompileMenuThenSaveWritesTheCodeUnderTheSourceName) {
  Source("led 5\r\nout 1");
  // Keys typed ahead would stop the listing; these come once the menu waits again.
  keys.Type("c").Key(13);
  keys.before_read = [this] {
    if (keys.reads() == 2) keys.Type("s").Key(27);
  };
  shell::MainLoopPass(*app);
  EXPECT_FALSE(keys.exhausted());
  EXPECT_EQ(ReadFile("DEMO.BIN"), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0x23,
                                                             0x05, 0x5A, 0x01}));
  const Shot& box = shots.back();
  ASSERT_EQ(box.ms, 500);
  EXPECT_EQ(box.rows[14].substr(12, 43), "\xC9" + std::string(41, '\xCD') + "\xBB");
  EXPECT_EQ(box.rows[15].substr(12, 43), "\xBA" + Padded("Dateiname: DEMO.BIN", 41) + "\xBA");
  EXPECT_EQ(box.rows[16].substr(12, 43), "\xBA" + Padded("", 41) + "\xBA");
  EXPECT_EQ(Row(16), std::string(80, ' ')) << "box closed";
  EXPECT_EQ(app->loop.BarSelection.item, 3);
}

TEST_F(CompileWindowTest, SaveNamesFollowTheSource) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A.B.ROV", "A.BIN"}, {"NAME", "NAME.BIN"}, {".HIDDEN", ".HIDDEN.BIN"}};
  for (const auto& [source, bin] : cases) {
    EXPECT_TRUE(codeedit::SaveCodeAsBin(app->ui, app->compiler.code, source, true));
    EXPECT_EQ(ReadFile(bin), (std::vector<std::uint8_t>{0, 0})) << source;
  }
}

TEST_F(CompileWindowTest, SaveThatCannotWriteSaysSo) {
  // A write-protected code file counts as one that cannot be written, even
  // for a user whom the host would let write it.
  WriteFile("RO.BIN", "keep");
  std::filesystem::permissions("RO.BIN", std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
  std::filesystem::create_directory("DIR.BIN");
  for (const std::string source : {"NODIR/X.ROV", "RO.ROV", "DIR.ROV"}) {
    SCOPED_TRACE(source);
    shots.clear();
    const std::uint32_t bells = screen().bells;
    EXPECT_FALSE(codeedit::SaveCodeAsBin(app->ui, app->compiler.code, source, true));
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].ms, 1000);
    EXPECT_EQ(shots[0].rows[15].substr(13, 41),
              Padded("Dateiname: " + source.substr(0, source.size() - 3) + "BIN", 41));
    EXPECT_EQ(shots[0].rows[16].substr(13, 41), Padded("* Datei-Schreibfehler!", 41));
    EXPECT_EQ(screen().bells, bells + 1);
    EXPECT_EQ(app->ui.windows.count, 1);
  }
  EXPECT_EQ(ReadFile("RO.BIN"), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
}

// Compile > Save writes only the code of a compile that went through, and only
// of one since the start or since the text was last loaded or started anew.
TEST_F(CompileWindowTest, SaveWithNothingCompiledWritesNothingAndSaysSo) {
  const std::vector<std::uint8_t> earlier = {1, 2, 3};
  const auto compile = [&] { shell::CompileInWindow(*app); };
  const auto save = [&] {
    shots.clear();
    keys.Type("c").Type("s").Key(27);
    shell::MainLoopPass(*app);
  };
  const auto expect_refused = [&](const char* when) {
    SCOPED_TRACE(when);
    const std::uint32_t bells = screen().bells;
    save();
    EXPECT_EQ(ReadFile("DEMO.BIN"), earlier);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].ms, 1000);
    EXPECT_EQ(shots[0].rows[15].substr(13, 41), Padded("Dateiname: DEMO.BIN", 41));
    EXPECT_EQ(shots[0].rows[16].substr(13, 41), Padded("Nicht kompiliert: nichts gespeichert!", 41));
    EXPECT_EQ(screen().bells, bells + 1);
  };
  WriteFile("DEMO.BIN", std::string_view("\x01\x02\x03", 3));
  Source("led 5");
  app->state.SourceName = "DEMO.ROV";
  expect_refused("at the start");

  compile();
  save();
  EXPECT_EQ(ReadFile("DEMO.BIN").size(), 11u) << "compiled: written";

  WriteFile("DEMO.BIN", std::string_view("\x01\x02\x03", 3));
  keys.Key(27).Key(13);  // File > Load: the picker left, NEW.ROV
  shell::LoadSource(app->files);
  app->state.SourceName = "DEMO.ROV";
  expect_refused("after Load");

  compile();
  keys.Key(13);
  shell::NewSource(app->files);
  app->state.SourceName = "DEMO.ROV";
  expect_refused("after New");

  // A compile that stopped at an error has no code to save.
  Source("gibts nicht");
  compile();
  ASSERT_NE(app->ErrorCode(), 0);
  expect_refused("after a failed compile");
}

// --- File > Help -----------------------------------------------------------------

TEST_F(CompileWindowTest, FileHelpShowsTheStartTopic) {
  WriteFile("ROVA.HLP", "#Anfang\r\n10 5 70 20\r\nHallo Welt\r\n#\r\nhelpend\r\n");
  ASSERT_TRUE(ui::BindHelpFile(app->ui, "ROVA.HLP"));
  std::vector<std::string> seen;
  keys.before_read = [&] {
    if (keys.reads() == 2) {
      seen.push_back(Row(5, 10, 70));
      seen.push_back(Row(6, 11, 20));
    }
  };
  keys.Key(13).Type("h").Key(27).Key(27);
  shell::MainLoopPass(*app);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "\xC9" + std::string(59, '\xCD') + "\xBB");
  EXPECT_EQ(seen[1], "Hallo Welt");
  EXPECT_FALSE(keys.exhausted());
  EXPECT_EQ(app->ui.windows.count, 1);
}

TEST_F(CompileWindowTest, FileHelpWithoutAHelpFile) {
  app->ui.help_file.clear();
  std::vector<std::string> seen;
  keys.before_read = [&] {
    if (keys.reads() == 2)
      for (int r = 12; r <= 15; ++r) seen.push_back(Row(r, 20, 60));
  };
  keys.Key(13).Type("h").Key(27).Key(27);
  shell::MainLoopPass(*app);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_NE(seen[0].find(" Fehler! "), std::string::npos);
  EXPECT_EQ(seen[1].substr(1, 25), "Hilfstext nicht gefunden!");
  EXPECT_EQ(seen[2].substr(1, 20), std::string("Bitte <ESC> drücken "_cp));
}

}  // namespace

// --- The editor after a failed compile ------------------------------------------

namespace {

TEST_F(CompileWindowTest, FailedCompileOpensTheEditorOnTheFailingLine) {
  Source("led 5\r\nfoo 1\r\nled 6");
  std::string title, cursor_row, hint;
  keys.before_read = [&] {
    if (keys.reads() != 0) return;
    title = Row(4);
    hint = Row(25);
    cursor_row = Row(screen().cursor_row);
    keys.Key(27);
  };
  app->state.NeedsCompile = true;
  shell::CompileInWindow(*app);
  EXPECT_EQ(app->ErrorCode(), 1);
  EXPECT_TRUE(app->state.NeedsCompile);
  const std::string message = "Fehler 1 in Zeile 2 :Befehl unbekannt ";
  EXPECT_NE(title.find(message), std::string::npos) << title;
  EXPECT_EQ(hint.substr(0, 26), "Ende <Esc>,   Help <F1>,  ");
  EXPECT_NE(cursor_row.find("foo 1"), std::string::npos) << cursor_row;
  // Leaving the editor writes the working file, which the next compile reads.
  EXPECT_EQ(ReadFile("WORK.ROV"), ReadFile("DEMO.ROV"));
  EXPECT_FALSE(app->state.SourceIsLoaded);
  EXPECT_EQ(app->ui.windows.count, 1);
  EXPECT_EQ(Row(25), std::string(80, ' '));
}

}  // namespace
