#include "shell/settings.h"

#include "platform/files.h"

namespace shell {

namespace {

platform::String255 WithDefaultExtension(std::string_view stem, const Settings& settings) {
  platform::String255 n(stem);
  n += settings.DefaultExtension.view();
  return n;
}

}  // namespace

platform::String255 NewFileName(const Settings& settings) {
  return WithDefaultExtension("NEW.", settings);
}

platform::String255 WorkingFileName(const Settings& settings) {
  return WithDefaultExtension("WORK.", settings);
}

void CompleteFileName(platform::String255& name, const Settings& settings) {
  if (name.view().find('.') != std::string_view::npos) return;
  name += ".";
  name += settings.DefaultExtension.view();
}

bool FileExists(std::string_view name) { return platform::CanOpenReadWrite(name); }

}  // namespace shell
