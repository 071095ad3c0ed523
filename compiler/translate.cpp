#include <algorithm>
#include <cstdint>

#include "compiler/compiler.h"

namespace compiler {

namespace {

using platform::String2;

int LowByte(int v) { return static_cast<std::uint16_t>(v) & 0xFF; }
int HighByte(int v) { return static_cast<std::uint16_t>(v) >> 8; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A signed decimal integer, or "$" and hex digits, within 16 bits.
bool ReadInteger(std::string_view text, int& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i >= text.size()) return false;
  long magnitude = 0;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    int d;
    if (IsDigit(ch))
      d = ch - '0';
    else if (base == 16 && ch >= 'A' && ch <= 'F')
      d = ch - 'A' + 10;
    else
      return false;
    magnitude = magnitude * base + d;
    if (magnitude > 32768) return false;
  }
  if (magnitude == 32768 && !negative) return false;
  value = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

class Translator {
 public:
  Translator(Compiler& c, TextOut& out) : c_(c), out_(out) {}

  int PageOf(int position) const { return c_.code.StartPage + HighByte(position); }
  std::int16_t& Error() { return c_.ErrorCode; }
  void Fail(CompileError error) { SetError(c_.ErrorCode, error); }
  String2 Hex(int v) { return CheckedByteToHex(v, Error()); }
  std::string_view Argument() const { return c_.ArgumentField; }
  std::int16_t& Counter() { return c_.code.CodeCounter; }

  // Code beyond the image is refused as a program too long.
  bool Place(std::string_view t) {
    const int p = Counter();
    if (p < 0 || p >= kCodePositions) {
      Fail(CompileError::kProgramTooLong);
      return false;
    }
    SetText(p, t);
    out_.Write(t);
    ++Counter();
    return true;
  }

  void SetText(int p, std::string_view t) {
    c_.code.CodeText[p] = String2(t);
    c_.PlacedInLine[p] = c_.LineNumber;
  }

  // Walks a template token by token (the last may be a single character).
  template <typename F>
  static void ForEachToken(std::string_view templ, F f) {
    for (std::size_t i = 0; i < templ.size(); i += 2) f(templ.substr(i, 2));
  }

  String2 Expand(std::string_view t);
  void Line();

 private:
  void HexString();
  void Parameter();
  void DefineProcedure();
  void CallProcedure();
  String2 ReturnPosition();
  void OpenLoop();
  void JumpBack();
  void CloseForwardJump();
  void SetVector(int first);

