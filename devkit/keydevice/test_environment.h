// Sets or (value == nullptr) removes a variable of the process environment in the way the
// device reads it on this OS. One implementation per OS.
#pragma once

namespace ipk2qzt::testing_support {
void SetProcessVariable(const char* name, const char* value);
}
