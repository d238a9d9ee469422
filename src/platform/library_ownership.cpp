// How a Library owns its handle; the same on every OS, since only loading, unloading and
// looking up an export touch the OS (os_calls.h).
#include "platform/libraries.h"
#include "platform/os_calls.h"

namespace tavelin::platform {

Library::Library(Library&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    if (handle_ != nullptr) os::CloseLibrary(handle_);
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

Library::~Library() {
  if (handle_ != nullptr) os::CloseLibrary(handle_);
}

Library Library::LoadByPath(std::u16string_view fullPath) {
  return Library(os::OpenLibrary(fullPath));
}

void* Library::Export(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return os::LibraryExport(handle_, name);
}

}  // namespace tavelin::platform
