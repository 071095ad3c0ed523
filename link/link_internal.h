#pragma once

#include "link/link.h"

namespace targetlink {

// The port's failure in the current window, then a key.
void ShowPortFault(ui::Ui& ui, const SerialPort& port);

}  // namespace targetlink
