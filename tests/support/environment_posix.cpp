#include <cstdlib>

#include "support/common.h"

namespace tavelin::testing {

void SetProcessVariable(const char* name, const char* value) {
  if (value == nullptr) {
    ::unsetenv(name);
  } else {
    ::setenv(name, value, 1);
  }
}

void SetProcessVariableToPath(const char* name, const std::filesystem::path& value) {
  ::setenv(name, value.c_str(), 1);
}

}  // namespace tavelin::testing
