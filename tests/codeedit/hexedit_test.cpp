#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codeedit/codeedit.h"
#include "compiler/code_image.h"
#include "platform/keys.h"
#include "tests/support/print.h"
#include "tests/ui/ui_fixture.h"

namespace {

namespace scan = platform::scan;

// Screen cell of the hex editor's interior position (col, row).
constexpr int ScreenCol(int col) { return codeedit::kEditLeft + col; }
constexpr int ScreenRow(int row) { return codeedit::kEditTop + row; }

struct HexEditTest : ::testing::Test, ui_test::UiStack {
  compiler::CodeImage code;

  HexEditTest() {
    // Every byte differs from its neighbours and from its own position.
    for (int p = 0; p < compiler::kCodePositions; ++p)
      code.CodeBytes[p] = static_cast<std::uint8_t>((p * 7 + 3) & 0xFF);
  }

  // Interior row `row` of the box, interior columns from..to.
  std::string BoxRow(int row, int from = 1, int to = 59) const {
    return Row(ScreenRow(row), ScreenCol(from), ScreenCol(to));
  }

  // The byte row text ShowCodePage writes for the row starting at `first`.
  std::string ByteRow(int first) const {
    std::string s = " " + compiler::ByteToHex(first >> 8).str() + compiler::ByteToHex(first).str() +
                    "   ";
    for (int j = 0; j < 16; ++j) s += compiler::ByteToHex(code.CodeBytes[first + j]).str() + " ";
    return s + "   ";
  }

  struct Seen {
    int col, row;          // cursor, inside the box
    std::string address;   // the address of the page's first row
  };
  std::vector<Seen> seen;  // at every key read

  // Records where the cursor stands at every key read; the terminal's
  // cursor must show the same cell.
  void Watch() {
    keys.before_read = [this] {
      seen.push_back({console.WhereX(), console.WhereY(), BoxRow(5, 2, 5)});
      EXPECT_TRUE(screen.cursor_visible);
      EXPECT_EQ(screen.cursor_col, ScreenCol(console.WhereX()));
      EXPECT_EQ(screen.cursor_row, ScreenRow(console.WhereY()));
    };
  }
};

TEST_F(HexEditTest, PageShowsHeaderAddressesAndBytes) {
  ASSERT_TRUE(ui::OpenBox(ui, codeedit::kEditLeft, codeedit::kEditTop, codeedit::kEditRight,
                          codeedit::kEditBottom));
  const std::uint8_t inside = screen.at(ScreenCol(1), ScreenRow(1)).attr;
  codeedit::ShowCodePage(ui, code, 0x300);
  EXPECT_EQ(BoxRow(1), "                       Programm-Code     " + std::string(18, ' '));
  EXPECT_EQ(BoxRow(2), std::string(59, ' '));
  EXPECT_EQ(BoxRow(3),
            "         0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F " + std::string(3, ' '));
  EXPECT_EQ(BoxRow(4), std::string(59, ' '));
  for (int r = 0; r < 16; ++r) EXPECT_EQ(BoxRow(5 + r), ByteRow(0x300 + 16 * r)) << r;
  // The positions are plain code positions: the start page is not added.
  EXPECT_EQ(BoxRow(5, 1, 8), " 0300   ");
  EXPECT_EQ(BoxRow(20, 1, 8), " 03F0   ");
  // Byte j of a row has its digits in columns 9 + 3j and 10 + 3j.
  EXPECT_EQ(BoxRow(7, 9 + 3 * 5, 10 + 3 * 5), compiler::ByteToHex(code.CodeBytes[0x325]).str());
  for (int r = 1; r <= 20; ++r)
    for (int c = 1; c <= 59; ++c)
      ASSERT_EQ(screen.at(ScreenCol(c), ScreenRow(r)).attr, inside) << c << "," << r;
}

TEST_F(HexEditTest, OpensOnPageZeroAndClosesItsBox) {
  const std::vector<platform::Cell> before = ui::SaveCells(screen, 1, 1, 80, 25);
  Watch();
  keys.Key(27);
  codeedit::EditCode(ui, code);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].col, 9);
  EXPECT_EQ(seen[0].row, 5);
  EXPECT_EQ(seen[0].address, "0000");
  EXPECT_EQ(ui::SaveCells(screen, 1, 1, 80, 25), before);
  EXPECT_EQ(ui.windows.count, 0);
}

// One script of keys from the start of the editor, and where it leaves the
// cursor: position (HighestAddress after Esc), cell in the box, page shown.
struct CursorCase {
  const char* name;
  std::vector<std::uint8_t> keys;
  int position;
  int col, row;
  const char* page;
};

