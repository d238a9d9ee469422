#include <cstdlib>

#include "test_environment.h"

namespace ipk2qzt::testing_support {
void SetProcessVariable(const char* name, const char* value) {
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
}
}  // namespace ipk2qzt::testing_support
