// An installation's status as `tavelin status` prints it: lines for people, or with --json
// one JSON object for programs (docs/status-json.md describes every field; a change of what
// a field means or holds is a new kStatusJsonFormat).
#pragma once

#include <cstdint>
#include <string>

#include "installation_status.h"

namespace tavelin::cli {

// The version of the object's layout, its field "format".
inline constexpr uint64_t kStatusJsonFormat = 2;

std::string StatusText(const InstallationStatus& status);
std::string StatusJson(const InstallationStatus& status);

// The system library the lookup for `given` (the folder --install names, or empty) finds and
// the version it carries, or why none is found; one line each.
std::string SystemLibraryLines(const fs::path& given);

}  // namespace tavelin::cli
