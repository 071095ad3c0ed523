#include "ui/lineinput.h"

#include <string>

namespace ui {

namespace {

bool IsWordChar(std::uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 128 && c <= 154) || c == 225;
}

struct Field {
  Ui& ui;
  platform::String80 text;
  platform::String80 start;  // what PgUp brings back
  int p = 1, y = 1, c = 1, width = 0;
  bool first_key = true;  // a typed character first empties the field

  std::uint8_t At(int k) const { return static_cast<std::uint8_t>(text[static_cast<std::size_t>(k - 1)]); }
  int K() const { return c - p + 1; }
  int Len() const { return static_cast<int>(text.size()); }
  void Beep() { ui.console.Write('\a'); }
  void Underscores(int n) {
    if (n > 0) ui.console.Write(std::string(static_cast<std::size_t>(n), '_'));
  }
  // The text from the cursor on, followed by n underscores.
  void RewriteFromCursor(int n) {
    ui.console.GotoXY(c, y);
    ui.console.Write(text.view().substr(static_cast<std::size_t>(c - p)));
    Underscores(n);
  }
  void ShowWhole() {
    ui.console.GotoXY(p, y);
    ui.console.Write(text.view());
    Underscores(width - Len());
  }
};

using namespace platform::key;

void CursorLeft(Field& f) {
  if (f.c > f.p)
    --f.c;
  else
    f.Beep();
}

void CursorRight(Field& f) {
  if (f.c < f.p + f.Len())
    ++f.c;
  else
    f.Beep();
}

void WordLeft(Field& f) {
  while (f.K() > 1 && !IsWordChar(f.At(f.K() - 1))) --f.c;
  while (f.K() > 1 && IsWordChar(f.At(f.K() - 1))) --f.c;
}

void WordRight(Field& f) {
  while (f.K() <= f.Len() && IsWordChar(f.At(f.K()))) ++f.c;
  while (f.K() <= f.Len() && !IsWordChar(f.At(f.K()))) ++f.c;
}

void DeleteLeft(Field& f) {
  if (f.c > f.p) {
    --f.c;
    f.text.erase(static_cast<std::size_t>(f.K() - 1));
    f.RewriteFromCursor(1);
  } else {
    f.Beep();
  }
}

void DeleteUnder(Field& f) {
  if (f.c < f.p + f.Len()) {
    f.text.erase(static_cast<std::size_t>(f.K() - 1));
    f.RewriteFromCursor(1);
  } else {
    f.Beep();
  }
}

void DeleteWordRight(Field& f) {
  int e = f.K();
  while (e <= f.Len() && IsWordChar(f.At(e))) ++e;
  while (e <= f.Len() && !IsWordChar(f.At(e))) ++e;
  const int n = e - f.K();
  f.text.erase(static_cast<std::size_t>(f.K() - 1), static_cast<std::size_t>(n));
  f.RewriteFromCursor(n);
}

void Clear(Field& f) {
  f.text.clear();
  f.c = f.p;
  f.ShowWhole();
}

void Restore(Field& f) {
  f.text = f.start;
  f.c = f.p;
  f.ShowWhole();
  f.c = f.p + f.Len();
}

// An extended key that arrived as 0 and its scan code: none is used here, and
// the scan code must not reach the field as a character.
void DropExtended(Field& f) {
  if (!f.ui.reader.PendingKeys.empty()) (void)ReadKeyCode(f.ui);
}

// Ctrl+Q and its second key.
void Quick(Field& f) {
  const std::uint8_t second = ReadKeyCode(f.ui);
  if (second == kLeft || second == 'S' || second == 's')
    f.c = f.p;
  else if (second == kRight || second == 'D' || second == 'd')
    f.c = f.p + f.Len();
  else if (second == kExtended)
    DropExtended(f);
}

void Insert(Field& f, std::uint8_t k) {
  if (f.Len() >= f.width) {
    f.Beep();
    return;
  }
  if (f.first_key) Clear(f);
  const char ch = static_cast<char>(k);
  f.text.insert(static_cast<std::size_t>(f.K() - 1), std::string_view(&ch, 1));
  f.RewriteFromCursor(0);
  ++f.c;
}

struct KeyAction {
  std::uint8_t code;
  const char* description;
  void (*action)(Field&);
};

// Enter and Esc end the input; the paragraph sign and every code from 32 on
// are inserted; any other code does nothing.
constexpr KeyAction kKeys[] = {
    {kLeft, "Left, Ctrl+S: one character left", CursorLeft},
    {kRight, "Right, Ctrl+D: one character right", CursorRight},
    {kWordLeft, "Ctrl+Left, Ctrl+A: to the start of the word", WordLeft},
    {kWordRight, "Ctrl+Right, Ctrl+F: to the start of the next word", WordRight},
    {kQuickPrefix, "Home, End, Ctrl+Q S/D: to the start or the end", Quick},
    {kBackspace, "Backspace: delete left of the cursor", DeleteLeft},
    {kDel, "Del, Ctrl+G: delete under the cursor", DeleteUnder},
    {kCtrlT, "Ctrl+T: delete the word right", DeleteWordRight},
    {kCtrlY, "Ctrl+Y: clear the field", Clear},
    {kPgUp, "PgUp, Ctrl+R: the starting text again", Restore},
    {kExtended, "other extended keys: dropped whole", DropExtended},
};

bool Inserts(std::uint8_t k) { return k == kParagraph || k >= kSpace; }

}  // namespace

void EditLine(Ui& ui, platform::String80& text, int width) {
  Field f{ui, {}, {}};
  f.p = ui.console.WhereX();
  f.y = ui.console.WhereY();
  if (f.p + width > 80) width = 80 - f.p;
  if (width < 0) width = 0;
  f.width = width;
  text.truncate(static_cast<std::size_t>(width));
  f.start = text;
  f.text = text;
  f.c = f.p;
  f.ShowWhole();
  f.first_key = true;
  f.c = f.p + f.Len();
  ui.console.GotoXY(f.c, f.y);

  for (;;) {
    const KeyInput in = ReadKeyOrPaste(ui);
    if (in.pasted()) {
      // Its printable characters while there is room; the rest, line ends
      // included, is dropped, and the field stays for Enter.
      for (char ch : in.paste) {
        if (!IsPrintable(static_cast<std::uint8_t>(ch)) || f.Len() >= f.width) continue;
        Insert(f, static_cast<std::uint8_t>(ch));
        f.first_key = false;
      }
      ui.console.GotoXY(f.c, f.y);
      continue;
    }
    const std::uint8_t k = in.code;
    if (Inserts(k)) {
      Insert(f, k);
    } else {
      for (const KeyAction& a : kKeys)
        if (a.code == k) {
          a.action(f);
          break;
        }
    }
    f.first_key = false;
    ui.console.GotoXY(f.c, f.y);
    if (k == kEnter || k == kEsc) {
      text = f.text;
      return;
    }
  }
}

void EditLine(Ui& ui, platform::String255& text, int width) {
  platform::String80 short_text = text;  // keeps the first 80 characters
  EditLine(ui, short_text, width);
  text = short_text.view();
}

}  // namespace ui