std::vector<std::uint8_t> Repeat(std::vector<std::uint8_t> key, int n) {
  std::vector<std::uint8_t> out;
  for (int i = 0; i < n; ++i) out.insert(out.end(), key.begin(), key.end());
  return out;
}
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
const std::vector<std::uint8_t> kRight = {0, scan::kRight}, kLeft = {0, scan::kLeft},
                                kUp = {0, scan::kUp}, kDown = {0, scan::kDown},
                                kPgDn = {0, scan::kPgDn}, kPgUp = {0, scan::kPgUp};
// From position 0 to 0xFF, high digit.
const std::vector<std::uint8_t> kToFF = Repeat(kDown, 15) + Repeat(kRight, 30);

void PrintTo(const CursorCase& c, std::ostream* os) { test_support::PrintName(c, os); }

class CursorMoves : public HexEditTest, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(CursorMoves, EndWhereTheRulesSay) {
  const CursorCase& c = GetParam();
  Watch();
  for (std::uint8_t k : c.keys) keys.Key(k);
  keys.Key(27);
  code.HighestAddress = 0x77;
  codeedit::EditCode(ui, code);
  EXPECT_FALSE(keys.exhausted());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(code.HighestAddress, c.position);
  EXPECT_EQ(seen.back().col, c.col);
  EXPECT_EQ(seen.back().row, c.row);
  EXPECT_EQ(seen.back().address, c.page);
}

INSTANTIATE_TEST_SUITE_P(
    All, CursorMoves,
    ::testing::Values(
        CursorCase{"right_one_digit", kRight, 0, 10, 5, "0000"},
        CursorCase{"right_to_next_byte", Repeat(kRight, 2), 1, 12, 5, "0000"},
        CursorCase{"right_off_the_row_end", Repeat(kRight, 32), 16, 9, 6, "0000"},
        CursorCase{"left_from_low_digit", Repeat(kRight, 3) + kLeft, 1, 12, 5, "0000"},
        CursorCase{"left_to_previous_byte", Repeat(kRight, 2) + kLeft, 0, 10, 5, "0000"},
        CursorCase{"left_from_row_start", kDown + kLeft, 15, 55, 5, "0000"},
        CursorCase{"left_on_position_0", kLeft, 0, 9, 5, "0000"},
        CursorCase{"left_from_page_1_start", kPgDn + kLeft, 0, 9, 5, "0000"},
        CursorCase{"down_and_up", Repeat(kDown, 3) + kUp, 32, 9, 7, "0000"},
        CursorCase{"down_off_the_last_row", Repeat(kRight, 10) + Repeat(kDown, 16), 0x100, 9, 5,
                   "0100"},
        CursorCase{"up_off_the_first_row", kPgDn + Repeat(kRight, 4) + kUp, 0, 9, 5, "0000"},
        CursorCase{"up_on_page_0", Repeat(kRight, 4) + kUp, 0, 9, 5, "0000"},
        CursorCase{"right_off_the_page_end", kToFF + Repeat(kRight, 2), 0x100, 9, 5, "0100"},
        CursorCase{"page_down_anywhere", Repeat(kRight, 7) + kPgDn, 0x100, 9, 5, "0100"},
        CursorCase{"page_up_from_page_1", kPgDn + kDown + kPgUp, 0, 9, 5, "0000"},
        CursorCase{"page_up_on_page_0", kDown + kPgUp, 0, 9, 5, "0000"},
        CursorCase{"page_down_to_page_7", Repeat(kPgDn, 7), 0x700, 9, 5, "0700"},
        CursorCase{"page_down_on_page_7", Repeat(kPgDn, 7) + kDown + kPgDn, 0x700, 9, 5, "0700"},
        CursorCase{"down_off_page_7", Repeat(kPgDn, 7) + Repeat(kDown, 16), 0x700, 9, 5, "0700"},
        CursorCase{"right_off_page_7", Repeat(kPgDn, 7) + kToFF + Repeat(kRight, 2), 0x700, 9, 5,
                   "0700"},
        CursorCase{"esc_on_0x123", kPgDn + Repeat(kDown, 2) + Repeat(kRight, 6), 0x123, 18, 7,
                   "0100"},
        CursorCase{"ignored_keys", Repeat(kRight, 3) + std::vector<std::uint8_t>{'G', 'z', ' ', 13, 8, 4, 0, scan::kF1, 0, scan::kHome, 0, scan::kEnd},
                   1, 13, 5, "0000"}),
    [](const auto& info) { return std::string(info.param.name); });

// Digits typed, and the bytes they make.
struct TypingCase {
  const char* name;
  std::vector<std::uint8_t> keys;
  int position;     // of the changed byte
  std::uint8_t old_byte, new_byte;
  int col, row;     // cursor afterwards
  const char* page;
};

void PrintTo(const TypingCase& c, std::ostream* os) { test_support::PrintName(c, os); }

