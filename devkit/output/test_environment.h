// What the output library's test needs of the OS beyond the platform layer and the common
// test support: a path form that reaches past MAX_PATH.
#pragma once

#include <filesystem>

namespace yaroutput::testing {

// `path` (absolute) in a form that file calls accept whatever its length: "\\?\C:\..." on
// Windows, unchanged on POSIX.
std::filesystem::path LongPathForm(const std::filesystem::path& path);

}  // namespace yaroutput::testing
