// The run-time settings and the small shell state that the compiler, the
// link and the file commands share. One instance of each per run, owned by
// the application (or by a test).
#pragma once

#include <cstdint>
#include <string_view>

#include "editor/position.h"
#include "platform/short_string.h"

namespace shell {

struct Settings {
  std::uint16_t ComBase = 0x2F8;  // the second serial port
  std::int16_t StartPage = 0;
  std::int16_t StartAddress = 9;
  platform::String255 TableFileName{"ROVA.TAB"};
  platform::String255 HelpFileName{"ROVA.HLP"};
  platform::String255 DefaultExtension{"ROV"};
  std::uint8_t ScreenAttribute = 0x17;  // light grey on blue
};

// Where the editor stands; passed to the editor by reference.
using EditorPosition = editor::EditorPosition;

struct ShellState {
  platform::String255 SourceName{"NEW.ROV"};
  bool SourceIsLoaded = false;
  EditorPosition position;
  bool NeedsCompile = false;
  bool QuietCompile = false;
  // The code is that of a compile without error since the start or the last
  // Load or New: only such code is what Compile > Save may write.
  bool CodeIsCompiled = false;
};

// "NEW." and the default extension: the name of a text not yet named.
platform::String255 NewFileName(const Settings& settings);

// "WORK." and the default extension: the file the editor leaves its text in
// and a compile reads when no source was loaded.
platform::String255 WorkingFileName(const Settings& settings);

// Appends "." and the default extension when the name holds no "." at all.
void CompleteFileName(platform::String255& name, const Settings& settings);

// True when the file can be opened for reading and writing; false on any
// error, so a write-protected file or a directory counts as absent.
bool FileExists(std::string_view name);

}  // namespace shell
