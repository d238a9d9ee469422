#include <windows.h>

#include <string>

#include "support/common.h"

namespace tavelin::testing {

void SetProcessVariable(const char* name, const char* value) {
  SetEnvironmentVariableA(name, value);  // a null value removes the variable
}

void SetProcessVariableToPath(const char* name, const std::filesystem::path& value) {
  // A variable's name is ASCII: widened byte by byte.
  const std::wstring wideName(name, name + std::char_traits<char>::length(name));
  SetEnvironmentVariableW(wideName.c_str(), value.c_str());
}

}  // namespace tavelin::testing
