// rova itself under a pseudo-terminal: what a user sees and types.
#include <filesystem>
#include <string>

#include "tests/shell/e2e_session.h"

namespace {

namespace fs = std::filesystem;
using e2e::Key;
using rova_e2e::ReadBytes;
using rova_e2e::TermName;
using rova_e2e::Utf8;
using rova_e2e::WriteBytes;

class RovaE2e : public rova_e2e::RovaSession {
 protected:
  // The batch compiler's DEMO.BIN, made in a directory of its own.
  std::string BatchCompileDemo() { return BatchCompile("DEMO", ReadBytes(dir / "DEMO.ROV")); }

  // Six fields of 11 cells, each item centred.
  const std::string kBar = Utf8("\xBA" "   File    " "   Edit    " "  Compile  " "    Run    "
                                " Terminal  " "  Hexedit  " + std::string(12, ' ') + "\xBA");
};

TEST_P(RovaE2e, BannerBarFileMenuAndHelp) {
  Launch({}, "", {"ROVA_SKIP_BANNER=0"});  // with the banner
  ASSERT_TRUE(s.WaitForText("           März 1997")) << s.Describe();
  EXPECT_EQ(s.RowText(6), std::string(24, ' ') + "     Der Makrocompiler ROVA" +
                              std::string(29, ' '));
  EXPECT_EQ(s.RowText(8), std::string(24, ' ') + "          Version 1.1" + std::string(35, ' '));
  EXPECT_EQ(s.RowText(10), std::string(24, ' ') + "           März 1997" + std::string(36, ' '));
  ExpectColours(30, 6, 0x17);
  ExpectColours(1, 1, 0x17);

  Ready();
  ASSERT_EQ(s.RowText(2), kBar) << s.Describe();
  EXPECT_EQ(s.RowText(1), Utf8("\xC9" + std::string(78, '\xCD') + "\xBB"));
  EXPECT_EQ(s.RowText(3), Utf8("\xC8" + std::string(78, '\xCD') + "\xBC"));
  EXPECT_FALSE(s.screen().Contains("Der Makrocompiler"));
  ExpectColours(1, 1, 0x3E);   // frame
  ExpectColours(5, 2, 0x78);   // F of File, selected, hot letter
  ExpectColours(6, 2, 0x70);
  ExpectColours(16, 2, 0x1F);  // E of Edit
  ExpectColours(17, 2, 0x17);
  ExpectColours(70, 2, 0x30);  // bar interior
  ExpectColours(40, 10, 0x17);

  // File: its box and items in box-drawing characters.
  Press(Key::kEnter);
  const std::string frame_top = Utf8("\xC9" + std::string(11, '\xCD') + "\xBB");
  const std::string frame_bottom = Utf8("\xC8" + std::string(11, '\xCD') + "\xBC");
  EXPECT_EQ(s.RowText(3).rfind(frame_top, 0), 0u) << s.Describe();
  int row = 4;
  for (const char* item : {"Load     ", "New      ", "Save     ", "Help     ", "Quit     "})
    EXPECT_EQ(s.RowText(row++).rfind(Utf8("\xBA" + std::string(item) + "  \xBA"), 0), 0u)
        << item;
  EXPECT_EQ(s.RowText(9).rfind(frame_bottom, 0), 0u);
  ExpectColours(2, 4, 0x78);
  ExpectColours(3, 4, 0x70);
  ExpectColours(2, 5, 0x1F);
  ExpectColours(3, 5, 0x17);

  // Help: the start topic of ROVA.HLP (box 10 3 70 21), umlauts and frame as
  // they should be, its links in the lower right corner.
  Press("h");
  EXPECT_EQ(s.RowText(3), Utf8("\xC9" + std::string(8, '\xCD') + "\xC9" + std::string(59, '\xCD') +
                               "\xBB" + std::string(9, '\xCD') + "\xBC"))
      << s.Describe();
  EXPECT_NE(s.RowText(4).find("║ ROVA - der Makrocompiler, Version 1.1"), std::string::npos);
  EXPECT_TRUE(s.screen().Contains(" Die Menüleiste oben führt zu allen Teilen:"));
  EXPECT_TRUE(s.screen().Contains("   Compile   übersetzen, Code als .BIN sichern"));
  EXPECT_TRUE(s.screen().Contains(" <ESC> führt eine Stufe zurück."));
  EXPECT_TRUE(s.screen().Contains("Menüs"));
  // Esc leaves the link menu and the topic; the File menu is back.
  Press(Key::kEsc);
  EXPECT_TRUE(s.WaitFor([&] { return !s.screen().Contains("Menüleiste oben"); })) << s.Describe();
  EXPECT_EQ(s.RowText(4).rfind(Utf8("\xBALoad       \xBA"), 0), 0u);
  Press(Key::kEsc);
  EXPECT_TRUE(s.WaitFor([&] { return !RowHas(4, "Load"); })) << s.Describe();
  EXPECT_EQ(s.RowText(2), kBar);
  Quit();
  // The terminal as it was found: the main screen, line editing and echo.
  EXPECT_FALSE(s.screen().alt_screen());
  const termios modes = s.Modes();
  EXPECT_NE(modes.c_lflag & ICANON, 0u);
  EXPECT_NE(modes.c_lflag & ECHO, 0u);
  EXPECT_NE(modes.c_lflag & ISIG, 0u);
  EXPECT_TRUE(s.screen().cursor_visible());
}

TEST_P(RovaE2e, CompileAndSaveMatchTheBatchCompiler) {
  // The batch compiler's code for the same source, in a directory of its own.
  const auto expected = BatchCompileDemo();
  ASSERT_FALSE(expected.empty());

  Launch({"2", "DEMO"});
  Ready();
  // The loaded source opens the editor at once; Esc leaves it for the bar.
  ASSERT_TRUE(s.WaitFor([&] { return s.screen().Contains("DEMO.ROV  Lauflicht an Port 1"); })) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(s.WaitFor([&] { return !s.screen().Contains("Lauflicht"); })) << s.Describe();
  Press("c");
  ASSERT_EQ(s.RowText(4).find(Utf8("\xBA" "Compile   \xBA")), 23u) << s.Describe();
  s.SendKey(Key::kEnter);
  ASSERT_TRUE(s.WaitForText("Stop/continue <Space>")) << s.Describe();
  ASSERT_TRUE(s.WaitForText("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", 20000))
      << s.Describe();
  ASSERT_TRUE(s.WaitForText("  0000  ")) << s.Describe();
  // Back in the Compile menu once the window has closed.
  ASSERT_TRUE(s.WaitFor([&] { return !s.screen().Contains("Stop/continue"); }, 20000))
      << s.Describe();
  ASSERT_TRUE(s.WaitFor([&] { return RowHas(4, "Compile"); })) << s.Describe();
  const unsigned before_save = Mark();
  s.Send("s");
  ASSERT_TRUE(s.WaitForText("Dateiname: DEMO.BIN")) << s.Describe();
  // The box stands half a second; then the menu waits again.
  Settled(before_save);
  ASSERT_TRUE(s.WaitFor([&] { return !s.screen().Contains("Dateiname:"); })) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "DEMO.BIN"), expected);
  Press(Key::kEsc);
  EXPECT_TRUE(s.WaitFor([&] { return !RowHas(4, "Compile"); })) << s.Describe();
  Quit();
}

