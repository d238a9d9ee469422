// What the output library's test needs of the OS beyond the platform layer: the process
// environment (which the library reads) and a path form that reaches past MAX_PATH.
#pragma once

#include <filesystem>

namespace yaroutput::testing {

// Sets the variable YAROUTPUT_LOG of this process to `path` (an empty path sets it empty).
void SetLogFileVariable(const std::filesystem::path& path);

// Removes YAROUTPUT_LOG from this process's environment.
void ClearLogFileVariable();

// `path` (absolute) in a form that file calls accept whatever its length: "\\?\C:\..." on
// Windows, unchanged on POSIX.
std::filesystem::path LongPathForm(const std::filesystem::path& path);

}  // namespace yaroutput::testing
