// The Hexedit menu with the real commands: the code file commands and the hex
// editor over the app's code image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/code_image.h"
#include "platform/keys.h"
#include "shell/app.h"
#include "shell/mainloop.h"
#include "shell_fixture.h"

namespace {

using shell_test::ShellFixture;
namespace scan = platform::scan;

struct HexeditMenuTest : ShellFixture {
  void SetUp() override {
    ShellFixture::SetUp();
    Start();
  }
};

TEST_F(HexeditMenuTest, KeyThatClosesTheLoadBoxReachesTheMenu) {
  WriteFile("ONE.BIN", std::string("\x12\x34\x56", 3));
  // Bar: Hexedit; menu: Load; picker: the file; box: "e", which the menu then
  // takes for Edit; the hex editor, the menu and the bar are left with Esc.
  keys.Type("h").Type("l").Extended(scan::kRight).Key(13).Type("e").Key(27).Key(27);
  std::string first_row;
  keys.before_read = [&] {
    if (keys.pending() == 2) first_row = Row(9, 11, 30);
  };
  shell::MainLoopPass(*app);
  EXPECT_FALSE(keys.exhausted());
  EXPECT_EQ(first_row, " 0000   12 34 56 00 ");
  EXPECT_EQ(app->compiler.code.HighestAddress, 0) << "left on position 0";
  EXPECT_EQ(app->loop.HexeditSelection.item, 0);
  EXPECT_EQ(app->loop.BarSelection.item, 6);
  EXPECT_EQ(app->ui.windows.count, 1);
}

TEST_F(HexeditMenuTest, PatchedBytesAreWhatSaveWritesAndLoadBringsBack) {
  // Edit: "A5" on byte 0, then Esc on position 1; Save as PATCH.
  keys.Type("h").Type("e").Type("A5").Key(27);
  keys.Type("s").Type("PATCH").Key(13).Key(27);
  shell::MainLoopPass(*app);
  EXPECT_FALSE(keys.exhausted());
  std::vector<std::uint8_t> expected(256, 0);
  expected[0] = 0xA5;
  EXPECT_EQ(ReadFile("PATCH.BIN"), expected);
  EXPECT_EQ(app->code_files.CodeFileName, std::string_view("PATCH.BIN"));

  app->compiler.code.CodeBytes.fill(0x77);
  keys.Type("h").Type("l").Extended(scan::kRight).Key(13).Key(27).Key(27);
  shell::MainLoopPass(*app);
  EXPECT_EQ(app->compiler.code.CodeBytes[0], 0xA5);
  EXPECT_EQ(app->compiler.code.CodeBytes[1], 0x00);
  EXPECT_EQ(app->compiler.code.CodeBytes[256], 0x77);
  EXPECT_EQ(app->compiler.code.HighestAddress, 255);
}

// Hexedit > Run sends the image as the last command left it: after loading
// an empty code file that is no byte, but the target still sees the frame.
TEST_F(HexeditMenuTest, RunAfterLoadingAnEmptyCodeFileSendsTheFrameAlone) {
  WriteFile("EMPTY.BIN", "");
  keys.Type("h").Type("l").Extended(scan::kRight).Key(13).Key(' ');  // Load EMPTY.BIN
  keys.Type("r").Key(27);                                            // Run, then leave
  shell::MainLoopPass(*app);
  EXPECT_FALSE(keys.exhausted());
  EXPECT_EQ(app->compiler.code.HighestAddress, -1);
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->sent().empty());
  std::vector<int> modem;
  for (const auto& e : line->events())
    if (e.kind == serial::SerialEvent::Kind::kModem) modem.push_back(e.value);
  EXPECT_EQ(modem, (std::vector<int>{0, 0, 3, 1, 3, 2, 0}));
}

}  // namespace
