#include "shell/settings.h"

#include "platform/files.h"

namespace shell {

void CompleteFileName(platform::String255& name, const Settings& settings) {
  if (name.view().find('.') != std::string_view::npos) return;
  name += ".";
  name += settings.DefaultExtension.view();
}

bool FileExists(std::string_view name) { return platform::CanOpenReadWrite(name); }

}  // namespace shell