TEST_P(RovaE2e, CompileSaveBeforeAnyCompileLeavesTheCodeFileAlone) {
  WriteBytes(dir / "DEMO.BIN", BatchCompileDemo());
  const auto expected = ReadBytes(dir / "DEMO.BIN");
  ASSERT_FALSE(expected.empty());

  Launch({"2", "DEMO"});
  Ready();
  ASSERT_TRUE(s.WaitFor([&] { return s.screen().Contains("DEMO.ROV  Lauflicht an Port 1"); })) << s.Describe();
  Press(Key::kEsc);
  ASSERT_TRUE(s.WaitFor([&] { return !s.screen().Contains("Lauflicht"); })) << s.Describe();
  Press("c");
  ASSERT_TRUE(s.WaitFor([&] { return RowHas(4, "Compile"); })) << s.Describe();
  const unsigned before_save = Mark();
  s.Send("s");
  ASSERT_TRUE(s.WaitForText(Utf8("Nicht kompiliert: nichts gespeichert!"))) << s.Describe();
  Settled(before_save);
  EXPECT_EQ(ReadBytes(dir / "DEMO.BIN"), expected);
  Press(Key::kEsc);
  EXPECT_TRUE(s.WaitFor([&] { return !RowHas(4, "Compile"); })) << s.Describe();
  Quit();
}

