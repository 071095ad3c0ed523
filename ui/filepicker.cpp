#include "ui/filepicker.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/dirlist.h"
#include "platform/keys.h"

namespace ui {

namespace {

constexpr int kBoxLeft = 8, kBoxTop = 9, kBoxRight = 73, kBoxBottom = 18;
constexpr int kGridRows = 8, kGridCols = 4, kPageEntries = kGridRows * kGridCols;
constexpr std::uint8_t kNormal = 0x70, kHighlight = 0x0F;
constexpr std::size_t kFieldChars = 13;

using Entry = platform::DirEntry;

void PutCell(Ui& ui, int col, int row, std::uint8_t ch) { ui.screen.at(col, row) = {ch, kNormal}; }

std::string Shown(const Entry& e) {
  if (e.directory) return e.name + "/";
  const std::size_t dot = e.name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot >= 8) return e.name;
  std::string s = e.name;
  s.insert(dot, 8 - dot, ' ');
  return s;
}

struct PickList {
  Ui& ui;
  const std::vector<Entry>& entries;
  int scroll = 0, max_scroll = 0, row = 1, col = 0;
  std::array<const Entry*, kPageEntries> grid{};

  const Entry* Cell(int r, int c) const {
    return grid[static_cast<std::size_t>((r - 1) * kGridCols + c)];
  }

  void DrawPage() {
    grid.fill(nullptr);
    ui.console.SetAttr(kNormal);
    ui.console.ClrScr();
    std::size_t i = static_cast<std::size_t>(4 * scroll);
    for (int cell = 0; cell < kPageEntries && i < entries.size(); ++cell, ++i) {
      grid[static_cast<std::size_t>(cell)] = &entries[i];
      ui.console.GotoXY(16 * (cell % kGridCols) + 3, cell / kGridCols + 1);
      ui.console.Write(std::string_view(Shown(entries[i])).substr(0, kFieldChars));
    }
  }

  void DrawEntry(bool highlighted) {
    const Entry* e = Cell(row, col);
    if (e == nullptr) return;
    std::string field(1, ' ');
    field += std::string_view(Shown(*e)).substr(0, kFieldChars);
    field.resize(kFieldChars + 1, ' ');
    ui.console.SetAttr(highlighted ? kHighlight : kNormal);
    ui.console.GotoXY(16 * col + 2, row);
    ui.console.Write(field);
    ui.console.SetAttr(kNormal);
  }

  void MoveLeftToAnEntry() {
    while (col > 0 && Cell(row, col) == nullptr) --col;
  }

  void Up() {
    if (row > 1) {
      --row;
    } else if (scroll > 0) {
      --scroll;
      DrawPage();
    }
  }
  void PageUp() {
    if (scroll > 0) {
      --scroll;
      DrawPage();
    }
  }
  void Down() {
    if (row == kGridRows) {
      PageDown();
    } else if (Cell(row + 1, col) != nullptr) {
      ++row;
    }
  }
  void PageDown() {
    if (scroll < max_scroll) {
      ++scroll;
      DrawPage();
      MoveLeftToAnEntry();
    }
  }
  void Left() {
    if (col > 0) --col;
  }
  void Right() {
    if (col < kGridCols - 1 && Cell(row, col + 1) != nullptr) ++col;
  }

  // The keys of the list. A page key redraws the page and with it the
  // highlight, so the old highlight is not taken off first.
  struct Move {
    std::uint8_t scan;
    const char* description;
    void (PickList::*action)();
    bool keeps_highlight;
  };
  static constexpr Move kMoves[] = {
      {platform::scan::kUp, "row up, the list back a row at the top", &PickList::Up, false},
      {platform::scan::kDown, "row down, the list on a row at the bottom", &PickList::Down, false},
      {platform::scan::kPgUp, "the list back a row", &PickList::PageUp, true},
      {platform::scan::kPgDn, "the list on a row", &PickList::PageDown, true},
      {platform::scan::kLeft, "column left", &PickList::Left, false},
      {platform::scan::kRight, "column right, where an entry is", &PickList::Right, false},
  };
  static const Move* FindMove(std::uint8_t scan) {
    for (const Move& m : kMoves)
      if (m.scan == scan) return &m;
    return nullptr;
  }

