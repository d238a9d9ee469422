#include "installation_device.h"

#include "paths.h"
#include "platform/host_services.h"
#include "platform/libraries.h"

namespace tavelin::cli {

bool LoadInstallationDevice(const std::filesystem::path& file, crypto::KeyDeviceCalls* calls,
                            std::string* problem) {
  platform::Library library = platform::Library::LoadByPath(fs::absolute(file).u16string());
  if (!library.IsLoaded()) {
    *problem = platform::LibraryLoadErrorText();
    return false;
  }
  void* exports[6] = {};
  for (size_t i = 0; i < 6; ++i) {
    exports[i] = library.Export(crypto::kKeyDeviceCallNames[i]);
    if (exports[i] == nullptr) {
      *problem = std::string("it does not export ") + crypto::kKeyDeviceCallNames[i];
      return false;
    }
  }
  calls->encryptData = reinterpret_cast<decltype(calls->encryptData)>(exports[0]);
  calls->verifyData = reinterpret_cast<decltype(calls->verifyData)>(exports[1]);
  calls->open = reinterpret_cast<decltype(calls->open)>(exports[2]);
  calls->verifyPin = reinterpret_cast<decltype(calls->verifyPin)>(exports[3]);
  calls->signData = reinterpret_cast<decltype(calls->signData)>(exports[4]);
  calls->close = reinterpret_cast<decltype(calls->close)>(exports[5]);
  // A crypto library's pools may outlive any one question, as in the system.
  library.Leak();
  return true;
}

}  // namespace tavelin::cli
