#pragma once

#include "link/link.h"

namespace boardlink {

// The port's failure, what to do, the device, then a key: in the current
// window when every line fits in it, else in a box of its own that fits.
void ShowPortFault(ui::Ui& ui, const SerialPort& port);
// The same always in a box of its own, with a title.
void ShowPortFaultBox(ui::Ui& ui, const SerialPort& port, std::string_view title);

// Tells the user once, in the hint row, that the session log could not be
// written; the link's work goes on without it.
void NoteLogFailure(ui::Ui& ui, const SerialPort& port);

// The first time the open line turns out to have no modem lines (a
// pseudo-terminal), a box with the title says so and waits for a key; later
// calls say nothing.
void NoteMissingModemLines(ui::Ui& ui, SerialPort& port, std::string_view title);

}  // namespace boardlink