  // The picked entry, or none after Esc.
  const Entry* Run(std::string_view title) {
    HideCursor(ui);
    const std::uint8_t attr = ui.console.attr();
    const platform::Rect view = ui.console.viewport();
    const int cx = ui.console.WhereX(), cy = ui.console.WhereY();

    ui.console.SetAttr(kNormal);
    for (int c = kBoxLeft + 1; c < kBoxRight; ++c) {
      PutCell(ui, c, kBoxTop, 196);
      PutCell(ui, c, kBoxBottom, 196);
    }
    for (int r = kBoxTop + 1; r < kBoxBottom; ++r) {
      PutCell(ui, kBoxLeft, r, 179);
      PutCell(ui, kBoxRight, r, 179);
    }
    PutCell(ui, kBoxLeft, kBoxTop, 218);
    PutCell(ui, kBoxLeft, kBoxBottom, 192);
    PutCell(ui, kBoxRight, kBoxTop, 191);
    PutCell(ui, kBoxRight, kBoxBottom, 217);
    std::string shown_title(1, ' ');
    shown_title += title;
    shown_title += ' ';
    const int len = static_cast<int>(shown_title.size());
    if (len + 4 < kBoxRight - kBoxLeft) {
      ui.console.SetViewport({1, 1, platform::kScreenCols, platform::kScreenRows});
      ui.console.GotoXY(kBoxLeft + (65 - len) / 2, kBoxTop);
      ui.console.Write(shown_title);
    }
    ui.console.SetViewport({kBoxLeft + 1, kBoxTop + 1, kBoxRight - 1, kBoxBottom - 1});
    ui.console.ClrScr();

    const int n = static_cast<int>(entries.size());
    max_scroll = n > kPageEntries ? (n - kPageEntries + 3) / 4 : 0;
    DrawPage();
    const Entry* result = nullptr;
    for (;;) {
      DrawEntry(true);
      const platform::KeyEvent k = ui.keys.ReadTypedKeyEvent();
      if (k == platform::KeyEvent::Char(platform::key::kEsc)) break;
      if (k == platform::KeyEvent::Char(platform::key::kEnter)) {
        result = Cell(row, col);
        break;
      }
      if (!k.extended()) continue;
      const Move* move = FindMove(k.code);
      if (move == nullptr) continue;
      if (!move->keeps_highlight) DrawEntry(false);
      (this->*move->action)();
    }
    ui.console.SetViewport(view);
    ui.console.GotoXY(cx, cy);
    ui.console.SetAttr(attr);
    ShowCursor(ui);
    return result;
  }
};

void SortByName(std::vector<Entry>& v) {
  std::stable_sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) {
    return std::lexicographical_compare(
        a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
        [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
  });
}

// The entries of `dir` as the dialog shows them; false when it cannot be read.
bool Collect(const std::string& dir, std::string_view mask, std::vector<Entry>& out) {
  std::vector<Entry> all;
  if (!platform::ListDirectory(dir, all)) return false;
  std::vector<Entry> dirs, files;
  for (auto& e : all) {
    if (e.directory)
      dirs.push_back(std::move(e));
    else if (platform::MatchesMask(mask, e.name))
      files.push_back(std::move(e));
  }
  SortByName(dirs);
  SortByName(files);
  out = std::move(dirs);
  out.insert(out.end(), std::make_move_iterator(files.begin()),
             std::make_move_iterator(files.end()));
  return true;
}

// The path as the program names the file: absolute, or relative to the start
// directory when only that fits a name's 255 characters.
bool FileName(const std::string& full, const std::string& start, platform::String255& out) {
  if (full.size() <= 255) {
    out = full;
    return true;
  }
  const std::string prefix = start == "/" ? start : start + "/";
  if (full.compare(0, prefix.size(), prefix) == 0 && full.size() - prefix.size() <= 255) {
    out = std::string_view(full).substr(prefix.size());
    return true;
  }
  return false;
}

}  // namespace

platform::String255 SelectFile(Ui& ui, std::string_view pattern) {
  HideCursor(ui);
  platform::String255 result;
  const std::string start = platform::CurrentDirectory();
  const std::vector<platform::Cell> saved =
      SaveCells(ui.screen, kBoxLeft, kBoxTop, kBoxRight, kBoxBottom);

  const std::size_t cut = pattern.find_last_of("/\\");
  std::string dir_part, mask;
  if (cut == std::string_view::npos) {
    mask = pattern;
  } else {
    dir_part = pattern.substr(0, cut + 1);
    mask = pattern.substr(cut + 1);
  }
  if (mask.empty()) mask = "*.*";
  std::string dir = dir_part.empty() ? start : platform::AbsolutePath(start, dir_part);

  std::string previous;
  std::vector<Entry> entries;
  if (platform::IsDirectory(dir)) {
    for (;;) {
      if (!Collect(dir, mask, entries)) {
        // A directory that was listed but cannot be entered: stay where we were.
        if (previous.empty()) break;
        ui.console.Write('\a');
        dir = previous;
        previous.clear();
        continue;
      }
      if (entries.empty()) break;
      const std::string dir_text = dir == "/" ? dir : dir + "/";
      const Entry* picked = PickList{ui, entries}.Run(dir_text + mask);
      if (picked == nullptr) break;
      if (picked->directory) {
        previous = dir;
        dir = platform::AbsolutePath(dir, picked->name);
        continue;
      }
      if (FileName(dir_text + picked->name, start, result)) break;
      ui.console.Write('\a');
      previous.clear();
    }
  }

  RestoreCells(ui.screen, kBoxLeft, kBoxTop, kBoxRight, kBoxBottom, saved);
  ShowCursor(ui);
  return result;
}

}  // namespace ui
