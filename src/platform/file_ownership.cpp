// How a File owns its handle; the same on every OS, since only Close() touches the OS.
#include "platform/files.h"

namespace tavelin::platform {

File::File(File&& other) noexcept : handle_(other.handle_) { other.handle_ = kInvalid; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = kInvalid;
  }
  return *this;
}

File::~File() { Close(); }

}  // namespace tavelin::platform
