// Start-up and shut-down of the system library.
#include <string>

#include "log/log_channel.h"
#include "module/module_directory.h"
#include "platform/ansi_text.h"
#include "platform/build_os.h"
#include "platform/libraries.h"
#include "platform/process_hooks.h"

namespace tavelin {
namespace {

// A plain pointer, not a std::string object: the attach hook may run before or after the
// library's static constructors, and a pointer needs none.
const std::string* moduleDirectory = nullptr;

}  // namespace

const std::string& ModuleDirectory() {
  static const std::string empty;
  return moduleDirectory != nullptr ? *moduleDirectory : empty;
}

using platform::kWidePathSeparator;

// Run by the platform's process hooks (registered below). Nothing may escape to the loader:
// a failure here leaves the directory empty or the log channel silent, never the process
// broken.
void OnProcessAttach() try {
  const std::u16string fileName = platform::OwnModuleFileName();
  const size_t cut = fileName.rfind(kWidePathSeparator);
  const std::u16string wideDirectory =
      cut == std::u16string::npos ? std::u16string() : fileName.substr(0, cut);

  delete moduleDirectory;
  moduleDirectory = new std::string(platform::WideToAnsi(wideDirectory));

  ConnectOutputLibrary(wideDirectory + kWidePathSeparator +
                       platform::SharedLibraryFileName(u"yaroutput"));
} catch (...) {
}

void OnProcessDetach() {
  delete moduleDirectory;
  moduleDirectory = nullptr;
}

namespace {

// Made while the library's static objects are: the platform runs the attach hook then, or
// at its own load hook if that comes later.
[[maybe_unused]] const bool hooksRegistered =
    (platform::SetProcessHooks({OnProcessAttach, OnProcessDetach}), true);

}  // namespace
}  // namespace tavelin
