#include "compiler/errors.h"

#include <gtest/gtest.h>

#include "compiler/compiler.h"
#include "platform/cp437.h"
#include "support.h"

using namespace compiler;
using namespace platform::literals;

TEST(ErrorText, IsBuiltFromCodeLineAndMessage) {
  const struct {
    int code;
    std::uint32_t line;
    std::string_view text;
  } cases[] = {
      {1, 12, "Fehler 1 in Zeile 12 :Befehl unbekannt "},
      {5, 123, "Fehler 5 in Zeile 123 :keine Schleife geöffne"_cp},
      {11, 7, "Fehler 11 in Zeile 7 :"},
      {2, 1, "Fehler 2 in Zeile 1 :Befehl paßt nicht "_cp},
      {9, 4, "Fehler 9 in Zeile 4 :Schleife noch geöffnet "_cp},
      {-3, 1, "Fehler -3 in Zeile 1 :"},
      {7, 100000, "Fehler 7 in Zeile 100000 :Unerlaubter Wert "},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorTextFor(c.code, c.line), c.text) << c.code;
  EXPECT_EQ(ErrorTextFor(1, 12).size(), 39u);
  EXPECT_EQ(ErrorTextFor(5, 123).size(), 45u);
}

TEST(ErrorText, EveryMessageEndsWithOneBlank) {
  for (int code = 1; code <= 10; ++code) {
    const std::string_view m = ErrorMessage(code);
    ASSERT_GE(m.size(), 2u) << code;
    EXPECT_EQ(m.back(), ' ');
    EXPECT_NE(m[m.size() - 2], ' ');
  }
  EXPECT_EQ(ErrorMessage(11), "");
  EXPECT_EQ(ErrorMessage(0), "");
}

TEST(ErrorText, EachErrorHasItsNumberAndText) {
  const struct {
    CompileError error;
    int number;
    std::string_view text;
  } cases[] = {
      {CompileError::kUnknownCommand, 1, "Befehl unbekannt "},
      {CompileError::kCommandMismatch, 2, "Befehl paßt nicht "_cp},
      {CompileError::kUnknownProcedure, 3, "Prozedur unbekannt "},
      {CompileError::kTooManyLoops, 4, "zu viele Schleifen "},
      {CompileError::kNoLoopOpen, 5, "keine Schleife geöffnet "_cp},
      {CompileError::kProgramTooLong, 6, "Programm zu lang "},
      {CompileError::kInvalidValue, 7, "Unerlaubter Wert "},
      {CompileError::kMissingValue, 8, "Wert fehlt "},
      {CompileError::kLoopStillOpen, 9, "Schleife noch geöffnet "_cp},
      {CompileError::kNameExists, 10, "Name existiert bereits "},
      {CompileError::kProcedureStillOpen, 11, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorNumber(c.error), c.number);
    EXPECT_EQ(ErrorMessage(c.number), c.text) << c.number;
    std::int16_t code = 0;
    SetError(code, c.error);
    EXPECT_EQ(code, c.number);
  }
}

TEST(ShowCompileError, WritesOnlyForAnError) {
  Compiler c;
  c.ErrorText = "old";
  compiler_test::CollectingOut out;
  ShowCompileError(c, out);
  EXPECT_EQ(out.text, "");
  EXPECT_EQ(c.ErrorText, "old");
  c.ErrorCode = 3;
  c.LineNumber = 2;
  ShowCompileError(c, out);
  EXPECT_EQ(out.text, "Fehler 3 in Zeile 2 :Prozedur unbekannt ");  // no line end
  EXPECT_EQ(c.ErrorText, out.text);
}