// One key of each kind through the terminal's key translation.
TEST_P(RovaE2e, KeysOfEveryKind) {
  Launch({});
  Ready();
  // Arrow: the highlight moves to Edit.
  Press(Key::kRight);
  ExpectColours(17, 2, 0x70);
  ExpectColours(6, 2, 0x17);
  // Ctrl+S is Left: back to File.
  Press("\x13");
  ExpectColours(6, 2, 0x70);
  ExpectColours(17, 2, 0x17);
  // Down opens File; F5 asks for help, which closes the pull-down.
  Press(Key::kDown);
  EXPECT_TRUE(s.WaitFor([&] { return RowHas(4, "Load"); })) << s.Describe();
  Press(Key::kF5);
  EXPECT_TRUE(s.WaitFor([&] { return !RowHas(4, "Load"); })) << s.Describe();
  // Esc closes a pull-down.
  Press(Key::kDown);
  EXPECT_TRUE(s.WaitFor([&] { return RowHas(4, "Load"); })) << s.Describe();
  Press(Key::kEsc);
  EXPECT_TRUE(s.WaitFor([&] { return !RowHas(4, "Load"); })) << s.Describe();
  // Alt+letter: Alt+B arrives as 0 and the scan code 48, the character "0";
  // the name field of File > Save has no use for it and drops it whole, so a
  // letter typed after it goes behind the name (Alt+B was the first key).
  Press("f");
  Press("s");
  ASSERT_TRUE(s.WaitFor([&] { return s.screen().Contains("Dateiname: NEW.ROV"); })) << s.Describe();
  Press("\033b");
  Press("x");
  ASSERT_TRUE(s.WaitForText("Dateiname: NEW.ROVx____")) << s.Describe();
  Press(Key::kEsc);
  EXPECT_TRUE(s.WaitFor([&] { return !s.screen().Contains("Dateiname"); })) << s.Describe();
  EXPECT_FALSE(fs::exists(dir / "NEW.ROVx"));
  Press(Key::kEsc);
  Quit();
}

// NO_COLOR: the monochrome scheme, shown in plain, bright and reverse cells.
TEST_P(RovaE2e, NoColorGivesTheMonochromeScheme) {
  Launch({}, "", {"NO_COLOR=1"});
  Ready();
  ASSERT_EQ(s.RowText(2), kBar) << s.Describe();
  const e2e::CellInfo interior = s.Cell(70, 2);  // 0x07 here; 0x30 in colour
  EXPECT_FALSE(interior.reverse);
  EXPECT_EQ(interior.bg, -1);
  EXPECT_TRUE(s.Cell(6, 2).reverse);   // selected item 0x70
  EXPECT_FALSE(s.Cell(17, 2).reverse);  // other items 0x07, no hot letters
  EXPECT_FALSE(s.Cell(16, 2).bold);
  Quit();
}

// Run, Terminal and Hexedit > Reset against the simulated board.
TEST_P(RovaE2e, RunTerminalAndResetReachTheSimulatedTarget) {
  const std::string code = BatchCompileDemo();
  StartSim();
  Launch({"2", "DEMO"}, sim->address());
  Ready();
  ASSERT_FALSE(s.screen().Contains("nicht vorhanden")) << s.Describe();
  Press(Key::kEsc);  // leave the editor: the text counts as edited
  // Run compiles quietly and sends the code, each byte shown in the window.
  s.Send("r");
  ASSERT_TRUE(s.WaitFor([&] { return sim->Output().find("loaded") != std::string::npos; },
                        30000))
      << s.Describe() << sim->Output();
  ASSERT_TRUE(s.WaitFor([&] { return !s.screen().Contains("DEMO.ROV"); })) << s.Describe();
  EXPECT_EQ(ReadBytes(dir / "got.bin"), code);
  EXPECT_EQ(sim->Output().find("short"), std::string::npos) << sim->Output();

  // Terminal after Run: no second transfer; 6 5 Enter goes out as 65 and
  // comes back as the simulator's echo.
  Press("t");
  ASSERT_TRUE(s.WaitFor([&] { return s.screen().Contains("Bytes eingeben,  Esc = Ende"); })) << s.Describe();
  s.Send("65\r");
  // The echo and the send line's record of it may reach the screen in
  // different frames: wait for both.
  ASSERT_TRUE(s.WaitFor([&] {
    return s.RowText(5).find("║65 ") != std::string::npos && s.RowText(6).rfind("║65", 0) == 0;
  })) << s.Describe();
  s.SendKey(Key::kEsc);
  ASSERT_TRUE(s.WaitFor([&] { return !s.screen().Contains("Bytes eingeben"); }))
      << s.Describe();

  // Hexedit > Reset: one pulse of RTS.
  s.Send("h");
  ASSERT_TRUE(s.WaitFor([&] { return RowHas(6, "Reset"); })) << s.Describe();
  s.Send("r");  // Run is the first item with R; Reset is reached with Down
  ASSERT_TRUE(s.WaitFor([&] {
    const std::string out = sim->Output();
    std::size_t n = 0;
    for (std::size_t p = 0; (p = out.find("loaded", p)) != std::string::npos; ++p) ++n;
    return n == 2;
  }, 30000)) << sim->Output();
  ASSERT_TRUE(s.WaitFor([&] { return !s.screen().Contains("DEMO.ROV"); })) << s.Describe();
  Press(Key::kDown);  // from Run to Reset
  s.SendKey(Key::kEnter);
  ASSERT_TRUE(s.WaitFor([&] { return sim->Output().find("reset pulse") != std::string::npos; }))
      << sim->Output();
  Press(Key::kEsc);
  Quit();
}

