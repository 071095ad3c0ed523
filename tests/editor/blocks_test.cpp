#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/blocks.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "recording_fixture.h"

namespace {

using namespace platform::literals;
using editor_test::Block;
using editor_test::EditCase;
using editor_test::Keys;
using editor_test::RecordingFixture;
using editor_test::Repeat;
using editor_test::TempDir;
using editor_test::Text;
using editor_test::operator+;
namespace scan = platform::scan;

constexpr std::uint8_t kCtrlK = 11, kEnter = 13, kCtrlQ = 17, kCtrlU = 21, kEsc = 27;
constexpr std::uint8_t kRight = 4, kLeft = 19, kDown = 24, kUp = 5;

const Keys kConfirm{{kEnter}};
const Keys kLineStart{{kCtrlQ}, {'s'}};
const Keys kLineEnd{{kCtrlQ}, {'d'}};

// line01xyz .. lineNNxyz
Text Numbered(int n) { return editor_test::Numbered(n, "line%02dxyz"); }
Text Pick(const Text& from, std::initializer_list<int> numbers) {
  Text v;
  for (int n : numbers) v.push_back(from[static_cast<std::size_t>(n - 1)]);
  return v;
}

struct Blocks : RecordingFixture {
  static std::string Padded(std::string_view s) {
    std::string r(s);
    r.resize(78, ' ');
    return r;
  }
};

const Text kTwelve = Numbered(12);
const std::string A200(200, 'a'), B200(200, 'b'), A250(250, 'a'), A255(255, 'a');

// A block from column 5 of line 2 to column 3 of line 4.
const Keys kMiddleBlock = kConfirm + Keys{{kDown}, {kDown}, {kLeft}, {kLeft}} + kConfirm;

const EditCase kCases[] = {
    // One line: the block CDE of ABCDEFGH (start column 3, end column 6).
    {"delete", {"ABCDEFGH"}, 3, 1, Block('y') + kConfirm + Repeat(kRight, 3) + kConfirm,
     {"ABFGH"}, 3, 1},
    {"move to its own end", {"ABCDEFGH"}, 3, 1,
     Block('v') + kConfirm + Repeat(kRight, 3) + kConfirm + kConfirm, {"ABCDEFGH"}, 3, 1},
    {"move behind the line", {"ABCDEFGH"}, 3, 1,
     Block('V') + kConfirm + Repeat(kRight, 3) + kConfirm + Repeat(kRight, 3) + kConfirm,
     {"ABFGHCDE"}, 6, 1},
    {"move between its own characters", {"ABCDEFGH"}, 3, 1,
     Block('v') + kConfirm + Repeat(kRight, 3) + kConfirm + Repeat(kLeft, 2) + kConfirm,
     {"ABCDEFGH"}, 4, 1},
    {"move to the start of its line", {"ABCDEFGH"}, 3, 1,
     Block(22) + kConfirm + Repeat(kRight, 3) + kConfirm + kLineStart + kConfirm, {"CDEABFGH"}, 1,
     1},
    {"copy behind the line", {"ABCDEFGH"}, 3, 1,
     Block('c') + kConfirm + Repeat(kRight, 3) + kConfirm + Repeat(kRight, 3) + kConfirm,
     {"ABCDEFGHCDE"}, 9, 1},
    {"copy to another line", {"ABCDEFGH", "xy"}, 3, 1,
     Block(3) + kConfirm + Repeat(kRight, 3) + kConfirm + Keys{{kDown}} + kLineEnd + kConfirm,
     {"ABCDEFGH", "xyCDE"}, 3, 2},
    {"copy past a line's end pads it", {"ABCDEFGH", "xy"}, 3, 1,
     Block('c') + kConfirm + Repeat(kRight, 3) + kConfirm + Keys{{kDown}} + kConfirm,
     {"ABCDEFGH", "xy   CDE"}, 6, 2},
    {"end before start", {"ABCDEFGH"}, 3, 1, Block('y') + kConfirm + Repeat(kLeft, 2) + kConfirm,
     {"ABCDEFGH"}, 1, 1},
    {"end on the start", {"ABCDEFGH"}, 3, 1, Block('y') + kConfirm + kConfirm, {"ABCDEFGH"}, 3, 1},
    {"end on an earlier line", {"ab", "cd"}, 1, 2, Block('y') + kConfirm + Keys{{kUp}, {kRight}} + kConfirm,
     {"ab", "cd"}, 2, 1},
    {"columns past the end give nothing", {"ab", "cd"}, 5, 1,
     Block('y') + kConfirm + Keys{{kDown}} + kConfirm, {"ab"}, 5, 1},
    // Cancelling and keys that do not mark.
    {"ctrl+u at the start", {"ABCDEFGH"}, 3, 1, Block('y') + Keys{{kRight}, {kCtrlU}, {'x'}},
     {"ABCxDEFGH"}, 5, 1},
    {"ctrl+u at the end", {"ABCDEFGH"}, 3, 1, Block('y') + kConfirm + Keys{{kRight}, {kCtrlU}},
     {"ABCDEFGH"}, 4, 1},
    {"ctrl+u at the new position", {"ABCDEFGH"}, 3, 1,
     Block('v') + kConfirm + Repeat(kRight, 3) + kConfirm + Keys{{kRight}, {kCtrlU}},
     {"ABCDEFGH"}, 7, 1},
    {"letters, blanks and del change nothing", {"abcdef"}, 1, 1,
     Block('y') + Keys{{'q'}, {'z'}, {' '}, {7}, {8}, {25}} + kConfirm + Repeat(kRight, 2) + kConfirm,
     {"cdef"}, 1, 1},
    {"ctrl+q f and ctrl+q y do not work", {"abc"}, 1, 1,
     Block('y') + Keys{{kCtrlQ}, {'f'}, {kCtrlQ}, {'y'}} + kConfirm + Keys{{kRight}} + kConfirm,
     {"bc"}, 1, 1},
    {"home and end move", {"abc def"}, 5, 1,
     Block('y') + Keys{{0, scan::kHome}} + kConfirm + Keys{{0, scan::kEnd}} + kConfirm, {""}, 1, 1},
    {"ctrl+q esc does not end the editor", {"abc"}, 1, 1,
     Block('y') + Keys{{kCtrlQ}, {kEsc}} + kConfirm + Keys{{kRight}} + kConfirm + Keys{{'x'}},
     {"xbc"}, 2, 1},
    {"words and pages move", {"ab cd", "ef"}, 1, 1,
     Block('y') + Keys{{6}} + kConfirm + Keys{{3}, {1}} + kConfirm, {"ab ef"}, 4, 1},
    // Several lines.
    {"copy to column 1 of line 10", kTwelve, 5, 2,
     Block('c') + kMiddleBlock + Repeat(kDown, 6) + kLineStart + kConfirm,
     Pick(kTwelve, {1, 2, 3, 4, 5, 6, 7, 8, 9}) + Text{"02xyz", "line03xyz", "liline10xyz"} +
         Pick(kTwelve, {11, 12}),
     1, 10},
    {"delete", kTwelve, 5, 2, Block('y') + kMiddleBlock,
     Text{"line01xyz", "linene04xyz"} + Pick(kTwelve, {5, 6, 7, 8, 9, 10, 11, 12}), 5, 2},
    {"move whole lines 2 to 4 behind line 7", kTwelve, 1, 2,
     Block('v') + kConfirm + Repeat(kDown, 3) + kConfirm + Repeat(kDown, 3) + kConfirm,
     Pick(kTwelve, {1, 5, 6, 7, 2, 3, 4, 8, 9, 10, 11, 12}), 1, 5},
    {"move lines 2 to 4 to line 8", kTwelve, 1, 2,
     Block('v') + kConfirm + Repeat(kDown, 2) + kLineEnd + kConfirm + Repeat(kDown, 4) +
         kLineStart + kConfirm,
     Text{"line01xyz", ""} + Pick(kTwelve, {5, 6, 7, 2, 3}) + Text{"line04xyzline08xyz"} +
         Pick(kTwelve, {9, 10, 11, 12}),
     1, 6},
    {"move into its own lines", kTwelve, 1, 2,
     Block('v') + kConfirm + Repeat(kDown, 3) + kConfirm + Repeat(kUp, 2) + kConfirm, kTwelve, 1,
     3},
    {"move onto its own first line", kTwelve, 3, 2,
     Block('v') + kConfirm + Repeat(kDown, 1) + kConfirm + Keys{{kUp}} + kLineStart + kConfirm,
     kTwelve, 1, 2},
    {"move upwards", kTwelve, 1, 5,
     Block('v') + kConfirm + Repeat(kDown, 2) + kConfirm + Repeat(kUp, 5) + kConfirm,
     Pick(kTwelve, {1, 5, 6, 2, 3, 4, 7, 8, 9, 10, 11, 12}), 1, 2},
    {"move a block ending inside a line", {"abcdef", "123456", "XYZ"}, 3, 1,
     Block('v') + kConfirm + Keys{{kDown}} + kConfirm + Keys{{kDown}, {kLeft}} + kConfirm,
     {"ab3456", "Xcdef", "12YZ"}, 2, 2},
    // Text that would grow past 255 characters: refused, the text as it was.
    {"copy into a long line", {A250, "abcdefgh"}, 1, 2,
     Block('c') + kConfirm + Repeat(kRight, 6) + kConfirm + Keys{{kUp}} + kLineEnd + kConfirm,
     {A250, "abcdefgh"}, 251, 1, 1},
    {"copy of lines into a long line", {A250, "abcdefgh", "x"}, 1, 2,
     Block('c') + kConfirm + Keys{{kDown}} + kConfirm + Keys{{kUp}, {kUp}} + kLineEnd + kConfirm,
     {A250, "abcdefgh", "x"}, 251, 1, 1},
    {"delete joining too much", {A200, "x", B200}, 201, 1,
     Block('y') + kConfirm + Repeat(kDown, 2) + kLineStart + kConfirm, {A200, "x", B200}, 1, 3, 1},
    {"move into a full line", {A255, "xy"}, 1, 2,
     Block('v') + kConfirm + Keys{{kRight}} + kConfirm + Keys{{kUp}} + kLineEnd + kConfirm,
     {A255, "xy"}, 256, 1, 1},
    {"move leaving too much behind", {A200, "x", B200, "end"}, 201, 1,
     Block('v') + kConfirm + Repeat(kDown, 2) + kLineStart + kConfirm + Keys{{kDown}} + kConfirm,
     {A200, "x", B200, "end"}, 1, 4, 1},
    // Second keys that are no block command.
    {"other second key", {"abc"}, 1, 1, Block('z') + Keys{{'x'}}, {"xabc"}, 2, 1},
};

TEST_F(Blocks, Cases) {
  for (const EditCase& c : kCases) RunCase(c);
}

TEST_F(Blocks, PromptsStandInTheFirstRowAndTheStatusStaysFrozen) {
  Start(kTwelve, 1, 1);
  std::vector<std::uint8_t> attrs;
  keys.before_read = [this, &attrs, feed = keys.before_read] {
    attrs.push_back(screen.at(kLeft + 2, kTop).attr);
    feed();
  };
  Script(Block('v') + Keys{{kDown}, {kRight}} + kConfirm + Keys{{kDown}} + kConfirm +
         Keys{{kDown}} + kConfirm);
  Run();
  ASSERT_GE(first_rows.size(), 9u);
  EXPECT_EQ(first_rows[1].substr(0, 2), "^K");
  for (std::size_t i : {2u, 3u, 4u})
    EXPECT_EQ(first_rows[i], Padded("  Blockanfang <RETURN>")) << i;
  for (std::size_t i : {5u, 6u}) EXPECT_EQ(first_rows[i], Padded("  Blockende <RETURN>")) << i;
  for (std::size_t i : {7u, 8u}) EXPECT_EQ(first_rows[i], Padded("  Neue Position <RETURN>")) << i;
  EXPECT_TRUE(attrs[3] & 0x08);
  EXPECT_EQ(StatusRow(25), "   Zeile 3    Spalte 2   ");
}

TEST_F(Blocks, WithoutTheStatusLineTheFirstTextRowComesBack) {
  Start({"first", "ABCDEFGH"}, 1, 2);
  Script(Block('y') + kConfirm + Repeat(kRight, 2) + kConfirm);
  Run(75, 18, false);
  EXPECT_EQ(Lines(), (Text{"first", "CDEFGH"}));
  EXPECT_EQ(Trim(TextRow(1, 75, false)), "first");
}

// ---------------------------------------------------------------------------
// Block files.

struct BlockFiles : Blocks {
  TempDir dir;
  std::string File(const std::string& name) const { return dir.File(name); }
  static std::string Read(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!platform::ReadWholeFile(path, bytes)) return "<missing>";
    return std::string(bytes.begin(), bytes.end());
  }
  static void Write(const std::string& path, std::string_view bytes) {
    ASSERT_TRUE(platform::WriteWholeFile(
        path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
  }
  void Name(const std::string& name) {
    ASSERT_LE(name.size(), 40u);
    T(name);
    script.push_back({kEnter});
  }
};

TEST_F(BlockFiles, WriteOneLineBlock) {
  Start({"ABCDEFGH"}, 3, 1);
  Write(File("B.TXT"), "old contents, longer than the block");
  Script(Block('w') + kConfirm + Repeat(kRight, 3) + kConfirm);
  Name(File("B.TXT"));
  Run();
  EXPECT_EQ(Read(File("B.TXT")), "CDE");
  EXPECT_EQ(Lines(), (Text{"ABCDEFGH"}));
  EXPECT_EQ(first_rows[7], Padded("Datei zum Schreiben: "));  // at the name's first key
  EXPECT_EQ(StatusRow(8), "   Zeile");
}

TEST_F(BlockFiles, WriteThenReadInsertsExactlyTheBlock) {
  Start(kTwelve, 5, 2);
  Script(Block('w') + kMiddleBlock);
  Name(File("M.TXT"));
  Run();
  EXPECT_EQ(Read(File("M.TXT")), "02xyz\r\nline03xyz\r\nli");
  ui::CloseWindow(ui);

  // Read back at column 1 of line 10: the same as copying the block there.
  line = 10;
  row = 10;
  column = 1;
  Script(Block('r'));
  Name(File("M.TXT"));
  Run();
  EXPECT_EQ(Lines(), (Pick(kTwelve, {1, 2, 3, 4, 5, 6, 7, 8, 9}) +
                      Text{"02xyz", "line03xyz", "liline10xyz"} + Pick(kTwelve, {11, 12})));
  EXPECT_EQ(line, 10);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(Trim(TextRow(12)), "liline10xyz");
  EXPECT_EQ(heap.blocks, 2 * Lines().size());
}

TEST_F(BlockFiles, ReadWithAndWithoutAFinalLineEnd) {
  struct Case {
    const char* what;
    std::string bytes;
    Text want;
  };
  const Case cases[] = {
      {"no line end", "XY", {"aXYbc"}},
      {"final CR LF", "XY\r\n", {"aXY", "bc"}},
      {"two lines", "XY\r\nZ", {"aXY", "Zbc"}},
      {"empty file", "", {"abc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(File("R.TXT"), c.bytes);
    Start({"abc"}, 2, 1);
    Script(Block('r'));
    Name(File("R.TXT"));
    Run();
    EXPECT_EQ(Lines(), c.want);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(line, 1);
    ui::CloseWindow(ui);
  }
}

// A file line longer than 255 characters is read as several lines, and the
// first row says so until a key is pressed; that key does nothing else.
TEST_F(BlockFiles, ReadTellsOfTheFirstLineSplit) {
  Write(File("R.TXT"), "kurz\r\n" + std::string(300, 'x') + "\r\n" + std::string(256, 'y'));
  Start({"abc"}, 1, 1);
  const auto bells = screen.bells;
  Script(Block('r'));
  Name(File("R.TXT"));
  Script(Keys{{'q'}});
  Run();
  EXPECT_EQ(Lines(), (Text{"kurz", std::string(255, 'x'), std::string(45, 'x'),
                           std::string(255, 'y'), "yabc"}));
  EXPECT_EQ(first_rows.back(), Padded("Zeile 2 der Datei über 255 Zeichen: geteilt!"_cp));
  EXPECT_EQ(screen.bells - bells, 1u);
  EXPECT_EQ(StatusRow(8), "   Zeile");
}

TEST_F(BlockFiles, TheReadPromptComesBackForAMissingFile) {
  Start({"abc"}, 1, 1);
  Write(File("R.TXT"), "Z");
  Script(Block('r'));
  Name(File("NOPE.TXT"));
  Name(File("NIX"));
  Name(File("R.TXT"));
  Run();
  EXPECT_EQ(Lines(), (Text{"Zabc"}));
  // Each name's first key was read at an empty prompt.
  EXPECT_EQ(std::count(first_rows.begin(), first_rows.end(), Padded("Datei zum Lesen: ")), 3);
}

// The name is typed with echo: Backspace takes back one character, Esc clears
// what was typed and the prompt goes on; an extended key types nothing.
TEST_F(BlockFiles, TheNameTakesBackspaceAndEscClearsIt) {
  Start({"abc"}, 1, 1);
  Write(File("R.TXT"), "Z");
  Script(Block('r'));
  T("ab");
  Script(Keys{{8}});
  T("cd");
  Script(Keys{{kEsc}});
  T(File("R.TXT"));
  Script(Keys{{0, scan::kUp}} + kConfirm);
  Run();
  EXPECT_EQ(Lines(), (Text{"Zabc"}));
  ASSERT_GE(first_rows.size(), 9u);
  EXPECT_EQ(first_rows[7], Padded("Datei zum Lesen: acd")) << "at Esc";
  EXPECT_EQ(first_rows[8], Padded("Datei zum Lesen: ")) << "after Esc";
}

// A pasted name is typed up to its printable characters: its line end and
// its Esc neither end nor clear the input, which waits for a typed Enter.
TEST_F(BlockFiles, APastedNameWaitsForEnter) {
  Start({"abc"}, 1, 1);
  Write(File("R.TXT"), "Z");
  keys.Key(kCtrlK).Type("r").Paste(File("R.T") + "\r\n\x1b").Type("XT").Key(kEnter);
  Run();
  EXPECT_EQ(Lines(), (Text{"Zabc"}));
  EXPECT_EQ(keys.pending(), 0u);
}

TEST_F(BlockFiles, EmptyNamesEndAtOnce) {
  for (char command : {'r', 'w'}) {
    SCOPED_TRACE(command);
    Start({"ABCDEFGH"}, 3, 1);
    Script(Block(command));
    if (command == 'w') Script(kConfirm + Keys{{kRight}} + kConfirm);
    Script(Keys{{kEnter}, {'x'}});
    Run();
    EXPECT_EQ(Lines(), (Text{command == 'w' ? "ABCxDEFGH" : "ABxCDEFGH"}));
    ui::CloseWindow(ui);
  }
}

TEST_F(BlockFiles, TheNameIsItsFirstFortyCharacters) {
  Start({"ABCDEFGH"}, 3, 1);
  const std::string name = File("N");
  ASSERT_LT(name.size(), 40u);
  const std::string forty = name + std::string(40 - name.size(), 'n');
  // Long enough to run past the first row into the text below it.
  Script(Block('w') + kConfirm + Repeat(kRight, 3) + kConfirm);
  T(forty + std::string(45, 'z'));
  script.push_back({kEnter});
  Run();
  EXPECT_EQ(Read(forty), "CDE");
  EXPECT_EQ(Trim(TextRow(1)), "ABCDEFGH");
}

TEST_F(BlockFiles, AFullDiskIsTold) {
  std::error_code ec;
  std::filesystem::create_symlink("/dev/full", File("FULL"), ec);
  ASSERT_FALSE(ec);
  Start({"ABCDEFGH"}, 3, 1);
  const auto bells = screen.bells;
  Script(Block('w') + kConfirm + Repeat(kRight, 3) + kConfirm);
  Name(File("FULL"));
  Script(Keys{{'x'}, {'y'}});
  Run();
  EXPECT_EQ(screen.bells - bells, 1u);
  ASSERT_GE(first_rows.size(), 2u);
  const std::string told(first_rows[first_rows.size() - 2]);
  EXPECT_EQ(told, Padded("Datenträger voll: nicht gespeichert!"_cp));
  // The key that closed the message is not typed.
  EXPECT_EQ(Lines(), (Text{"ABCDEyFGH"}));
  EXPECT_EQ(StatusRow(8), "   Zeile");
}

TEST_F(BlockFiles, AFileThatCannotBeWrittenIsToldWithItsReason) {
  // A write-protected file is not replaced, even for a user whom the host
  // would let write it.
  Write(File("RO.TXT"), "keep");
  std::filesystem::permissions(File("RO.TXT"), std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
  std::filesystem::create_directory(File("DIR"));
  struct Case {
    std::string name;
    std::string_view told;
  } cases[] = {
      {File("NO/SUCH/DIR"), "Ungültiger Dateiname: nicht gespeichert!"_cp},
      {File("DIR"), "Ungültiger Dateiname: nicht gespeichert!"_cp},
      {File("RO.TXT"), "Schreibgeschützt: nicht gespeichert!"_cp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    first_rows.clear();
    Start({"ABCDEFGH"}, 3, 1);
    const auto bells = screen.bells;
    Script(Block('w') + kConfirm + Repeat(kRight, 3) + kConfirm);
    Name(c.name);
    Script(Keys{{'x'}, {'y'}});
    Run();
    EXPECT_EQ(screen.bells - bells, 1u);
    ASSERT_GE(first_rows.size(), 2u);
    EXPECT_EQ(first_rows[first_rows.size() - 2], Padded(c.told));
    // The key that closed the message is not typed.
    EXPECT_EQ(Lines(), (Text{"ABCDEyFGH"}));
    ui::CloseWindow(ui);
  }
  EXPECT_EQ(Read(File("RO.TXT")), "keep");
}

TEST_F(BlockFiles, TheBlockFileHasTheTextsOwnFormat) {
  struct Case {
    const char* what;
    platform::TextFormat format;
    std::string bytes;
  } cases[] = {
      {"CR LF, code page 437", {}, "C\x84\r\nZ\x94"},
      {"LF, UTF-8", {platform::LineEnds::kLf, platform::Encoding::kUtf8, false}, "C\xC3\xA4\nZ\xC3\xB6"},
      {"UTF-8 with its mark",
       {platform::LineEnds::kCrLf, platform::Encoding::kUtf8, true},
       "\xEF\xBB\xBF" "C\xC3\xA4\r\nZ\xC3\xB6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start({"AC\x84", "Z\x94Y"}, 2, 1);
    text.format = c.format;
    Script(Block('w') + kConfirm + Keys{{kDown}, {kRight}} + kConfirm);
    Name(File("F.TXT"));
    Run();
    EXPECT_EQ(Read(File("F.TXT")), c.bytes);
    ui::CloseWindow(ui);
  }
}

// ---------------------------------------------------------------------------
// Low memory.

TEST_F(BlockFiles, ACopyThatWouldBeIncompleteIsNotMade) {
  const Text forty = Numbered(40);
  Start(forty, 1, 2);
  // Room for a few lines over the low-memory limit, not for the block.
  heap.budget = heap.in_use + editor::kLowMemoryLimit + 100;
  const std::size_t before = heap.in_use;
  const auto bells = screen.bells;
  Script(Block('c') + kConfirm + Repeat(kDown, 30) + Keys{{kRight}} + kConfirm +
         Repeat(kDown, 5) + kConfirm + Keys{{'x'}});
  Run();
  EXPECT_EQ(Lines(), forty);
  EXPECT_EQ(first_rows.back(), Padded("Zu wenig Speicher: Block nicht kopiert!"));
  EXPECT_EQ(screen.bells - bells, 1u);
  EXPECT_EQ(heap.in_use, before);
  EXPECT_EQ(heap.blocks, 2 * Lines().size());

  // A block that fits is copied under the same budget.
  ui::CloseWindow(ui);
  line = 2;
  row = 2;
  column = 1;
  Script(Block('c') + kConfirm + Repeat(kDown, 2) + kConfirm + kConfirm);
  Run();
  EXPECT_EQ(Lines().size(), 42u);
  EXPECT_EQ(Lines()[3], "line02xyz");
}

TEST_F(BlockFiles, AFileThatWouldBeReadIncompleteIsNotInserted) {
  std::string bytes;
  for (int i = 0; i < 200; ++i) bytes += "a line of the file\r\n";
  Write(File("BIG.TXT"), bytes);
  Start({"abc"}, 2, 1);
  heap.budget = heap.in_use + editor::kLowMemoryLimit + 300;
  const std::size_t before = heap.in_use;
  Script(Block('r'));
  Name(File("BIG.TXT"));
  Script(Keys{{'x'}});
  Run();
  EXPECT_EQ(Lines(), (Text{"abc"}));
  EXPECT_EQ(first_rows.back(), Padded("Zu wenig Speicher: Datei nicht eingelesen!"));
  EXPECT_EQ(heap.in_use, before);
}

}  // namespace
