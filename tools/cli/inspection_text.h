// An inspection as inspect prints it for a person: one line per part, faults and the
// installation's requirements indented under theirs.
#pragma once

#include <string>

#include "inspect.h"

namespace tavelin::cli {

// `shownName` is the file as the command line gave it (UTF-8).
std::string InspectionText(const Inspection& inspection, const std::string& shownName);

// A file that could not be read, as one line of an error: "report.tvl: cannot be opened: …".
std::string UnreadableLine(const Inspection& inspection, const std::string& shownName);

}  // namespace tavelin::cli
