#include <windows.h>

#include "test_environment.h"

namespace ipk2qzt::testing_support {
void SetProcessVariable(const char* name, const char* value) {
  SetEnvironmentVariableA(name, value);  // a null value removes the variable
}
}  // namespace ipk2qzt::testing_support
