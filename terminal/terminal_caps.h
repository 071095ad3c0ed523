// Terminfo look-ups for the terminal layer, kept apart because <term.h>
// defines a macro for every capability name.
#pragma once

#include <string>

namespace terminal::termcaps {

// Whether the terminfo database knows the terminal type, and whether the type
// can place the cursor (a full screen needs that).
enum class TypeCheck { kUsable, kUnknown, kNoCursorAddressing };
// Reads the description of the terminal type and makes it the current one
// when it is usable.
TypeCheck Setup(const std::string& term, int fd);
// The name the current description was read under (the TERM it was set up
// for), or "".
std::string Name();
// The current description, for Release and MakeCurrent.
void* Current();
// Makes a description the current one; gives the one that was.
void* MakeCurrent(void* description);
// Frees a description (no longer current, if it was).
void Release(void* description);
// The capability of the current terminal without padding marks, or "".
std::string String(const char* name);
// The capability with one numeric parameter filled in, or "".
std::string WithParam(const std::string& cap, int p1);
// The same with two parameters (a row and a column).
std::string WithParams(const std::string& cap, int p1, int p2);
// A boolean capability of the current terminal.
bool Flag(const char* name);
// A numeric capability of the current terminal, or -1.
int Number(const char* name);

}  // namespace terminal::termcaps
