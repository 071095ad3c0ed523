// rova on a source whose name is not text of the code page: the bytes of the
// command line are the file's name, opened and saved as they are.
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/e2e_session.h"

namespace {

using namespace rova_e2e;

class NameE2e : public RovaSession {};

// `rova 2 "$(printf '\377\376B')"`: the file of those bytes is read, its title
// shows what cannot be shown as "?", and Save writes that file, no other.
TEST_P(NameE2e, ANameThatIsNotUtf8OpensAndSavesTheFileItNames) {
  const std::string name = "\xFF\xFE" "B";
  WriteBytes(dir / (name + ".ROV"), "AAA\r\nBBB\r\n");
  Launch({"2", name});
  Ready();
  ASSERT_TRUE(RowHas(4, "═??B.ROV═")) << s.Describe();
  ExpectText(1, "AAA");
  ExpectText(2, "BBB");
  Type("X");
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
