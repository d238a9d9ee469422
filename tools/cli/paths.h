// Paths between the command line, the file system and the system library. Arguments are
// narrow text in the ANSI code page (UTF-8 on POSIX); the system takes UTF-16; what the
// program prints goes back to the ANSI code page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tavelin::cli {

namespace fs = std::filesystem;

// A path named on the command line.
fs::path ArgumentPath(const std::string& argument);

// A path as the program prints it.
std::string Display(const fs::path& path);

// A folder path as the system's configuration code takes it: ANSI code page, without a
// trailing separator.
std::string FolderForConfiguration(const fs::path& folder);

// The value of an environment variable as a path; empty when unset or empty.
fs::path EnvironmentPath(const char* name);

// The size of the file at `path`; false when it cannot be opened or sized.
bool FileSize(const fs::path& path, uint64_t* size);

// The folder of this program.
fs::path ProgramFolder();

}  // namespace tavelin::cli
