// A paste in the editor: the whole text goes in at the cursor as one command,
// as text, whatever its characters would do as keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor_fixture.h"
#include "platform/cp437.h"

namespace {

using editor_test::EditorFixture;
using namespace platform::literals;

using Paste = EditorFixture;

struct PasteCase {
  const char* what;
  std::vector<std::string> lines;
  int column, line;
  bool overwrite;
  std::string paste;
  std::string typed_after;  // typed once the paste is in
  std::vector<std::string> want;
  int want_column, want_line;
};

const std::string k255(255, 'b');

const PasteCase kCases[] = {
    {"line ends of every kind split lines", {"abcd"}, 3, 1, false, "X\r\nY\nZ\rW", "",
     {"abX", "Y", "Z", "Wcd"}, 2, 4},
    {"the cursor stands after the paste", {"abcd"}, 3, 1, false, "X\nY", "!", {"abX", "Y!cd"}, 3, 2},
    {"a tab gives the blanks to the next stop", {""}, 1, 1, false, "\tx", "", {"       x"}, 9, 1},
    {"a tab from a stop to the next", {"1234567"}, 8, 1, false, "\ty", "",
     {"1234567        y"}, 17, 1},
    {"control characters go in as Ctrl+P puts them", {""}, 1, 1, false, "a\x19" "b\x1b" "c\x1a" "d\x0b", "",
     {"a\x19" "b\x1b" "cd\x0b"}, 8, 1},
    {"a line over 255 goes on in a new line", {""}, 1, 1, false, std::string(300, 'a'), "",
     {std::string(255, 'a'), std::string(45, 'a')}, 46, 2},
    {"the rest of the line follows, split too", {"xyz"}, 1, 1, false, std::string(254, 'b'), "",
     {std::string(254, 'b') + "x", "yz"}, 255, 1},
    {"a full line: the cursor at its end", {"xyz"}, 1, 1, false, k255, "", {k255, "xyz"}, 256, 1},
    {"overwrite mode inserts as well", {"abc"}, 2, 1, true, "XY", "", {"aXYbc"}, 4, 1},
    {"past the line's end the line is padded", {"ab"}, 5, 1, false, "Q", "", {"ab  Q"}, 6, 1},
    {"del and letters of the code page are text", {""}, 1, 1, false, "\x7f\x84", "", {"\x7f\x84"}, 3, 1},
    {"empty lines", {"ab"}, 2, 1, false, "\n\n", "", {"a", "", "b"}, 1, 3},
    {"a last line end", {"ab", "cd"}, 1, 2, false, "x\r\n", "", {"ab", "x", "cd"}, 1, 3},
    {"a pasted Esc and Ctrl+Y are no keys", {"ab", "cd"}, 1, 1, false, "\x1b\x19", "",
     {"\x1b\x19" "ab", "cd"}, 3, 1},
};

TEST_F(Paste, InsertsTheTextAtTheCursor) {
  for (const PasteCase& c : kCases) {
    SCOPED_TRACE(c.what);
    SetLines(c.lines);
    column = static_cast<std::uint16_t>(c.column);
    line = row = static_cast<std::uint16_t>(c.line);
    session.OverwriteMode = c.overwrite;
    keys.Paste(c.paste);
    T(c.typed_after);
    Run();
    EXPECT_EQ(Lines(), c.want);
    EXPECT_EQ(column, c.want_column);
    EXPECT_EQ(line, c.want_line);
    EXPECT_EQ(keys.pending(), 0u);
    ui::CloseWindow(ui);
    EXPECT_EQ(heap.blocks, 2 * Lines().size());
  }
}

// The window shows the text after the paste, the cursor's line at the
// bottom row when the paste is longer than the window.
TEST_F(Paste, ALongPasteScrollsToItsEnd) {
  SetLines({"first", "last"});
  std::string text;
  for (int i = 1; i <= 30; ++i) text += "P" + std::to_string(i) + "\n";
  keys.Paste(text);
  std::string bottom, top;
  script.push_back({27});
  keys.before_read = [&] {
    if (keys.pending() == 0 && !script.empty()) {
      top = Trim(TextRow(1));
      bottom = Trim(TextRow(16));
      for (auto k : script.front()) keys.Key(k);
      script.pop_front();
    }
  };
  Run();
  EXPECT_EQ(line, 31);
  EXPECT_EQ(row, 16);
  EXPECT_EQ(top, "P16");
  EXPECT_EQ(bottom, "first");
  EXPECT_EQ(Lines().size(), 32u);
}

// Short of memory, the text stays as it was and the first row says why.
TEST_F(Paste, ShortOfMemoryNothingIsInserted) {
  SetLines({"ab"});
  // Room for one more line above the limit, not for two.
  heap.budget = heap.in_use + editor::kLowMemoryLimit + 60;
  keys.Paste(std::string(40, 'x') + "\n" + std::string(40, 'y') + "\n" + std::string(40, 'z'));
  std::string message;
  keys.before_read = [&] {
    if (keys.pending() == 0 && message.empty()) message = StatusRow(40);
  };
  const auto bells = screen.bells;
  Run();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"ab"}));
  EXPECT_EQ(message, "Zu wenig Speicher: Text nicht eingef\x81gt!");
  EXPECT_GE(screen.bells - bells, 1u);
  EXPECT_EQ(heap.blocks, 2u);
}

}  // namespace
