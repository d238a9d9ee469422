// Windows: the process environment block. getenv reads the C runtime's own copy, which
// SetEnvironmentVariable does not update, and this DLL's runtime is not the caller's.
#include <windows.h>

#include <vector>

#include "fault_injection.h"

namespace ipk2qzt {

std::optional<std::string> ReadEnvironment(const char* name) {
  std::vector<char> buffer(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(n);  // n counts the terminator when the buffer was too small
  }
}

}  // namespace ipk2qzt