class Typing : public HexEditTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(Typing, ChangesTheByteAtOnce) {
  const TypingCase& c = GetParam();
  code.CodeBytes[c.position] = c.old_byte;
  const compiler::CodeImage before = code;
  Watch();
  for (std::uint8_t k : c.keys) keys.Key(k);
  keys.Key(27);
  codeedit::EditCode(ui, code);
  EXPECT_FALSE(keys.exhausted());
  for (int p = 0; p < compiler::kCodePositions; ++p)
    ASSERT_EQ(code.CodeBytes[p], p == c.position ? c.new_byte : before.CodeBytes[p]) << p;
  EXPECT_EQ(code.CodeText, before.CodeText);
  EXPECT_EQ(code.CodeCounter, before.CodeCounter);
  EXPECT_EQ(seen.back().col, c.col);
  EXPECT_EQ(seen.back().row, c.row);
  EXPECT_EQ(seen.back().address, c.page);
}

INSTANTIATE_TEST_SUITE_P(
    All, Typing,
    ::testing::Values(
        TypingCase{"one_f_on_byte_0", {'1', 'f'}, 0, 0x00, 0x1F, 12, 5, "0000"},
        TypingCase{"upper_case_digits", {'1', 'F'}, 0, 0x00, 0x1F, 12, 5, "0000"},
        TypingCase{"lower_case_letters", {'a', 'b'}, 0, 0x00, 0xAB, 12, 5, "0000"},
        TypingCase{"one_digit_on_3c", {'7'}, 0, 0x3C, 0x7C, 10, 5, "0000"},
        TypingCase{"low_digit_only", {0, scan::kRight, '9'}, 0, 0x3C, 0x39, 12, 5, "0000"},
        TypingCase{"last_byte_of_a_row", Repeat(kRight, 30) + std::vector<std::uint8_t>{'E', 'D'},
                   15, 0x00, 0xED, 9, 6, "0000"},
        TypingCase{"two_digits_on_0ff", kToFF + std::vector<std::uint8_t>{'C', '4'}, 0xFF, 0x12,
                   0xC4, 9, 5, "0100"},
        TypingCase{"on_page_5", Repeat(kPgDn, 5) + kDown + std::vector<std::uint8_t>{'0', '0'},
                   0x510, 0x99, 0x00, 12, 6, "0500"},
        TypingCase{"non_digits_in_between", {'5', 'x', 'g', 13, '6'}, 0, 0x00, 0x56, 12, 5,
                   "0000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HexEditTest, TypedDigitsShowWhereTheyGo) {
  std::string byte0, byte1, row_after;
  keys.Type("1f");
  keys.Key(27);
  keys.before_read = [&] {
    if (keys.reads() == 2) {
      byte0 = BoxRow(5, 9, 10);
      byte1 = BoxRow(5, 12, 13);
    }
  };
  const std::string second = compiler::ByteToHex(code.CodeBytes[1]).str();
  codeedit::EditCode(ui, code);
  EXPECT_EQ(byte0, "1F");
  EXPECT_EQ(byte1, second);
}

// A paste types its hex digits; nothing else of it moves or leaves.
TEST_F(HexEditTest, APasteTypesItsHexDigits) {
  keys.Paste("1f 2\r\x1b" "a\nzB").Key(27);
  codeedit::EditCode(ui, code);
  EXPECT_EQ(code.CodeBytes[0], 0x1F);
  EXPECT_EQ(code.CodeBytes[1], 0x2A);
  EXPECT_EQ(code.CodeBytes[2] >> 4, 0xB);
  EXPECT_EQ(keys.pending(), 0u);
}

TEST_F(HexEditTest, PageShownAfterTheLastByteHoldsTheNextPage) {
  std::vector<std::string> rows;
  for (std::uint8_t k : kToFF) keys.Key(k);
  keys.Type("C4").Key(27);
  keys.before_read = [&] {
    if (keys.pending() == 1)
      for (int r = 5; r <= 20; ++r) rows.push_back(BoxRow(r));
  };
  codeedit::EditCode(ui, code);
  ASSERT_EQ(rows.size(), 16u);
  for (int r = 0; r < 16; ++r) EXPECT_EQ(rows[r], ByteRow(0x100 + 16 * r)) << r;
}

TEST_F(HexEditTest, EditedBytesShowOnTheNextVisit) {
  keys.Type("5A").Key(0).Key(scan::kPgDn).Key(0).Key(scan::kPgUp).Key(27);
  std::string shown;
  keys.before_read = [&] {
    if (keys.pending() == 1) shown = BoxRow(5, 9, 10);
  };
  codeedit::EditCode(ui, code);
  EXPECT_EQ(shown, "5A");
  EXPECT_EQ(code.HighestAddress, 0);
}

}  // namespace
