// The outcome of a compile: one error number and the message line built from it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/short_string.h"

namespace compiler {

// The message of an error number ("" for 11 and for unknown numbers). Every
// text ends with one blank.
std::string_view ErrorMessage(int error_code);

// "Fehler <code> in Zeile <line> :<message>", cut to 45 characters.
platform::String45 ErrorTextFor(int error_code, std::uint32_t line_number);

}  // namespace compiler
