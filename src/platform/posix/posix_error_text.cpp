// The words for an error code, apart from the recording of errors, so that only the
// programs that print them carry this.
#include <system_error>

#include "platform/host_services.h"

namespace tavelin::platform {

// The standard library's system category is strerror's text, got in a thread-safe way.
std::string ErrorText(uint32_t code) {
  return std::system_category().message(static_cast<int>(code));
}

}  // namespace tavelin::platform
