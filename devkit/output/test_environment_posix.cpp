#include "test_environment.h"

namespace yaroutput::testing {

std::filesystem::path LongPathForm(const std::filesystem::path& path) { return path; }

}  // namespace yaroutput::testing
