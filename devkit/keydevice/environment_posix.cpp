// POSIX: the C library's environment is the process environment.
#include <cstdlib>

#include "fault_injection.h"

namespace ipk2qzt {

std::optional<std::string> ReadEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace ipk2qzt
