// The outcome of a compile: one error number and the message line built from it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/short_string.h"

namespace compiler {

// The errors that stop a compile. The value is the number the message line
// shows and rovac's exit status; 0 (no error) is no member.
enum class CompileError : std::int16_t {
  kUnknownCommand = 1,       // no table entry for the command
  kCommandMismatch = 2,      // a procedure whose entry holds another special token
  kUnknownProcedure = 3,     // no procedure of that name
  kTooManyLoops = 4,         // a ninth loop opened
  kNoLoopOpen = 5,           // a jump back with no loop open
  kProgramTooLong = 6,       // the code beyond its limit
  kInvalidValue = 7,         // a value or hex digit invalid or out of range
  kMissingValue = 8,         // a value token with no argument
  kLoopStillOpen = 9,        // a procedure ended inside a loop
  kNameExists = 10,          // a procedure defined twice
  kProcedureStillOpen = 11,  // a procedure defined inside another (no text)
};

constexpr std::int16_t ErrorNumber(CompileError error) {
  return static_cast<std::int16_t>(error);
}

// The compile's error number is set by plain assignment: a later error
// replaces an earlier one.
inline void SetError(std::int16_t& error_code, CompileError error) {
  error_code = ErrorNumber(error);
}

// The message of an error number ("" for 11 and for unknown numbers). Every
// text ends with one blank.
std::string_view ErrorMessage(int error_code);

// "Fehler <code> in Zeile <line> :<message>", cut to 45 characters.
platform::String45 ErrorTextFor(int error_code, std::uint32_t line_number);

}  // namespace compiler
