// Directories as the file picker sees them. Paths and names are CP437 texts;
// a directory is named by an absolute path with "/" between its parts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DirEntry {
  std::string name;  // CP437, whole (not cut to 8.3)
  bool directory = false;
};

// The entries of `dir` in the order the host reports them. "." is left out and
// ".." is listed except in "/". Names that code page 437 cannot spell, or that
// hold a backslash, are left out: the program could not name them again.
// False (and *error set) when the directory cannot be read.
bool ListDirectory(std::string_view dir, std::vector<DirEntry>& entries, int* error = nullptr);

// The absolute current directory; "/" when the host cannot tell.
std::string CurrentDirectory();

// `path` made absolute against `base` (an absolute directory) and normalised:
// backslashes become "/", "." parts vanish and ".." goes up (never above "/").
std::string AbsolutePath(std::string_view base, std::string_view path);

bool IsDirectory(std::string_view path);

// True when both names lead to one existing file (also through links or a
// different spelling of the path).
bool SameFile(std::string_view a, std::string_view b);

// The DOS wildcard match of a file name: "*" any run of characters, "?" any one
// character, letters a-z equal to A-Z. A mask ending in ".*" also matches names
// without a dot, and "*.*" matches every name, as it did under DOS.
bool MatchesMask(std::string_view mask, std::string_view name);

}  // namespace platform
