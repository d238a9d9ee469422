// Several sources through one operation: each target is named after its source in one
// output folder, N worker threads take one file each at a time (so at most N files are
// held in memory by the system at once), a progress line is drawn (progress_output.h), and
// the exit status is the worst result.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "installation_lookup.h"
#include "progress_output.h"
#include "system_library.h"

namespace tavelin::cli {

namespace fs = std::filesystem;

struct BatchRequest {
  const OperationInfo* operation = nullptr;
  fs::path outDir;
  std::vector<std::string> sources;  // as given on the command line
  unsigned jobs = 1;
  InstallationLookup installation;  // checked once the batch has ended, if a call failed
  ProgressOutput::Mode progress = ProgressOutput::Mode::kNone;
};

// The file name of a source's target: ".tvl" added when encrypting; when decrypting
// ".tvl" (any case) taken off, or ".out" added to a name without it.
fs::path TargetFileName(const fs::path& source, bool encrypting);

// How bad a result is for the exit status: 1 > 3 > 2 > 0.
int Worseness(int32_t result);

// The targets of the batch that exist already, in the order of their sources. A target the
// batch would not write anyway (it would replace a source, or an earlier source claims it)
// is left out.
std::vector<fs::path> ExistingTargets(const BatchRequest& request);

// Runs the batch and returns the worst result.
int RunBatch(const SystemLibrary& system, LogCapture& log, const BatchRequest& request);

}  // namespace tavelin::cli
