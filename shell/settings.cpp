#include "shell/settings.h"

#include "platform/files.h"

namespace shell {

platform::String255 WorkingFileName(const Settings& settings) {
  platform::String255 n = "WORK.";
  n += settings.DefaultExtension.view();
  return n;
}

void CompleteFileName(platform::String255& name, const Settings& settings) {
  if (name.view().find('.') != std::string_view::npos) return;
  name += ".";
  name += settings.DefaultExtension.view();
}

bool FileExists(std::string_view name) { return platform::CanOpenReadWrite(name); }

}  // namespace shell
