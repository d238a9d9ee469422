#include "support/common.h"

namespace tavelin::testing {

EnvironmentSwitch::EnvironmentSwitch(const char* name, const char* value) : name_(name) {
  SetProcessVariable(name, value);
}

EnvironmentSwitch::EnvironmentSwitch(const char* name, const std::filesystem::path& value)
    : name_(name) {
  SetProcessVariableToPath(name, value);
}

EnvironmentSwitch::~EnvironmentSwitch() { SetProcessVariable(name_.c_str(), nullptr); }

}  // namespace tavelin::testing
