// The help viewer: topics of a sectioned help file shown in boxes that the
// file places, with a menu of further topics in each box's corner.
#pragma once

#include <string_view>

#include "ui/ui.h"

namespace ui {

// The colours of the topic menu.
inline constexpr MenuLook kHelpMenuLook{0x07, 0x78, 1};

// Binds the help file to `name` when a file of that name can be read; else
// leaves it unbound. Returns whether it is bound.
bool BindHelpFile(Ui& ui, std::string_view name);

// Shows `topic` ("#Anfang"; only its first 10 characters count) from
// ui.help_file and returns once the user has left it with Esc. A missing topic
// shows nothing; a missing file shows an error box. On return the same windows
// are open and the same one is current as at the call.
void ShowHelp(Ui& ui, std::string_view topic);

}  // namespace ui
