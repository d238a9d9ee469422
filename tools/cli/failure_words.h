// What the program adds to a failing call's report beyond the lines the call logged: why
// there are no lines at all, and what it can see of a target that could not be written
// whole (a full disk).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "installation_status.h"
#include "paths.h"
#include "system_library.h"

namespace tavelin::cli {

// The whole report of a failing call: "tavelin COMMAND: [SOURCE: ]result N: MEANING", the
// lines it added with their meanings, each followed by what the installation check found on
// the thing that line is about (its file and its fix), and the program's own findings. The
// cipher's success line is left out (it says nothing is wrong), and a line that is harmless
// for this operation comes after the causes, marked as not the cause. `shownSource` is
// empty for a single call. `linesKnown` is false when other calls ran beside this one, so
// that the log's new lines are not this call's alone. `installation` is the check of the
// installation after the call, or null where none could be made.
struct FailedCall {
  const OperationInfo* operation = nullptr;
  std::string shownSource;
  fs::path source, target;
  int32_t result = RESULT_FAILED;
  std::vector<std::string> lines;
  bool linesKnown = true;
  const InstallationStatus* installation = nullptr;
};
std::string FailureReport(const FailedCall& call, const fs::path& logFile);

// "  the installation also lacks: WORDS\n" for each finding of the check not in `shown`
// ("lacks" when nothing was shown).
std::string AlsoLacksWords(const InstallationStatus& installation,
                           const std::vector<const Missing*>& shown = {});

// "  the disk holding FOLDER is full (N MiB free, about M MiB needed)\n" when the target's
// file system holds less than the call's target needs; empty when it holds enough or
// cannot tell.
std::string DiskFullWords(const FailedCall& call);

// Why a failing call showed no line: the output library is missing (said with where it was
// looked for), or the file the development output library writes.
std::string NoLinesWords(const fs::path& logFile, const InstallationStatus* installation);

}  // namespace tavelin::cli
