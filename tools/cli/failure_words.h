// What the program adds to a failing call's report beyond the lines the call logged: why
// there are no lines at all, and what it can see of a target that could not be written
// whole (a full disk).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "paths.h"
#include "system_library.h"

namespace tavelin::cli {

// The whole report of a failing call: "tavelin COMMAND: [SOURCE: ]result N: MEANING", the
// lines it added with their meanings (the cipher's success line left out: it says nothing
// is wrong), and the program's own findings. `shownSource` is empty for a single call.
// `linesKnown` is false when other calls ran beside this one, so that the log's new lines
// are not this call's alone.
struct FailedCall {
  const OperationInfo* operation = nullptr;
  std::string shownSource;
  fs::path source, target;
  int32_t result = RESULT_FAILED;
  std::vector<std::string> lines;
  bool linesKnown = true;
};
std::string FailureReport(const FailedCall& call, const fs::path& logFile);

// "  the disk holding FOLDER is full (N MiB free, about M MiB needed)\n" when the target's
// file system holds less than the call's target needs; empty when it holds enough or
// cannot tell.
std::string DiskFullWords(const FailedCall& call);

// Why a failing call showed no line, naming the file the development output library writes.
std::string NoLinesWords(const fs::path& logFile);

}  // namespace tavelin::cli
