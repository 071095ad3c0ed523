#include "shell/startup.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/cp437.h"
#include "shell_fixture.h"
#include "tests/support/print.h"

using namespace platform::literals;
using shell_test::ShellFixture;

namespace {

// A command line and the settings it must lead to. Without parameters these are port 0x2F8, page
// 0, attribute 0x17 and the name NEW.ROV.
struct ParamCase {
  std::vector<std::string> params;
  std::uint16_t com_base;
  std::int16_t start_page;
  std::uint8_t screen_attribute;
  std::string source_name;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParamCase; a failing row then shows its parameters instead of raw bytes.
void PrintTo(const ParamCase& c, std::ostream* os) { test_support::PrintWords(c.params, os); }

class CommandLineTest : public ::testing::TestWithParam<ParamCase> {};

TEST_P(CommandLineTest, SetsPortPageAttributeAndSourceName) {
  const ParamCase& c = GetParam();
  platform::Screen screen;
  platform::Console console(screen);
  shell::Settings settings;
  // The callback is asked whether a port exists; here each one does, so no message may reach the
  // console.
  shell::ParseCommandLine(c.params, settings, console, [](int) { return true; });
  EXPECT_EQ(settings.ComBase, c.com_base);
  EXPECT_EQ(settings.StartPage, c.start_page);
  EXPECT_EQ(settings.ScreenAttribute, c.screen_attribute);
  EXPECT_EQ(shell::StartupSourceName(c.params, settings).view(), c.source_name);
  EXPECT_EQ(console.WhereX(), 1) << "nothing written for ports that answer";
}

// The source name is the last parameter, and only if there are at least two: TEST alone leaves
// NEW.ROV. That parameter is still read as an option as well, so "2", "P3" gives both page 3 and
// P3.ROV, and "1", "3" gives the later port, 0x3E8, and 3.ROV. Options that don't fit exactly,
// such as P8, P55, 11 or ss, change no setting.
INSTANTIATE_TEST_SUITE_P(
    Rows, CommandLineTest,
    ::testing::Values(
        ParamCase{{}, 0x2F8, 0, 0x17, "NEW.ROV"},
        ParamCase{{"TEST"}, 0x2F8, 0, 0x17, "NEW.ROV"},
        ParamCase{{"2", "TEST"}, 0x2F8, 0, 0x17, "TEST.ROV"},
        ParamCase{{"1", "s", "P5", "DEMO.X"}, 0x3F8, 5, 0x1F, "DEMO.X"},
        ParamCase{{"2", "P3"}, 0x2F8, 3, 0x17, "P3.ROV"},
        ParamCase{{"P8", "p12", "Px"}, 0x2F8, 0, 0x17, "Px.ROV"},
        ParamCase{{"p7"}, 0x2F8, 7, 0x17, "NEW.ROV"},
        ParamCase{{"1", "3"}, 0x3E8, 0, 0x17, "3.ROV"},
        ParamCase{{"4"}, 0x2E8, 0, 0x17, "NEW.ROV"},
        ParamCase{{"S"}, 0x2F8, 0, 0x1F, "NEW.ROV"},
        ParamCase{{"x", "5", "a", "b.c"}, 0x2F8, 0, 0x17, "b.c"},
        ParamCase{{"11", "P", "P55", "ss"}, 0x2F8, 0, 0x17, "ss.ROV"}));

TEST(CommandLine, MissingPortIsReportedAtTheCursorAndStillChosen) {
  platform::Screen screen;
  platform::Console console(screen);
  // An attribute other than the default, to show that the message takes the console's current one.
  console.SetAttr(0x1F);
  shell::Settings settings;
  std::vector<int> asked;
  const std::vector<std::string> params = {"3", "2"};
  shell::ParseCommandLine(params, settings, console, [&](int n) {
    asked.push_back(n);
    // Port 3 answers and stays silent; port 2 is missing, gets the message and, being the last one
    // named, is still the one chosen.
    return n != 2;
  });
  EXPECT_EQ(asked, (std::vector<int>{3, 2}));
  EXPECT_EQ(settings.ComBase, 0x2F8);
  std::string row;
  // The message is 35 characters long, which leaves the cursor in column 36.
  for (int c = 1; c <= 35; ++c) row += static_cast<char>(screen.at(c, 1).ch);
  EXPECT_EQ(row, "Schnittstelle COM2 nicht vorhanden.");
  EXPECT_EQ(screen.at(1, 1).attr, 0x1F);
  EXPECT_EQ(console.WhereX(), 36) << "no line end";
  EXPECT_EQ(console.WhereY(), 1);
}

struct StartUpTest : ShellFixture {};

TEST_F(StartUpTest, BannerStandsForTwoSecondsOnTheClearedScreen) {
  WriteFile("ROVA.TAB", "led 12xx\r\n");
  std::vector<std::string> rows;
  std::vector<std::uint8_t> attrs;
  std::set<std::uint8_t> banner_attrs;
  // Called during the banner's pause, the one time the banner can be seen; StartUp goes on
  // afterwards and draws over it.
  clock.on_delay = [&](std::uint16_t) {
    for (int r = 1; r <= 25; ++r) rows.push_back(Row(r));
    for (const auto& c : screen().cells) banner_attrs.insert(c.attr);
  };
  const std::vector<std::string> params = {"s"};
  // Called directly, since the fixture's Start switches the pause off.
  shell::StartUp(*app, params);
  ASSERT_EQ(clock.delays(), (std::vector<std::uint16_t>{2000}));
  ASSERT_EQ(rows.size(), 25u);
  // The vector counts from 0, so rows[5] is screen row 6. Each expected string fills all 80
  // columns, here 24 + 27 + 29.
  EXPECT_EQ(rows[5], std::string(24, ' ') + "     Der Makrocompiler ROVA" + std::string(29, ' '));
  EXPECT_EQ(rows[7], std::string(24, ' ') + "          Version 1.1" + std::string(35, ' '));
  EXPECT_EQ(rows[9],
            std::string(24, ' ') + std::string("           März 1997"_cp) + std::string(36, ' '));
  for (int r : {0, 1, 2, 3, 4, 6, 8, 10, 11, 12, 24}) EXPECT_EQ(rows[r], std::string(80, ' '));
  // A single value in the set means that every cell had the attribute chosen by the parameter s.
  EXPECT_EQ(banner_attrs, (std::set<std::uint8_t>{0x1F}));
  // After the 24 blanks come 11 more and the M, which puts the ä at offset 12.
  EXPECT_EQ(static_cast<std::uint8_t>(rows[9][24 + 12]), 0x84) << "ä in code page 437";
}

TEST_F(StartUpTest, NoParametersWaitsOnFileInTheColourScheme) {
  WriteFile("ROVA.TAB", "led 12xx\r\nout 5a xx ;set port\r\n");
  Start();
  const shell::App& a = *app;
  EXPECT_EQ(a.settings.ComBase, 0x2F8);
  EXPECT_EQ(a.settings.StartPage, 0);
  EXPECT_EQ(a.state.SourceName, "NEW.ROV");
  EXPECT_FALSE(a.state.SourceIsLoaded);
  EXPECT_EQ(a.text.first, nullptr);
  EXPECT_EQ(a.compiler.table.EntryCount, 3);
  EXPECT_EQ(a.compiler.table.BaseCount, 3);
  EXPECT_EQ(a.compiler.code.CodeCounter, 2);
  EXPECT_EQ(a.compiler.code.HighestAddress, 0);
  EXPECT_EQ(a.compiler.code.SizeLimit, 512);
  EXPECT_EQ(a.loop.BarSelection.item, 1);
  EXPECT_FALSE(a.loop.OpenAtOnce);
  EXPECT_TRUE(a.code_files.CodeFileName.empty());

  // The bar window over rows 1-3 in the window look, the rest of the screen in 0x17.
  EXPECT_EQ(a.ui.windows.count, 1);
  EXPECT_EQ(Row(1), "\xC9" + std::string(78, '\xCD') + "\xBB");
  EXPECT_EQ(Row(3), "\xC8" + std::string(78, '\xCD') + "\xBC");
  EXPECT_EQ(AttrAt(1, 1), 0x3E);
  EXPECT_EQ(AttrAt(2, 2), 0x30);
  for (int r = 4; r <= 25; ++r) {
    EXPECT_EQ(Row(r), std::string(80, ' '));
    EXPECT_EQ(AttrAt(40, r), 0x17);
  }
  EXPECT_EQ(a.ui.scheme.menu.normal, 0x17);
  EXPECT_EQ(a.ui.screen.cursor_start, 6);
  EXPECT_EQ(a.ui.screen.cursor_end, 7);

  // Draw the bar once: File highlighted, with its hot letter.
  keys.Type("x");  // no bar item begins with x
  app->loop.OpenAtOnce = true;
  shell::MainLoopPass(*app);
  // Six fields of 11 cells from column 2, each text centred, the odd blank right.
  EXPECT_EQ(Row(2, 1, 80), "\xBA" "   File    " "   Edit    " "  Compile  " "    Run    "
                           " Terminal  " "  Hexedit  " + std::string(12, ' ') + "\xBA");
  EXPECT_EQ(AttrAt(5, 2), 0x78);
  EXPECT_EQ(AttrAt(6, 2), 0x70);
  EXPECT_EQ(AttrAt(16, 2), 0x1F);
  EXPECT_EQ(AttrAt(17, 2), 0x17);
}

TEST_F(StartUpTest, SecondParameterLoadsTheSourceAndOpensTheEditorAtOnce) {
  WriteFile("TEST.ROV", "led 5\r\nled 6");
  Start({"2", "TEST"});
  EXPECT_EQ(app->state.SourceName, "TEST.ROV");
  EXPECT_TRUE(app->state.SourceIsLoaded);
  ASSERT_NE(app->text.first, nullptr);
  EXPECT_EQ(app->text.first->text.view(), "led 5");
  EXPECT_EQ(app->loop.BarSelection.item, 2);
  EXPECT_TRUE(app->loop.OpenAtOnce);
  EXPECT_EQ(app->state.position.line, 1);
}

TEST_F(StartUpTest, TableProblemsAreShownInABoxBeforeTheEditorOpensAtOnce) {
  WriteFile("TEST.ROV", "led 5");
  port_missing = true;
  ::setenv("ROVA_COM2", "/dev/rova-gone", 1);
  std::vector<std::string> box;
  int windows = 0;
  keys.Type("x");
  keys.before_read = [&] {
    for (int r = 1; r <= 25; ++r) box.push_back(Row(r));
    windows = app->ui.windows.count;
  };
  Start({"2", "TEST"});
  ::unsetenv("ROVA_COM2");
  EXPECT_FALSE(keys.exhausted());
  EXPECT_EQ(keys.pending(), 0u) << "the key is taken";
  ASSERT_EQ(box.size(), 25u);
  EXPECT_EQ(windows, 2) << "over the bar";
  const auto inside = [&](int row) {
    std::string s = box[row - 1].substr(6, 68);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  // The missing port does not stop the work: it is not in the box.
  const std::vector<std::string> want = {
      " Beim Start:",
      "",
      " Tabelle nicht gefunden: ROVA.TAB",
      " Ohne sie ist jeder Befehl unbekannt. ROVA.TAB in das Verzeichnis",
      " legen, in dem rova gestartet wird, und rova neu starten.",
      "",
      " Weiter mit einer Taste"};
  EXPECT_EQ(box[9].substr(5, 70), "\xC9" + std::string(68, '\xCD') + "\xBB");
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(inside(11 + static_cast<int>(i)), want[i]);
  EXPECT_EQ(box[17].substr(5, 70), "\xC8" + std::string(68, '\xCD') + "\xBC");
  // Then the editor opens as before, over a clean screen under the bar, with
  // both problems in short on the hint row.
  EXPECT_TRUE(app->loop.OpenAtOnce);
  EXPECT_EQ(app->ui.windows.count, 1);
  for (int r = 4; r <= 24; ++r) EXPECT_EQ(Row(r), std::string(80, ' ')) << r;
  EXPECT_EQ(Row(25), "Schnittstelle COM2 nicht vorhanden.  Tabelle nicht gefunden" +
                         std::string(21, ' '));
}

// A port that cannot be used does not hold up the editor: its problem stands
// on the hint row until the first key, which the editor takes as usual; Run,
// Terminal and Reset then give the whole message with what to do for that
// very cause.
struct PortCase {
  std::string name;
  std::string device;  // a real path for the real opener; empty: the fixture's
  serial::SerialFault fault;
  std::string text;  // UTF-8
  std::string hint;
};

void PrintTo(const PortCase& c, std::ostream* os) { *os << c.name; }

struct StartUpPortTest : StartUpTest, ::testing::WithParamInterface<PortCase> {};

TEST_P(StartUpPortTest, ProblemStandsOnTheHintRowUntilTheFirstKeyGoesToTheEditor) {
  const PortCase& c = GetParam();
  WriteFile("ROVA.TAB", "led 12xx\r\n");
  WriteFile("TEST.ROV", "led 5");
  std::string device = c.device;
  if (device == "GONE") device = (dir / "no-such-port").string();
  int held = -1;  // a pseudo-terminal another program has locked
  if (device == "LOCKED") {
    held = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::grantpt(held), 0);
    ASSERT_EQ(::unlockpt(held), 0);
    device = ::ptsname(held);
  }
  int locker = -1;
  if (held >= 0) {
    locker = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(locker, 0);
    ASSERT_EQ(::flock(locker, LOCK_EX | LOCK_NB), 0);
  }
  if (device.empty()) {
    port_fault = c.fault;
    device = "/dev/rova-test-port";
  } else {
    app->port.opener = nullptr;
  }
  ::setenv("ROVA_COM2", device.c_str(), 1);
  const std::string text = platform::Utf8ToCp437(c.text);
  const std::string pad = std::string(80 - text.size(), ' ');

  Start({"2", "TEST"});
  EXPECT_EQ(keys.reads(), 0u) << "no box waits for a key";
  EXPECT_EQ(app->port.error.fault, c.fault);
  EXPECT_EQ(app->ui.windows.count, 1);
  EXPECT_EQ(Row(25), text + pad);

  std::vector<std::string> hint_rows;
  keys.Type("x").Key(platform::key::kEsc);
  keys.before_read = [&] { hint_rows.push_back(Row(25)); };
  shell::MainLoopPass(*app);
  ASSERT_EQ(hint_rows.size(), 2u);
  EXPECT_EQ(hint_rows[0], text + pad) << "over the open editor";
  EXPECT_EQ(hint_rows[1], "Ende <Esc>,   Help <F1>,  " + std::string(54, ' '));
  ASSERT_NE(app->text.first, nullptr);
  EXPECT_EQ(app->text.first->text.view(), "xled 5") << "the first key was typed";

  // The editor once more: its own hint from the start.
  hint_rows.clear();
  keys.Key(platform::key::kEsc);
  app->loop.BarSelection = {2};
  app->loop.OpenAtOnce = true;
  shell::MainLoopPass(*app);
  ASSERT_EQ(hint_rows.size(), 1u);
  EXPECT_EQ(hint_rows[0], "Ende <Esc>,   Help <F1>,  " + std::string(54, ' '));

  std::vector<std::string> rows;
  keys.Type(" ");
  keys.before_read = [&] {
    for (int r = 1; r <= 25; ++r) rows.push_back(Row(r));
  };
  app->commands->ResetTarget();
  ::unsetenv("ROVA_COM2");
  if (locker >= 0) ::close(locker);
  if (held >= 0) ::close(held);
  ASSERT_EQ(rows.size(), 25u);
  const auto shown = [&](const std::string& utf8) {
    const std::string want = platform::Utf8ToCp437(utf8);
    for (const std::string& r : rows)
      if (r.find(want) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(shown(c.text));
  EXPECT_TRUE(shown(c.hint));
  EXPECT_TRUE(shown("Gerät: " + device));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, StartUpPortTest,
    ::testing::Values(
        PortCase{"Missing", "GONE", serial::SerialFault::kMissing,
                 "Schnittstelle COM2 nicht vorhanden.",
                 "Gerät angeschlossen? Sonst ROVA_COM2 auf das Gerät setzen."},
        PortCase{"NotATerminal", "/dev/null", serial::SerialFault::kNotSerial,
                 "Schnittstelle COM2 ist keine serielle Schnittstelle.",
                 "ROVA_COM2 muss ein serielles Gerät nennen, z. B. /dev/ttyUSB0."},
        PortCase{"InUse", "LOCKED", serial::SerialFault::kBusy,
                 "Schnittstelle COM2 wird von einem anderen Programm benutzt.",
                 "Das andere Programm beenden, dann erneut versuchen."},
        PortCase{"NoAccess", "", serial::SerialFault::kNoAccess,
                 "Kein Zugriff auf Schnittstelle COM2: keine Berechtigung.",
                 "Abhilfe: Benutzer in die Gruppe dialout aufnehmen, neu anmelden."}),
    [](const ::testing::TestParamInfo<PortCase>& info) { return info.param.name; });

TEST_F(StartUpTest, NoBoxWithoutProblemsOrWhenTheBarComesFirst) {
  // Table and port in order, editor at once: no key is waited for.
  WriteFile("ROVA.TAB", "led 12xx\r\n");
  WriteFile("TEST.ROV", "led 5");
  Start({"2", "TEST"});
  EXPECT_EQ(keys.reads(), 0u);
  // Problems, but the bar comes first: the hint line shows them.
  std::filesystem::remove("ROVA.TAB");
  // With a single parameter there is no source to load, so the editor does not open at once and no
  // box is needed. The app is the same one, so the read count still covers both starts.
  Start({"2"});
  EXPECT_EQ(keys.reads(), 0u);
  EXPECT_EQ(Row(25).substr(0, 22), "Tabelle nicht gefunden");
}

// Without a source the bar is the first screen: it is shown before the line
// is opened (a network line waits for its server) and the help file and the
// table are read; what they find then joins the hint row, in the order they
// are found in. With a source the editor's screen comes first, and the line is
// opened before it.
TEST_F(StartUpTest, TheBarIsShownBeforeTheLineIsOpened) {
  WriteFile("ROVA.HLP", "#Anfang\r\n1 1 10 5\r\nx#\r\nhelpend\r\n");
  WriteFile("TEST.ROV", "led 5");
  port_missing = true;
  struct Shown {
    std::size_t opened;
    bool help_bound;
    std::string hint;
  };
  std::vector<Shown> shown;
  keys.on_show = [&] {
    shown.push_back({opened_devices.size(), !app->ui.help_file.empty(), Row(25)});
  };
  keys.EndWhenDone();  // the bar's first read then ends the pass
  Start({"2"});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_FALSE(opened_devices.empty());
  // The bar's own wait shows nothing at once and opens nothing again.
  const std::size_t opened = opened_devices.size();
  shell::MainLoopPass(*app);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(opened_devices.size(), opened);
  EXPECT_EQ(shown[0].opened, 0u) << "the port was opened before the bar was shown";
  EXPECT_FALSE(shown[0].help_bound);
  EXPECT_EQ(shown[0].hint, std::string(80, ' '));
  EXPECT_FALSE(opened_devices.empty());
  EXPECT_FALSE(app->ui.help_file.empty());
  EXPECT_EQ(Row(25).substr(0, 61),
            "Schnittstelle COM2 nicht vorhanden.  Tabelle nicht gefunden  ");

  shown.clear();
  opened_devices.clear();
  Start({"2", "TEST"});
  EXPECT_TRUE(shown.empty());
  EXPECT_FALSE(opened_devices.empty());
  // The notice stands in the editor's hint line until its first key.
  EXPECT_TRUE(app->ui.standing_hint.standing);
  EXPECT_EQ(Row(25).substr(0, 35), "Schnittstelle COM2 nicht vorhanden.");
}

// What the start-up leaves for after the bar, and the order of what is shown
// and opened from the start to the main loop. An event names what the user is
// shown (the terminal brought up to date at once, a key read in a box) or what
// is opened (the port), with what was ready by then: the help file bound, the
// table read.
struct OrderCase {
  std::string name;
  std::vector<std::string> params;
  bool source;         // TEST.ROV is there
  bool help;           // ROVA.HLP is there
  bool table;          // ROVA.TAB is there
  bool journal;        // NEW.ROV has a journal: declined with "n", then a key
  bool link_after_bar;
  std::vector<int> ports;     // still to be opened after StartUp
  bool opened_by_start_up;    // the port opened within StartUp
  std::vector<std::string> events;
};

void PrintTo(const OrderCase& c, std::ostream* os) { test_support::PrintName(c, os); }

struct StartUpOrderTest : StartUpTest, ::testing::WithParamInterface<OrderCase> {
  std::vector<std::string> events;

  void Prepare(const OrderCase& c) {
    if (c.source) WriteFile("TEST.ROV", "led 5");
    if (c.help) WriteFile("ROVA.HLP", "#Anfang\r\n1 1 10 5\r\nx#\r\nhelpend\r\n");
    if (c.table) WriteFile("ROVA.TAB", "led 12xx\r\n");
    if (c.journal) {
      WriteFile(".NEW.ROV.journal", "led 7\x1A\r\nROVA-JOURNAL 1\r\nsource=" + (dir / "NEW.ROV").string() +
                                        "\r\ntime=0\r\nformat=crlf,cp437\r\nbase=0,0,0\r\nend\r\n");
      keys.Type("n ");
    }
    const auto ready = [this] {
      return std::string(app->ui.help_file.empty() ? "" : " help") +
             (app->compiler.table.EntryCount > 0 ? " table" : "");
    };
    auto open = app->port.opener;
    app->port.opener = [this, open, ready](const std::string& device, serial::SerialError& error) {
      events.push_back("open" + ready());
      return open(device, error);
    };
    keys.on_show = [this, ready] {
      events.push_back(std::string("show") + (Row(2).find("File") != std::string::npos ? " bar" : "") +
                       ready());
    };
    keys.before_read = [this, ready] {
      std::string box = "key";
      for (int r = 1; r <= 25; ++r) {
        if (Row(r).find("Ungesicherter Text") != std::string::npos) box = "key journal";
        if (Row(r).find("Beim Start:") != std::string::npos) box = "key problems";
      }
      events.push_back(box + ready());
    };
  }
};

TEST_P(StartUpOrderTest, StartUpLeavesTheLineForAfterTheBarOnlyWhereTheBarComesFirst) {
  const OrderCase& c = GetParam();
  Prepare(c);
  const shell::StartupFindings found =
      shell::StartUp(*app, c.params, shell::StartOptions{false, {}});
  EXPECT_EQ(found.link_after_bar, c.link_after_bar);
  EXPECT_EQ(found.ports, c.ports);
  EXPECT_EQ(!opened_devices.empty(), c.opened_by_start_up);
  EXPECT_EQ(!app->ui.help_file.empty(), c.help && !c.link_after_bar);
  EXPECT_EQ(app->compiler.table.EntryCount > 0, c.table && !c.link_after_bar);
  EXPECT_EQ(keys.reads(), 0u) << "nothing shown that waits for a key";
}

TEST_P(StartUpOrderTest, WhatIsShownAndOpenedUpToTheMainLoop) {
  const OrderCase& c = GetParam();
  Prepare(c);
  Start(c.params);
  EXPECT_EQ(events, c.events);
  EXPECT_FALSE(opened_devices.empty()) << "the line is open for the main loop";
  EXPECT_EQ(!app->ui.help_file.empty(), c.help);
  EXPECT_EQ(app->compiler.table.EntryCount > 0, c.table);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpOrderTest,
    ::testing::Values(
        // The editor's screen comes first: the port before the help file,
        // both before the banner; the table after the source.
        OrderCase{"Source", {"2", "TEST"}, true, true, true, false, false, {}, true, {"open"}},
        // No port on the command line: the line is opened where it is set up.
        OrderCase{"NoHelpFile", {}, false, false, true, false, false, {}, true, {"open"}},
        OrderCase{"SourceNoPortGiven", {"x", "TEST"}, true, true, true, false, false, {}, true,
                  {"open help"}},
        // The bar first, then the port, the help file, the line and the table.
        OrderCase{"BarFirst", {"2"}, false, true, true, false, true, {2}, false, {"show bar", "open"}},
        OrderCase{"BarFirstNoPortGiven", {}, false, true, true, false, true, {}, false,
                  {"show bar", "open help"}},
        // A journal's box comes before the bar, over the hint line as it
        // stays: the line is opened and the table read before it.
        OrderCase{"BarFirstJournal", {}, false, true, true, true, true, {}, false,
                  {"open help", "key journal help table", "key journal help table"}},
        // The editor opens at once over a problem: the box after the line.
        OrderCase{"SourceTableMissing", {"2", "TEST"}, true, true, false, false, false, {}, true,
                  {"open", "key problems help"}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.name; });

TEST_F(StartUpTest, MissingSourceKeepsItsNameAndWaitsOnTheBar) {
  Start({"2", "GONE"});
  EXPECT_EQ(app->state.SourceName, "GONE.ROV");
  EXPECT_FALSE(app->state.SourceIsLoaded);
  EXPECT_EQ(app->text.first, nullptr);
  EXPECT_FALSE(app->loop.OpenAtOnce);
  EXPECT_EQ(app->loop.BarSelection.item, 1);
}

// A file that cannot be opened for writing (as the superuser too): a link to a
// read-only file of the system.
TEST_F(StartUpTest, WriteProtectedSourceAndHelpFileAreNotUsed) {
  std::filesystem::create_symlink("/proc/version", "TEST.ROV");
  std::filesystem::create_symlink("/proc/version", "ROVA.HLP");
  Start({"2", "TEST"});
  // The link's target can be read, so a check for reading alone would have let the file in.
  EXPECT_FALSE(app->state.SourceIsLoaded);
  EXPECT_EQ(app->text.first, nullptr);
  EXPECT_TRUE(app->ui.help_file.empty());
}

TEST_F(StartUpTest, HelpFileOfTheCurrentDirectoryIsBound) {
  WriteFile("ROVA.HLP", "#Anfang\r\n1 1 10 5\r\nx#\r\nhelpend\r\n");
  Start();
  EXPECT_FALSE(app->ui.help_file.empty());
}

// Without a help file in the current directory the installed copy serves,
// and the hint line names it; one of the current directory comes first. The
// installed copy is read-only, as installed files are.
TEST_F(StartUpTest, WithoutAHelpFileHereTheInstalledOneIsBoundAndNamed) {
  const std::string help = "#Anfang\r\n1 1 10 5\r\nx#\r\nhelpend\r\n";
  std::filesystem::create_directories("inst");
  WriteFile("inst/ROVA.HLP", help);
  std::filesystem::permissions("inst/ROVA.HLP", std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
  const std::string installed = (dir / "inst/ROVA.HLP").string();
  shell::StartOptions o;
  o.banner_pause = false;
  o.installed_help = {(dir / "nowhere/ROVA.HLP").string(), installed};

  shell::StartUpToMainLoop(*app, {}, o);
  EXPECT_EQ(app->ui.help_file.str(), installed);
  EXPECT_EQ(Row(25).substr(0, 12 + installed.size()), "Hilfedatei: " + installed);

  WriteFile("ROVA.HLP", help);
  shell::StartUpToMainLoop(*app, {}, o);
  EXPECT_EQ(app->ui.help_file.str(), "ROVA.HLP");
  EXPECT_EQ(Row(25).find("Hilfedatei"), std::string::npos) << Row(25);

  std::filesystem::remove("ROVA.HLP");
  o.installed_help = {(dir / "nowhere/ROVA.HLP").string()};
  shell::StartUpToMainLoop(*app, {}, o);
  EXPECT_TRUE(app->ui.help_file.empty());
  EXPECT_EQ(Row(25).find("Hilfedatei"), std::string::npos) << Row(25);
}

// Behind a port problem the row has no room for a whole install path: the
// path keeps its end, so that the row still names the help file, in the bar
// and in the editor's hint row alike.
TEST_F(StartUpTest, TheInstalledHelpFileIsNamedBehindAPortProblem) {
  const std::string help = "#Anfang\r\n1 1 10 5\r\nx#\r\nhelpend\r\n";
  const std::string deep = "usr/local/share/doc/rova/examples";
  std::filesystem::create_directories(deep);
  WriteFile(deep + "/ROVA.HLP", help);
  const std::string installed = (dir / deep / "ROVA.HLP").string();
  WriteFile("ROVA.TAB", "led 12xx\r\n");
  WriteFile("TEST.ROV", "led 5");
  shell::StartOptions o;
  o.banner_pause = false;
  o.installed_help = {installed};
  port_missing = true;

  const std::string port = "Schnittstelle COM2 nicht vorhanden.  ";
  const std::string named = "Hilfedatei: ..." + installed.substr(installed.size() - (80 - port.size() - 15));
  for (const std::vector<std::string>& params :
       {std::vector<std::string>{"2"}, std::vector<std::string>{"2", "TEST"}}) {
    SCOPED_TRACE(params.size());
    shell::StartUpToMainLoop(*app, params, o);
    ASSERT_EQ(app->ui.help_file.str(), installed);
    // On the bar it is the hint line's; where the editor opens at once, it
    // stands in the editor's hint line until the first key.
    EXPECT_EQ(Row(25), port + named);
    EXPECT_EQ(app->ui.standing_hint.standing, params.size() > 1);
  }
}

TEST_F(StartUpTest, MonochromeDisplayGetsTheMonochromeScheme) {
  // Must be set before Start, which picks the colour scheme.
  app->monochrome_display = true;
  Start();
  // The inside of the bar window turns to 0x07, while its frame keeps the 0x3E of the colour
  // display.
  EXPECT_EQ(AttrAt(2, 2), 0x07);
  EXPECT_EQ(AttrAt(1, 1), 0x3E);
  EXPECT_EQ(app->ui.scheme.menu.normal, 0x07);
  EXPECT_EQ(app->ui.scheme.menu.hot_letters, 0);
}

TEST_F(StartUpTest, MissingPortAndTableAreLeftOnTheHintLine) {
  port_missing = true;
  Start({"2"});
  EXPECT_EQ(app->settings.ComBase, 0x2F8);
  EXPECT_EQ(app->compiler.table.EntryCount, 0);
  // Both messages share the hint line, two blanks apart: 35 + 2 + 22 characters, and 21 blanks
  // fill the row to 80.
  EXPECT_EQ(Row(25), "Schnittstelle COM2 nicht vorhanden.  Tabelle nicht gefunden" +
                         std::string(21, ' '));
  EXPECT_EQ(AttrAt(1, 25), 0x17);
  for (int r = 4; r <= 24; ++r) EXPECT_EQ(Row(r), std::string(80, ' '));
}

TEST_F(StartUpTest, EndRequestUnwindsTheEditorAndSkipsTheExitQuestion) {
  WriteFile("ROVA.TAB", "led 12xx\r\n");
  WriteFile("TEST.ROV", "led 5");
  // Typed text, then the terminal goes: from there every read gives Esc.
  keys.Type("abc ").EndWhenDone();
  shell::StartOptions o;
  o.banner_pause = false;
  const std::vector<std::string> params = {"2", "TEST"};
  EXPECT_EQ(shell::RunRova(*app, params, o), 0);
  EXPECT_TRUE(keys.EndRequested());
  EXPECT_EQ(ReadFile("WORK.ROV"), (std::vector<std::uint8_t>{'a', 'b', 'c', ' ', 'l', 'e', 'd', ' ', '5'}));
  EXPECT_FALSE(app->loop.QuitRequested);
  // The editor's Esc alone: neither the bar nor an exit question read a key.
  EXPECT_EQ(keys.reads(), 5u);
  EXPECT_EQ(app->ui.windows.count, 0);
}

TEST_F(StartUpTest, QuitLeavesACleanScreenAndStatusZero) {
  WriteFile("ROVA.TAB", "led 12xx\r\n");
  // f opens the File menu, q picks the quit item and y answers the exit question.
  keys.Type("fq").Type("y");
  shell::StartOptions o;
  o.banner_pause = false;
  EXPECT_EQ(shell::RunRova(*app, {}, o), 0);
  // The three keys were enough; nothing asked for a fourth.
  EXPECT_FALSE(keys.exhausted());
  EXPECT_EQ(app->ui.windows.count, 0);
  // The shutdown blanks every cell to 0x07, whatever attribute the run had used.
  for (const auto& c : screen().cells) EXPECT_EQ(c, (platform::Cell{' ', 0x07}));
  EXPECT_TRUE(screen().cursor_visible);
}

}  // namespace

namespace {

TEST_F(StartUpTest, BrightScreenAttributeColoursScreenAndHintLine) {
  WriteFile("ROVA.TAB", "led 12xx\r\n");
  Start({"S"});
  for (int r = 4; r <= 25; ++r) EXPECT_EQ(AttrAt(1, r), 0x1F) << r;
  ui::ShowStatusLine(app->ui, "x");
  // Column 1 holds the x and column 2 the blank after it, so both the text and the rest of the
  // line follow the chosen attribute.
  EXPECT_EQ(AttrAt(1, 25), 0x1F);
  EXPECT_EQ(AttrAt(2, 25), 0x1F);
}

TEST_F(StartUpTest, PortGivenOnTheCommandLineIsOpenedAndSetUp) {
  WriteFile("ROVA.TAB", "led 12xx\r\n");
  ::setenv("ROVA_COM3", "/dev/rova-test-port", 1);
  Start({"3"});
  ::unsetenv("ROVA_COM3");
  EXPECT_EQ(app->settings.ComBase, 0x3E8);
  EXPECT_EQ(app->port.com_number, 3);
  ASSERT_FALSE(opened_devices.empty());
  EXPECT_EQ(opened_devices.back(), "/dev/rova-test-port");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->modem(), 0) << "both lines off";
  EXPECT_EQ(line->format(), serial::LineFormat{});
  EXPECT_EQ(Row(25), std::string(80, ' ')) << "no notice";
}

}  // namespace
