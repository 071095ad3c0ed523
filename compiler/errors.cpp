#include "compiler/errors.h"

#include <string>

#include "platform/cp437.h"

namespace compiler {

using namespace platform::literals;

namespace {

struct ErrorEntry {
  CompileError error;
  std::string_view text;
};

// The message of each error that has one.
constexpr ErrorEntry kMessages[] = {
    {CompileError::kUnknownCommand, "Befehl unbekannt "_cp},
    {CompileError::kCommandMismatch, "Befehl paßt nicht "_cp},
    {CompileError::kUnknownProcedure, "Prozedur unbekannt "_cp},
    {CompileError::kTooManyLoops, "zu viele Schleifen "_cp},
    {CompileError::kNoLoopOpen, "keine Schleife geöffnet "_cp},
    {CompileError::kProgramTooLong, "Programm zu lang "_cp},
    {CompileError::kInvalidValue, "Unerlaubter Wert "_cp},
    {CompileError::kMissingValue, "Wert fehlt "_cp},
    {CompileError::kLoopStillOpen, "Schleife noch geöffnet "_cp},
    {CompileError::kNameExists, "Name existiert bereits "_cp},
};

}  // namespace

std::string_view ErrorMessage(int error_code) {
  for (const ErrorEntry& e : kMessages)
    if (ErrorNumber(e.error) == error_code) return e.text;
  return {};
}

platform::String45 ErrorTextFor(int error_code, std::uint32_t line_number) {
  std::string text = "Fehler ";
  text += std::to_string(error_code);
  text += " in Zeile ";
  text += std::to_string(line_number);
  text += " :";
  text += ErrorMessage(error_code);
  return platform::String45(text);
}

}  // namespace compiler
