#include "platform/dirlist.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/short_string.h"

namespace platform {

bool ListDirectory(std::string_view dir, std::vector<DirEntry>& entries, int* error) {
  entries.clear();
  const std::string host = HostPath(dir);
  DIR* d = ::opendir(host.empty() ? "." : host.c_str());
  if (d == nullptr) {
    if (error) *error = errno;
    return false;
  }
  const bool root = host == "/";
  while (dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n == "." || (root && n == "..")) continue;
    std::string name = Utf8ToCp437(n);
    if (Cp437ToUtf8(name) != n || name.find('\\') != std::string::npos) continue;
    bool is_dir = false;
    if (e->d_type == DT_DIR) {
      is_dir = true;
    } else if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
      struct stat st;
      std::string full = host;
      if (full.empty() || full.back() != '/') full += '/';
      full += n;
      is_dir = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back(DirEntry{std::move(name), is_dir});
  }
  ::closedir(d);
  if (error) *error = 0;
  return true;
}

std::string CurrentDirectory() {
  std::string buf(4096, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return "/";
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return Utf8ToCp437(buf);
}

std::string AbsolutePath(std::string_view base, std::string_view path) {
  std::string joined;
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
    joined = path;
  } else {
    joined = base;
    joined += '/';
    joined += path;
  }
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&] {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char c : joined) {
    if (c == '/' || c == '\\')
      flush();
    else
      part += c;
  }
  flush();
  if (parts.empty()) return "/";
  std::string out;
  for (const auto& p : parts) {
    out += '/';
    out += p;
  }
  return out;
}

bool IsDirectory(std::string_view path) {
  struct stat st;
  return ::stat(HostPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameFile(std::string_view a, std::string_view b) {
  struct stat sa, sb;
  return ::stat(ResolveExisting(a).c_str(), &sa) == 0 &&
         ::stat(ResolveExisting(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

namespace {

bool Glob(std::string_view m, std::string_view n) {
  // Iterative match with one backtrack point: linear enough for file names.
  std::size_t mi = 0, ni = 0, star = std::string_view::npos, resume = 0;
  while (ni < n.size()) {
    if (mi < m.size() && m[mi] == '*') {
      star = mi++;
      resume = ni;
    } else if (mi < m.size() && (m[mi] == '?' || UpperAscii(m[mi]) == UpperAscii(n[ni]))) {
      ++mi;
      ++ni;
    } else if (star != std::string_view::npos) {
      mi = star + 1;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == '*') ++mi;
  return mi == m.size();
}

}  // namespace

bool MatchesMask(std::string_view mask, std::string_view name) {
  if (mask == "*.*" || mask == "*") return true;
  if (Glob(mask, name)) return true;
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos)
    return Glob(mask.substr(0, mask.size() - 2), name);
  return false;
}

}  // namespace platform
