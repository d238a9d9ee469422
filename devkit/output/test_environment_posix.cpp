#include <cstdlib>

#include "test_environment.h"

namespace yaroutput::testing {

void SetLogFileVariable(const std::filesystem::path& path) {
  setenv("YAROUTPUT_LOG", path.c_str(), 1);
}

void ClearLogFileVariable() { unsetenv("YAROUTPUT_LOG"); }

std::filesystem::path LongPathForm(const std::filesystem::path& path) { return path; }

}  // namespace yaroutput::testing