// The terminal outlives rova: whichever way rova ends, the cursor is given
// back in the terminal's own default shape, as the screen and the mouse are.
class CursorShapeE2e : public rova_e2e::RovaSession {
 protected:
  // sig 0: File > Quit.
  void EndThenCheck(int sig) {
    Launch({"2", "DEMO"});
    Ready();
    ASSERT_TRUE(RowHas(4, "DEMO.ROV")) << s.Describe();
    ASSERT_NE(s.LastCursorShapeRequest(), "none") << "the editor sets a shape";
    if (sig == 0) {
      Press(Key::kEsc);
      Quit();
    } else {
      s.Signal(sig);
      ASSERT_TRUE(s.WaitForExit()) << s.Describe();
    }
    EXPECT_FALSE(s.screen().alt_screen());
    EXPECT_EQ(s.LastCursorShapeRequest(), "0");
    EXPECT_EQ(s.screen().cursor_shape(), e2e::CursorShape::kBlock);
    EXPECT_TRUE(s.screen().cursor_blink());
  }
};

TEST_P(CursorShapeE2e, QuitGivesTheDefaultShapeBack) { EndThenCheck(0); }
TEST_P(CursorShapeE2e, TermGivesTheDefaultShapeBack) { EndThenCheck(SIGTERM); }
TEST_P(CursorShapeE2e, HangupGivesTheDefaultShapeBack) { EndThenCheck(SIGHUP); }

INSTANTIATE_TEST_SUITE_P(Terminals, CursorShapeE2e, ::testing::ValuesIn(rova_e2e::TerminalTypes()),
                         TermName);

// Stopped from outside (kill -TSTP), rova gives the terminal back while it
// waits; continued, it takes the screen up again as it was and reads keys.
// Under the test the process group has no shell to stop it for (the kernel
// does not stop an orphaned group), so the stop and the continue come at once.
class StopE2e : public rova_e2e::RovaSession {};

TEST_P(StopE2e, AStopGivesTheTerminalBackAndAContinueTakesItUpAgain) {
  Launch({"2", "DEMO"});
  Ready();
  ASSERT_TRUE(RowHas(4, "DEMO.ROV")) << s.Describe();
  const std::string row4 = s.RowText(4), row25 = s.RowText(25);
  const std::size_t mark = s.output().size();
  s.Signal(SIGTSTP);
  ASSERT_TRUE(s.WaitFor([&] {
    const std::size_t left = s.output().find("\033[?1049l", mark);
    return left != std::string::npos && s.output().find("\033[?1003h", left) != std::string::npos &&
           s.screen().alt_screen() && s.RowText(4) == row4 && s.RowText(25) == row25;
  })) << s.Describe();
  EXPECT_EQ(s.Modes().c_lflag & (ICANON | ECHO), 0u);
  Press(Key::kEsc);
  Quit();
  EXPECT_FALSE(s.screen().alt_screen());
}

INSTANTIATE_TEST_SUITE_P(Terminals, StopE2e, ::testing::ValuesIn(rova_e2e::TerminalTypes()),
                         TermName);

INSTANTIATE_TEST_SUITE_P(Terminals, RovaE2e, ::testing::ValuesIn(rova_e2e::TerminalTypes()),
                         TermName);

}  // namespace

// A terminal type that cannot place the cursor would leave the screen blank:
// rova says so in one line and ends before it takes the screen.
TEST(RovaTerminalType, OneWithoutCursorAddressingIsRefused) {
  struct Case {
    const char* term;
    const char* says;
  } cases[] = {
      {"dumb", "rova: Terminaltyp dumb kann den Cursor nicht setzen"},
      {"no-such-terminal", "rova: Unbekannter Terminaltyp: no-such-terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    e2e::PtySession s;
    e2e::LaunchOptions o;
    o.program = ROVA_PATH;
    o.term = c.term;
    o.env = {"ROVA_SKIP_BANNER=1"};
    std::string error;
    ASSERT_TRUE(s.Start(o, &error)) << error;
    ASSERT_TRUE(s.WaitForExit()) << s.Describe();
    EXPECT_EQ(s.exit_code(), 1);
    EXPECT_EQ(s.RowText(1).rfind(c.says, 0), 0u) << s.Describe();
    EXPECT_EQ(s.RowText(2), std::string(80, ' ')) << "one line";
    EXPECT_FALSE(s.screen().alt_screen());
  }
}
