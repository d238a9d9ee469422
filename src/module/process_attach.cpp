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

namespace platform {

// Nothing may escape to the loader: a failure here leaves the directory empty or the log
// channel silent, never the process broken.
void OnProcessAttach() try {
  const std::u16string fileName = OwnModuleFileName();
  const size_t cut = fileName.rfind(kWidePathSeparator);
  const std::u16string wideDirectory =
      cut == std::u16string::npos ? std::u16string() : fileName.substr(0, cut);

  delete moduleDirectory;
  moduleDirectory = new std::string(WideToAnsi(wideDirectory));

  ConnectOutputLibrary(wideDirectory + kWidePathSeparator + SharedLibraryFileName(u"yaroutput"));
} catch (...) {
}

void OnProcessDetach() {
  delete moduleDirectory;
  moduleDirectory = nullptr;
}

}  // namespace platform
}  // namespace tavelin
