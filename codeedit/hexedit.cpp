#include <array>
#include <string>

#include "codeedit/codeedit.h"
#include "platform/keys.h"

namespace codeedit {

namespace {

constexpr int kPageSize = 256;
constexpr int kRowBytes = 16;
constexpr int kFirstByteRow = 5;
constexpr int kFirstDigitColumn = 9;
constexpr std::uint8_t kEsc = 27;

constexpr std::string_view kTitleRow = "                       Programm-Code     ";
constexpr std::string_view kColumnRow = "         0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F ";

// A key that moves the cursor: by digits (across the bytes of a row), or by
// whole code positions.
struct Move {
  std::uint8_t scan;
  int digits;
  int positions;
};

constexpr Move kMoves[] = {
    {platform::scan::kRight, +1, 0},        {platform::scan::kLeft, -1, 0},
    {platform::scan::kDown, 0, +kRowBytes}, {platform::scan::kUp, 0, -kRowBytes},
    {platform::scan::kPgDn, 0, +kPageSize}, {platform::scan::kPgUp, 0, -kPageSize},
};

bool IsHexDigit(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

std::uint8_t Upper(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

struct HexEditor {
  ui::Ui& ui;
  compiler::CodeImage& code;
  int page = 0;   // start position of the page shown
  int pos = 0;    // the byte under the cursor
  int digit = 1;  // 1 the high digit, 2 the low one
  std::array<platform::String2, kPageSize> texts;

  void ShowPage() {
    ShowCodePage(ui, code, page);
    for (int i = 0; i < kPageSize; ++i) texts[i] = compiler::ByteToHex(code.CodeBytes[page + i]);
    pos = page;
    digit = 1;
  }

  void PlaceCursor() {
    const int offset = pos - page;
    ui.console.GotoXY(kFirstDigitColumn + 3 * (offset % kRowBytes) + digit - 1,
                      kFirstByteRow + offset / kRowBytes);
  }

  void StepDigit(int step) {
    digit += step;
    if (digit == 3) {
      digit = 1;
      ++pos;
    } else if (digit == 0) {
      digit = 2;
      --pos;
    }
  }

  void Type(std::uint8_t c) {
    platform::String2& text = texts[pos - page];
    ui.console.Write(static_cast<char>(c));
    text[digit - 1] = static_cast<char>(c);
    code.CodeBytes[pos] = static_cast<std::uint8_t>(compiler::LooseHexToByte(text) & 0xFF);
    StepDigit(+1);
  }

  void Extended(std::uint8_t scan) {
    for (const Move& m : kMoves) {
      if (m.scan != scan) continue;
      if (m.digits != 0) StepDigit(m.digits);
      pos += m.positions;
      return;
    }
  }

  // Leaving the page in any direction shows the neighbouring one (or the same
  // one again at either end) with the cursor on its first byte.
  void FollowPage() {
    if (pos - page > kPageSize - 1) {
      if (page < kLastPageStart) page += kPageSize;
      ShowPage();
    } else if (pos - page < 0) {
      if (page > kPageSize - 1) page -= kPageSize;
      ShowPage();
    }
  }

  void Run() {
    ui::OpenBox(ui, kEditLeft, kEditTop, kEditRight, kEditBottom);
    ShowPage();
    for (;;) {
      PlaceCursor();
      const platform::KeyEvent e = ui.keys.ReadKeyEvent();
      const std::uint8_t c = Upper(e.first_byte());
      if (e.pasted) {
        // A paste types its hex digits; nothing else of it acts.
        if (IsHexDigit(c)) Type(c);
      } else if (c == kEsc) {
        break;
      } else if (IsHexDigit(c)) {
        Type(c);
      } else if (c == 0) {
        Extended(e.extended() ? e.code : 0);
      }
      FollowPage();
    }
    code.HighestAddress = static_cast<std::int16_t>(pos);
    ui::CloseWindow(ui);
  }
};

}  // namespace

void ShowCodePage(ui::Ui& ui, const compiler::CodeImage& code, int page_start) {
  platform::Console& con = ui.console;
  const auto row_text = [&](int row, std::string_view text) {
    con.GotoXY(1, row);
    con.Write(text);
    con.ClrEol();
  };
  row_text(1, kTitleRow);
  row_text(2, "");
  row_text(3, kColumnRow);
  row_text(4, "");
  for (int r = 0; r < kPageSize / kRowBytes; ++r) {
    const int first = page_start + r * kRowBytes;
    std::string line = " ";
    line += compiler::ByteToHex(first >> 8).view();
    line += compiler::ByteToHex(first).view();
    line += "   ";
    for (int j = 0; j < kRowBytes; ++j) {
      line += compiler::ByteToHex(code.CodeBytes[first + j]).view();
      line += ' ';
    }
    row_text(kFirstByteRow + r, line);
  }
}

void EditCode(ui::Ui& ui, compiler::CodeImage& code) {
  HexEditor{ui, code, 0, 0, 1, {}}.Run();
}

}  // namespace codeedit
