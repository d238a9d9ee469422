// Paths and text between the command line, the file system, the system library and the
// screen. The program holds its arguments and what it prints as UTF-8 (on Windows they
// arrive as UTF-16, see platform::ProgramMain); paths go to the file system and the system
// as UTF-16; only the system's configuration code takes the ANSI code page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tavelin::cli {

namespace fs = std::filesystem;

// A path named on the command line (UTF-8).
fs::path ArgumentPath(const std::string& argument);

// A path as the program prints it: UTF-8, whole.
std::string Display(const fs::path& path);

// A folder path as the system's configuration code takes it: ANSI code page, without a
// trailing separator.
std::string FolderForConfiguration(const fs::path& folder);

// Text from the system's configuration code (ANSI code page) as the program holds it.
std::string FromConfiguration(const std::string& text);

// The value of an environment variable as a path; empty when unset or empty.
fs::path EnvironmentPath(const char* name);

// The size of the file at `path`; false when it cannot be opened or sized.
bool FileSize(const fs::path& path, uint64_t* size);

// Whether anything stands at `path`: a file, a folder, or a link (even one that leads
// nowhere), which writing a target there would replace.
bool Exists(const fs::path& path);

// Whether `path` is a folder, or a link to one.
bool IsFolder(const fs::path& path);

// The folder of this program.
fs::path ProgramFolder();

}  // namespace tavelin::cli
