#include "ui/help.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/textfile.h"
#include "tests/support/files.h"
#include "tests/support/screen_rows.h"
#include "ui_fixture.h"

using namespace ui;
using namespace platform::literals;
using platform::Cell;

namespace {

constexpr std::uint8_t kTl = 0xC9, kBr = 0xBC;

struct HelpTest : ui_test::UiFixture {
  test_support::TempDir tmp{"rova_help"};
  const std::filesystem::path& dir = tmp.path();

  // What the screen and the stack looked like at each key read.
  struct Wait {
    std::array<Cell, 2000> cells;
    int count;
  };
  std::vector<Wait> waits;

  void SetUp() override {
    Pattern();
    keys.before_read = [this] { waits.push_back({screen.cells, ui.windows.count}); };
  }

  void HelpFile(std::string_view bytes) {
    const auto path = dir / "ROVA.HLP";
    std::ofstream(path, std::ios::binary) << bytes;
    ASSERT_TRUE(BindHelpFile(ui, path.string()));
  }
  std::string RowOf(const std::array<Cell, 2000>& cells, int row, int from, int to) const {
    return test_support::RowText(cells, row, from, to);
  }
  static const Cell& At(const std::array<Cell, 2000>& cells, int col, int row) {
    return cells[(row - 1) * 80 + col - 1];
  }
};

constexpr std::string_view kExample =
    "#Anfang\r\n"
    "10 5 70 20\r\n"
    "Zeile eins\r\n"
    "Zeile zwei\r\n"
    "#\r\n"
    "Editor\r\n"
    "Compiler\r\n"
    "helpend\r\n"
    "Freier Text zwischen den Themen\r\n"
    "#Editor\r\n"
    "20 8 60 18 alles danach zählt nicht\r\n"
    "Die Tasten\r\n"
    "#\r\n"
    "helpend\r\n"
    "#Compiler\r\n"
    "1 1 30 10\r\n"
    "Tokens\r\n"
    "# der Rest der Zeile\r\n"
    "Editor\r\n"
    "helpend\r\n"
    "#Ende\r\n";

TEST_F(HelpTest, TopicBoxLinkBoxAndNestedTopic) {
  HelpFile(kExample);
  const auto before = screen.cells;
  keys.Key(13).Key(27).Key(27);
  ShowHelp(ui, "#Anfang");
  ASSERT_EQ(waits.size(), 3u);

  const auto& top = waits[0].cells;
  EXPECT_EQ(waits[0].count, 2);
  EXPECT_EQ(At(top, 10, 5).ch, kTl);
  EXPECT_EQ(At(top, 70, 20).ch, kBr);
  EXPECT_EQ(At(top, 10, 5).attr, 0x0F);
  EXPECT_EQ(RowOf(top, 6, 11, 22), "Zeile eins  ");
  EXPECT_EQ(RowOf(top, 7, 11, 22), "Zeile zwei  ");
  EXPECT_EQ(At(top, 11, 6).attr, 0x07);
  EXPECT_EQ(At(top, 57, 16).ch, kTl);
  EXPECT_EQ(At(top, 69, 19).ch, kBr);
  EXPECT_EQ(RowOf(top, 17, 57, 69), "\xBA" "Editor     \xBA");
  EXPECT_EQ(RowOf(top, 18, 57, 69), "\xBA" "Compiler   \xBA");
  EXPECT_EQ(At(top, 58, 17).attr, 0x70);  // selected, hot letter
  EXPECT_EQ(At(top, 59, 17).attr, 0x78);
  EXPECT_EQ(At(top, 58, 18).attr, 0x0F);
  EXPECT_EQ(At(top, 59, 18).attr, 0x07);

  const auto& nested = waits[1].cells;
  EXPECT_EQ(waits[1].count, 3);  // a topic without links waits for Esc in one box
  EXPECT_EQ(At(nested, 20, 8).ch, kTl);
  EXPECT_EQ(At(nested, 60, 18).ch, kBr);
  EXPECT_EQ(RowOf(nested, 9, 21, 31), "Die Tasten ");
  EXPECT_EQ(At(nested, 60, 17).ch, 0xBA);

  EXPECT_EQ(waits[2].count, 2);  // back at the link menu
  EXPECT_EQ(waits[2].cells, top);
  EXPECT_EQ(screen.cells, before);
  EXPECT_EQ(ui.windows.count, 0);
}

TEST_F(HelpTest, EachEscReturnsOneLevel) {
  HelpFile(kExample);
  // Anfang -> Compiler -> Editor, other keys in between are ignored.
  keys.Type("c").Type("xe").Type("q").Key(27).Key(27).Key(27);
  ShowHelp(ui, "#Anfang");
  std::vector<int> counts;
  for (const auto& w : waits) counts.push_back(w.count);
  EXPECT_EQ(counts, (std::vector<int>{2, 4, 4, 5, 5, 4, 2}));
  EXPECT_EQ(ui.windows.count, 0);
  EXPECT_FALSE(keys.exhausted());
}

TEST_F(HelpTest, ReturnsToTheWindowThatWasCurrent) {
  HelpFile(kExample);
  OpenBox(ui, 2, 2, 40, 12);
  OpenBox(ui, 30, 8, 75, 22);
  RaiseWindow(ui, 1);
  console.GotoXY(5, 3);
  const auto before = screen.cells;
  keys.Key(27);
  ShowHelp(ui, "#Anfang");
  EXPECT_EQ(screen.cells, before);
  EXPECT_EQ(ui.windows.count, 2);
  EXPECT_EQ(ui.windows.current, 1);
  EXPECT_EQ(console.WhereX(), 5);
  EXPECT_EQ(console.WhereY(), 3);
}

TEST_F(HelpTest, LinkBoxListsAtMostTenLinks) {
  std::string file = "#Viele\r\n1 1 80 25\r\n#\r\n";
  for (char c = 'A'; c < 'A' + 12; ++c) file += std::string(1, c) + "link\r\n";
  file += "helpend\r\n";
  HelpFile(file);
  keys.Key(27);
  ShowHelp(ui, "#Viele");
  ASSERT_EQ(waits.size(), 1u);
  const auto& c = waits[0].cells;
  EXPECT_EQ(At(c, 67, 13).ch, kTl);  // top = 25 - 10 - 2
  EXPECT_EQ(RowOf(c, 14, 68, 72), "Alink");
  EXPECT_EQ(RowOf(c, 23, 68, 72), "Jlink");
  EXPECT_EQ(At(c, 79, 24).ch, kBr);
}

TEST_F(HelpTest, OnlyTenCharactersOfAHeaderCount) {
  HelpFile(
      "#Abcdefghijk\r\n1 1 20 5\r\nerstes\r\n#\r\nhelpend\r\n"
      "#Abcdefghixyz\r\n1 1 20 5\r\nzweites\r\n#\r\nhelpend\r\n");
  keys.Key(27);
  ShowHelp(ui, "#Abcdefghiqqqq");
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(RowOf(waits[0].cells, 2, 2, 8), "erstes ");
}

TEST_F(HelpTest, OnlyNineCharactersOfALinkCount) {
  HelpFile(
      "#Anfang\r\n1 1 40 12\r\n#\r\nLangername1234\r\nhelpend\r\n"
      "#Langernamexyz\r\n40 12 60 20\r\nda\r\n#\r\nhelpend\r\n");
  keys.Key(13).Key(27).Key(27);
  ShowHelp(ui, "#Anfang");
  ASSERT_EQ(waits.size(), 3u);
  EXPECT_EQ(RowOf(waits[0].cells, 10, 28, 39), "Langername \xBA");
  EXPECT_EQ(waits[1].count, 3);
  EXPECT_EQ(RowOf(waits[1].cells, 13, 41, 42), "da");
}

TEST_F(HelpTest, MissingTopicsShowNothing) {
  const char* files[] = {
      "#Anfang\r\n1 1 20 5\r\nx\r\n#\r\nhelpend\r\n",
      "#Anderes\r\n1 1 20 5\r\nx\r\n#\r\nhelpend\r\n#Gesucht\r\n",  // header on the last line
      "#Gesucht",
      "",
  };
  for (const char* f : files) {
    HelpFile(f);
    const auto before = screen.cells;
    ShowHelp(ui, "#Gesucht");
    EXPECT_EQ(screen.cells, before) << f;
    EXPECT_EQ(keys.reads(), 0u) << f;
  }
}

TEST_F(HelpTest, LinkToAMissingTopicKeepsTheMenu) {
  HelpFile("#Anfang\r\n1 1 40 10\r\n#\r\nNirgends\r\nhelpend\r\n");
  keys.Key(13).Key(13).Key(27);
  ShowHelp(ui, "#Anfang");
  ASSERT_EQ(waits.size(), 3u);
  EXPECT_EQ(waits[1].cells, waits[0].cells);
  EXPECT_EQ(waits[2].cells, waits[0].cells);
  EXPECT_EQ(ui.windows.count, 0);
}

TEST_F(HelpTest, FlaggedMenuExitsRunTheMenuAgain) {
  HelpFile("#Anfang\r\n1 1 40 10\r\n#\r\nNirgends\r\nhelpend\r\n");
  keys.Extended(platform::scan::kLeft).Extended(platform::scan::kDown).Type("?").Key(27);
  ShowHelp(ui, "#Anfang");
  EXPECT_EQ(waits.size(), 6u);
  EXPECT_EQ(ui.windows.count, 0);
}

TEST_F(HelpTest, MissingFileShowsTheErrorBox) {
  for (std::string name : {std::string(), (dir / "FEHLT.HLP").string()}) {
    ui.help_file = name;
    const auto before = screen.cells;
    waits.clear();
    keys.Type("x\r").Key(27);
    ShowHelp(ui, "#Anfang");
    ASSERT_EQ(waits.size(), 3u);
    const auto& c = waits[0].cells;
    EXPECT_EQ(RowOf(c, 12, 20, 60), "\xC9" + std::string(15, '\xCD') + " Fehler! " +
                                        std::string(15, '\xCD') + "\xBB");
    EXPECT_EQ(RowOf(c, 13, 21, 45), "Hilfstext nicht gefunden!");
    EXPECT_EQ(RowOf(c, 14, 21, 41), std::string("Bitte <ESC> drücken "_cp) + " ");
    EXPECT_EQ(At(c, 60, 15).ch, kBr);
    EXPECT_EQ(screen.cells, before);
  }
}

TEST_F(HelpTest, BindingNeedsAReadableFile) {
  EXPECT_FALSE(BindHelpFile(ui, (dir / "FEHLT.HLP").string()));
  EXPECT_TRUE(ui.help_file.empty());
  HelpFile("#Anfang\r\n");
  EXPECT_FALSE(ui.help_file.empty());
}

// Files that break the format: each is shown as far as it makes sense and
// leaves the stack as it found it.
TEST_F(HelpTest, MalformedFilesNeitherHangNorCrash) {
  struct Case {
    const char* name;
    std::string file;
    int reads;       // key reads until the viewer returned (Esc given each time)
    int max_count;   // windows open while it waited
  } cases[] = {
      {"box line with three numbers", "#T\r\n1 2 3\r\ntext\r\n#\r\nhelpend\r\n", 0, 0},
      {"box line with a word", "#T\r\n1 2 drei 4\r\ntext\r\n#\r\nhelpend\r\n", 0, 0},
      {"box line missing", "#T\r\n", 0, 0},
      {"text to the end of the file", "#T\r\n5 5 30 10\r\nkein Ende", 1, 1},
      {"text ended by Ctrl+Z", "#T\r\n5 5 30 10\r\nkein Ende\x1A#\r\nX\r\nhelpend\r\n", 1, 1},
      {"links to the end of the file", "#T\r\n5 5 30 10\r\n#\r\nA\r\nB", 1, 2},
      {"end mark on the last line", "#T\r\n5 5 30 10\r\ntext#", 1, 1},
      {"negative and huge numbers", "#T\r\n-7 +3 99999999999 300\r\n#\r\nhelpend\r\n", 1, 1},
      {"lone line feeds", "#T\n5 5 30 10\n#\nA\nhelpend\n", 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HelpFile(c.file);
    waits.clear();
    const auto before = screen.cells;
    const auto reads = keys.reads();
    keys.Key(27);
    ShowHelp(ui, "#T");
    int max_count = 0;
    for (const auto& w : waits) max_count = std::max(max_count, w.count);
    EXPECT_EQ(static_cast<int>(keys.reads() - reads), c.reads);
    EXPECT_EQ(max_count, c.max_count);
    EXPECT_EQ(screen.cells, before);
    EXPECT_EQ(ui.windows.count, 0);
    while (keys.pending() > 0) keys.ReadKeyEvent();
  }
}

// A help file saved by a Linux editor shows exactly what its CR LF / code
// page 437 twin shows.
TEST_F(HelpTest, AnLfUtf8FileShowsWhatItsTwinShows) {
  std::string twin(kExample);
  twin.insert(twin.find("Zeile zwei") + 10, " \xC9\xCD Gr\x81\xE1" "e");
  std::string canonical, lf_utf8;
  platform::DecodeText(twin, canonical, platform::TextReading::kPlain);
  platform::EncodeText(canonical,
                       {platform::LineEnds::kLf, platform::Encoding::kUtf8, false}, lf_utf8);
  ASSERT_NE(lf_utf8.find("\xE2\x95\x94\xE2\x95\x90 Gr\xC3\xBC\xC3\x9F" "e\n#\n"), std::string::npos);
  std::vector<std::vector<Wait>> seen;
  for (const std::string& file : {twin, lf_utf8}) {
    HelpFile(file);
    waits.clear();
    keys.Key(13).Key(27).Key(27);
    ShowHelp(ui, "#Anfang");
    seen.push_back(waits);
  }
  ASSERT_EQ(seen[0].size(), 3u);
  EXPECT_EQ(RowOf(seen[0][0].cells, 7, 11, 31), "Zeile zwei \xC9\xCD Gr\x81\xE1" "e  ");
  ASSERT_EQ(seen[1].size(), seen[0].size());
  for (std::size_t i = 0; i < seen[0].size(); ++i) {
    EXPECT_EQ(seen[1][i].cells, seen[0][i].cells) << "key read " << i;
    EXPECT_EQ(seen[1][i].count, seen[0][i].count);
  }
}

TEST_F(HelpTest, SelfLinkNestsUntilTheStackIsFullThenUnwinds) {
  HelpFile("#Selbst\r\n1 1 40 10\r\nimmer wieder\r\n#\r\nSelbst\r\nhelpend\r\n");
  const auto before = screen.cells;
  for (int i = 0; i < 200; ++i) keys.Key(13);
  ShowHelp(ui, "#Selbst");  // the script's end answers Esc from then on
  int max_count = 0;
  for (const auto& w : waits) max_count = std::max(max_count, w.count);
  EXPECT_EQ(max_count, 255);
  EXPECT_EQ(screen.cells, before);
  EXPECT_EQ(ui.windows.count, 0);
}

}  // namespace

namespace {

// The help file that comes with the program: every topic opens in its box
// without scrolling, and every link leads to a topic.
struct ShippedHelpTest : HelpTest {
  struct Topic {
    std::string name;
    int left = 0, top = 0;
    std::string first_line;
    int links = 0;
  };
  std::vector<Topic> Topics() {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(platform::ReadWholeFile(ROVA_EXAMPLES_DIR "/ROVA.HLP", bytes));
    const std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t end = text.find("\r\n", pos);
      EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
      if (end == std::string::npos) break;
      lines.push_back(text.substr(pos, end - pos));
      pos = end + 2;
    }
    std::vector<Topic> topics;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].size() < 2 || lines[i][0] != '#') continue;
      Topic t;
      t.name = lines[i];
      int right = 0, bottom = 0;
      EXPECT_EQ(std::sscanf(lines[++i].c_str(), "%d %d %d %d", &t.left, &t.top, &right, &bottom), 4);
      t.first_line = lines[i + 1];
      while (lines[++i] != "#") {
      }
      while (lines[++i] != "helpend") ++t.links;
      topics.push_back(t);
    }
    return topics;
  }
};

TEST_F(ShippedHelpTest, EveryTopicShowsAndEveryLinkLeads) {
  ui.help_file = std::string_view(ROVA_EXAMPLES_DIR "/ROVA.HLP");
  const auto topics = Topics();
  ASSERT_GE(topics.size(), 6u);
  EXPECT_EQ(topics[0].name, "#Anfang");
  for (const Topic& t : topics) {
    SCOPED_TRACE(t.name);
    waits.clear();
    keys.Key(27);
    ShowHelp(ui, t.name);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].count, t.links > 0 ? 2 : 1);
    EXPECT_EQ(RowOf(waits[0].cells, t.top + 1, t.left + 1,
                    t.left + static_cast<int>(t.first_line.size())),
              t.first_line);
    for (int link = 1; link <= t.links; ++link) {
      waits.clear();
      for (int k = 1; k < link; ++k) keys.Extended(platform::scan::kDown);
      keys.Key(13).Key(27).Key(27);
      ShowHelp(ui, t.name);
      ASSERT_EQ(waits.size(), static_cast<std::size_t>(2 * link + 1));
      EXPECT_GT(waits[2 * link - 1].count, 2) << "link " << link;
      EXPECT_EQ(ui.windows.count, 0);
    }
  }
}

}  // namespace
