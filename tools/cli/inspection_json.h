// An inspection as inspect --json prints it: one JSON object, in ASCII, on one line. The
// object is an interface for programs: every field holds a number, a boolean, a path or a
// fixed lowercase word, except "statement", the protection in plain words.
// docs/inspect-json.md describes every field; a change of what a field means or holds is a
// new kInspectionJsonFormat.
#pragma once

#include <cstdint>
#include <string>

#include "inspect.h"

namespace tavelin::cli {

// The version of the object's layout, its field "format".
inline constexpr uint64_t kInspectionJsonFormat = 2;

// `shownName` is the file as the command line gave it (UTF-8).
std::string InspectionJson(const Inspection& inspection, const std::string& shownName);

}  // namespace tavelin::cli