  Compiler& c_;
  TextOut& out_;
};

void Translator::HexString() {
  const std::string_view arg = Argument();
  std::size_t i = 0;  // 0-based position of the next character
  while (i + 1 < arg.size()) {
    while (i < arg.size() && arg[i] == ',') ++i;
    if (i >= arg.size()) break;  // only commas were left
    const std::string_view pair = arg.substr(i, 2);
    i += 2;
    if (!Place(Hex(HexToByte(pair, Error())))) return;
  }
}

void Translator::Parameter() {
  const std::string_view arg = Argument();
  if (arg.empty()) return;
  const char first = arg[0];
  if (!(IsDigit(first) || (first >= 'A' && first <= 'F') || first == 'I' || first == 'O')) return;
  if (!Place("23")) return;
  Place(Hex(ParseValue(c_, arg)));
}

void Translator::DefineProcedure() {
  if (c_.ProcedureOpen) Fail(CompileError::kProcedureStillOpen);
  c_.ProcedureOpen = true;
  if (FindProcedure(c_.table, Argument()) != 0) Fail(CompileError::kNameExists);
  platform::String20 templ("PA");
  templ += CallByte(PageOf(Counter())).view();
  templ += Hex(LowByte(Counter())).view();
  // A table already full of procedures cannot take another: too long a program.
  if (!AppendEntry(c_.table, Argument(), templ)) Fail(CompileError::kProgramTooLong);
}

void Translator::CallProcedure() {
  const int k = FindProcedure(c_.table, Argument());
  if (k == 0) {
    Fail(CompileError::kUnknownProcedure);
    return;
  }
  const platform::String20 templ = c_.table.Entry(k).Template;
  ForEachToken(templ.view(), [&](std::string_view t) {
    if (t == "PA") return;
    if (IsSpecialToken(t))
      Fail(CompileError::kCommandMismatch);
    else if (t == "**")
      return;
    Place(t);
  });
}

String2 Translator::ReturnPosition() {
  const int k = FindProcedure(c_.table, Argument());
  if (k == 0) {
    Fail(CompileError::kUnknownProcedure);
    return "00";
  }
  const std::string_view templ = c_.table.Entry(k).Template;
  int count = 0;
  bool leading = true;
  ForEachToken(templ, [&](std::string_view t) {
    const bool skip = leading && t == "PA";
    leading = false;
    if (skip) return;
    ++count;
    if (IsSpecialToken(t) && t != "PA") Fail(CompileError::kCommandMismatch);
  });
  return Hex(LowByte(Counter()) + count + 1);
}

void Translator::OpenLoop() {
  if (c_.LoopDepth >= 8) Fail(CompileError::kTooManyLoops);
  // Openings beyond the ninth share the last slot; the compile stops after the line.
  c_.LoopDepth = static_cast<std::uint8_t>(std::min(c_.LoopDepth + 1, 9));
  c_.LoopStart[c_.LoopDepth] = Counter();
}

void Translator::JumpBack() {
  if (c_.LoopDepth < 1) Fail(CompileError::kNoLoopOpen);
  const int start = c_.LoopStart[c_.LoopDepth];
  if (!Place(JumpByte(PageOf(start), Error()))) return;
  Place(Hex(LowByte(start)));
}

void Translator::CloseForwardJump() {
  const int p = c_.ExitMark[c_.LoopDepth];
  if (p >= 1 && p < kCodePositions) {
    const String2 low = Hex(LowByte(Counter()));
    SetText(p, low);
    out_.Write("  00:");
    out_.Write(low);
    SetText(p - 1, JumpByte(PageOf(Counter()), Error()));
  } else {
    // No jump was recorded that could be patched.
    Fail(CompileError::kInvalidValue);
  }
  if (c_.LoopDepth > 0) --c_.LoopDepth;
}

void Translator::SetVector(int first) {
  SetText(first, JumpByte(PageOf(Counter()), Error()));
  SetText(first + 1, Hex(LowByte(Counter())));
}

String2 Translator::Expand(std::string_view t) {
  if (t == "XX") {
    if (Argument().empty()) Fail(CompileError::kMissingValue);
    return Hex(ParseValue(c_, Argument()));
  }
  if (t == "RR") {
    int v = 0;
    if (!ReadInteger(Argument(), v)) v = 0;
    return Hex(v + 32);
  }
  if (t == "HH") {
    c_.SavedAddress = Counter();
    return "**";
  }
  if (t == "SS") return Hex(LowByte(c_.SavedAddress));
  if (t == "J3") return Hex(LowByte(Counter()) + 3);
  if (t == "JP") return JumpByte(PageOf(Counter()), Error());
  if (t == "NN") return ReturnPosition();
  if (t == "HX")
    HexString();
  else if (t == "PA")
    Parameter();
  else if (t == "PD")
    DefineProcedure();
  else if (t == "PR")
    CallProcedure();
  else if (t == "HS")
    OpenLoop();
  else if (t == "JS")
    JumpBack();
  else if (t == "JZ")
    c_.ExitMark[c_.LoopDepth] = static_cast<std::int16_t>(Counter() - 1);
  else if (t == "JE")
    CloseForwardJump();
  else if (t == "SO") {
    if (c_.LoopDepth > 0) Fail(CompileError::kLoopStillOpen);
    c_.ProcedureOpen = false;
  } else if (t == "HA")
    SetVector(0);
  else if (t == "HI")
    SetVector(3);
  else if (t == "TI")
    SetVector(7);
  else {
    // A token the compiler does not know: listed as it stands, and refused.
    Fail(CompileError::kInvalidValue);
    return String2(t);
  }
  return "**";
}

void Translator::Line() {
  if (LowByte(Counter()) >= 0xF0)
    while (LowByte(Counter()) != 0)
      if (!Place("00")) break;
  const std::string_view command = c_.CommandField;
  if (!command.empty() && command[0] != ';') {
    const int k = FindCommand(c_.table, command);
    if (k == 0) {
      Fail(CompileError::kUnknownCommand);
    } else {
      // A copy: procedure definitions may append to the table meanwhile.
      const platform::String20 templ = c_.table.Entry(k).Template;
      ForEachToken(templ.view(), [&](std::string_view token) {
        const String2 t = IsSpecialToken(token) ? Expand(token) : String2(token);
        if (t != "**") Place(t);
      });
    }
  }
  c_.CommandField.clear();
  c_.ArgumentField.clear();
  if (Counter() > c_.code.SizeLimit) Fail(CompileError::kProgramTooLong);
}

}  // namespace

String2 JumpByte(int page, std::int16_t& error_code) {
  return CheckedByteToHex(0x04 + 0x20 * page, error_code);
}

String2 CallByte(int page) { return page >= 0 && page <= 7 ? ByteToHex(0x14 + 0x20 * page) : "94"; }

bool IsSpecialToken(std::string_view token) {
  const std::string_view ff = "FF";
  for (std::size_t i = 0; i < token.size() && i < ff.size(); ++i) {
    const auto a = static_cast<unsigned char>(token[i]);
    const auto b = static_cast<unsigned char>(ff[i]);
    if (a != b) return a > b;
  }
  return token.size() > ff.size();
}

std::int16_t ParseValue(Compiler& c, std::string_view text) {
  std::int16_t& error = c.ErrorCode;
  if (text.empty()) return 0;
  const char last = text.back();
  if (IsDigit(last)) {
    int v = 0;
    if (!ReadInteger(text, v)) {
      SetError(error, CompileError::kInvalidValue);
      return 0;
    }
    if (v < 0 || v > 255) SetError(error, CompileError::kInvalidValue);
    return static_cast<std::int16_t>(v);
  }
  if (last == 'H') {
    if (text.size() > 3) SetError(error, CompileError::kInvalidValue);
    std::string_view digits = text.substr(0, text.size() - 1);
    if (digits.empty()) {
      SetError(error, CompileError::kInvalidValue);
      return 0;
    }
    platform::String2 pair;
    if (digits.size() == 1) pair.push_back('0');
    pair.append(digits);
    return HexToByte(pair, error);
  }
  if (last == 'B') {
    const std::string_view digits = text.substr(0, text.size() - 1);
    if (digits.empty()) {
      SetError(error, CompileError::kInvalidValue);
      return 0;
    }
    long value = 0;
    long weight = 1;
    for (std::size_t i = digits.size(); i-- > 0;) {
      const char ch = digits[i];
      if (ch == '1' || ch == 'I')
        value += weight;
      else if (ch != '0' && ch != 'O')
        SetError(error, CompileError::kInvalidValue);
      if (weight <= 0x4000) weight *= 2;
      else weight = 0x8000;  // beyond 15 digits every 1 is far out of range anyway
    }
    if (value > 255) {
      SetError(error, CompileError::kInvalidValue);
      return static_cast<std::int16_t>(std::min<long>(value, 0x7FFF));
    }
    return static_cast<std::int16_t>(value);
  }
  SetError(error, CompileError::kInvalidValue);
  return 0;
}

String2 ExpandSpecialToken(Compiler& c, std::string_view token, TextOut& listing) {
  return Translator(c, listing).Expand(token);
}

void TranslateLine(Compiler& c, TextOut& listing) {
  Translator(c, listing).Line();
}

}  // namespace compiler
