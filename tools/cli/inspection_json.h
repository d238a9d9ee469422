// An inspection as inspect --json prints it: one JSON object, in ASCII, on one line.
#pragma once

#include <string>

#include "inspect.h"

namespace tavelin::cli {

// `shownName` is the file as the command line gave it (UTF-8).
std::string InspectionJson(const Inspection& inspection, const std::string& shownName);

}  // namespace tavelin::cli
