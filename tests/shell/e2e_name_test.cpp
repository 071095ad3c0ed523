// rova on a source whose name is not text of the code page: the bytes of the
// command line are the file's name, opened and saved as they are.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/shell/e2e_session.h"

namespace {

using namespace rova_e2e;

class NameE2e : public RovaSession {};

// `rova 2 "$(printf '\377\376B')"`: the file of those bytes is read, its title
// shows what cannot be shown as "?", its journal and Save write under those
// bytes, no other name.
TEST_P(NameE2e, ANameThatIsNotUtf8OpensAndSavesTheFileItNames) {
  const std::string name = "\xFF\xFE" "B";
  WriteBytes(dir / (name + ".ROV"), "AAA\r\nBBB\r\n");
  Launch({"2", name});
  Ready();
  ASSERT_TRUE(RowHas(4, "═??B.ROV═")) << s.Describe();
  ExpectText(1, "AAA");
  ExpectText(2, "BBB");
  Type("X");
  // The journal of the text bears the same bytes in its name.
  const fs::path journal = dir / ("." + name + ".ROV.journal");
  for (int i = 0; i < 100 && !fs::exists(journal); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fs::exists(journal));
  EXPECT_FALSE(fs::exists(dir / ".B.ROV.journal"));
  Press(Key::kEsc);
  ASSERT_TRUE(BarAlone()) << s.Describe();
  Press("f");
  Press("s");
  ASSERT_TRUE(s.screen().Contains("Dateiname:")) << s.Describe();
  Press(Key::kEnter);
  EXPECT_EQ(ReadBytes(dir / (name + ".ROV")), "XAAA\r\nBBB\r\n");
  EXPECT_FALSE(fs::exists(dir / "B.ROV"));
  Press(Key::kEsc);
  Quit();
}

INSTANTIATE_TEST_SUITE_P(Terminals, NameE2e, ::testing::ValuesIn(TerminalTypes()), TermName);

}  // namespace
