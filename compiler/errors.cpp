#include "compiler/errors.h"

#include <string>

#include "platform/cp437.h"

namespace compiler {

using namespace platform::literals;

std::string_view ErrorMessage(int error_code) {
  switch (error_code) {
    case 1: return "Befehl unbekannt "_cp;
    case 2: return "Befehl paßt nicht "_cp;
    case 3: return "Prozedur unbekannt "_cp;
    case 4: return "zu viele Schleifen "_cp;
    case 5: return "keine Schleife geöffnet "_cp;
    case 6: return "Programm zu lang "_cp;
    case 7: return "Unerlaubter Wert "_cp;
    case 8: return "Wert fehlt "_cp;
    case 9: return "Schleife noch geöffnet "_cp;
    case 10: return "Name existiert bereits "_cp;
    default: return {};
  }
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
