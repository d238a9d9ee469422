// tavelin: the host program. It loads the system library of an installation folder by
// path, as any host does, and calls the four operations through their exports; inspect and
// fingerprint read files without any key. Its words and what it prints are UTF-8 (see
// paths.h).
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "batch.h"
#include "call_progress.h"
#include "commands.h"
#include "crypto/file_finger.h"
#include "failure_words.h"
#include "inspect.h"
#include "inspection_json.h"
#include "inspection_text.h"
#include "installation_lookup.h"
#include "installation_status.h"
#include "paths.h"
#include "platform/ansi_text.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/host_services.h"
#include "source_checks.h"
#include "status_report.h"
#include "system_library.h"

namespace tavelin::cli {
namespace {

// Beside the system's result codes, two statuses of sysexits: no installation could be
// used (EX_UNAVAILABLE), a target exists and --force was not given (EX_CANTCREAT).
constexpr int kNoInstallation = 69;
constexpr int kTargetExists = 73;

int PrintText(const std::string& text) {
  platform::WriteStandardOutput(text);
  return 0;
}

// The system's fingerprint of a file opened here by its UTF-16 path, so any name works, and
// as the fingerprinter opens one (WOW64 redirection off). The narrow path only names the
// file in the fingerprinter's debugger trace.
bool ComputeFingerprint(const fs::path& file, uint8_t hex[crypto::kFingerprintSize]) {
  platform::File opened;
  {
    crypto::CWow64FsGuard redirection;
    opened = platform::File::OpenForRead(file.u16string());
  }
  crypto::CFileFinger finger;
  return finger.GetFileInfo(std::move(opened), platform::WideToAnsi(file.u16string()).c_str(),
                            hex);
}

InstallationLookup LookUpInstallation(const HostCommandLine& args) {
  return FindInstallation(args.Has(args.install) ? ArgumentPath(args.Value(args.install))
                                                     : fs::path());
}

// Nothing is replaced unasked: without --force every target is checked before any work
// starts, and one that exists stops the run. False, with a line for each, when one does.
bool NoTargetExists(const std::string& command, const std::vector<fs::path>& existing) {
  for (const fs::path& target : existing) {
    platform::WriteStandardError("tavelin " + command + ": the target " + Display(target) +
                                 " exists; give --force to replace it\n");
  }
  return existing.empty();
}

int RunOperation(const OperationInfo& operation, const HostCommandLine& args) {
  const std::string command = operation.command;
  const std::vector<std::string>& operands = args.Operands();
  const bool batch = args.Has(args.outDir);
  const std::string& outDir = args.Value(args.outDir);
  // -j is checked by the command line: a whole number in its range, and only with --out-dir.
  unsigned jobs = std::thread::hardware_concurrency();
  if (jobs == 0) jobs = 1;
  if (args.Has(args.jobs)) jobs = HostCommandLine::Number(args.jobs);
  if (batch) {
    if (operands.empty()) return args.UsageError(command, "--out-dir needs at least one source");
    if (outDir == "-") {
      return args.UsageError(command,
                             "--out-dir - would be standard output, which is not supported: "
                             "name a folder (./- for a folder called -)");
    }
  } else if (operands.size() != 2) {
    return args.UsageError(command,
                           command + " takes a source and a target (or --out-dir DIR SRC...)");
  }

  BatchRequest request;
  if (batch) {
    request.operation = &operation;
    request.outDir = ArgumentPath(outDir);
    request.sources = operands;
    request.jobs = jobs;
    request.progress = ProgressOutput::Choose(args.Has(args.progress));
  } else {
    const fs::path source = ArgumentPath(operands[0]);
    const fs::path target = ArgumentPath(operands[1]);
    std::error_code error;
    if (fs::exists(target, error) && fs::equivalent(source, target, error)) {
      return args.UsageError(command, "the target is the source; it would be replaced");
    }
  }
  if (!args.Has(args.force)) {
    std::vector<fs::path> existing;
    if (batch) {
      existing = ExistingTargets(request);
    } else if (Exists(ArgumentPath(operands[1])) && !IsFolder(ArgumentPath(operands[1]))) {
      // A folder as target is refused with the call's result below: --force cannot help.
      existing.push_back(ArgumentPath(operands[1]));
    }
    if (!NoTargetExists(command, existing)) return kTargetExists;
  }

  const InstallationLookup installation = LookUpInstallation(args);
  if (!installation.Found()) {
    platform::WriteStandardError("tavelin " + command + ": " + installation.ProblemLines());
    return kNoInstallation;
  }
  std::string problem;
  SystemLibrary system;
  if (!system.Load(installation.folder, &problem)) {
    platform::WriteStandardError("tavelin " + command + ": " + problem + "\n");
    return kNoInstallation;
  }
  LogCapture log(installation.folder);

  if (batch) {
    request.installation = installation;
    return RunBatch(system, log, request);
  }

  if (const std::optional<Refusal> refusal = CheckCall(operation, operands[0], operands[1])) {
    platform::WriteStandardError(RefusalLine(operation, operands[0], *refusal));
    return refusal->result;
  }
  log.Mark();
  FailedCall call;
  call.operation = &operation;
  call.source = ArgumentPath(operands[0]);
  call.target = ArgumentPath(operands[1]);
  uint64_t sourceSize = 0;
  FileSize(call.source, &sourceSize);
  {
    const CallProgress progress(command, sourceSize, PassesOf(operation.encrypting),
                                TargetFolder(call.target).u16string(),
                                ProgressOutput::Choose(args.Has(args.progress)));
    call.result = system.Call(operation, call.source.u16string(), call.target.u16string());
  }
  if (call.result != RESULT_OK) {
    call.lines = log.LinesSinceMark();
    // Asked only now: the check opens the key device's one container, which the call held.
    const InstallationStatus checked = CheckInstallationStatus(installation);
    call.installation = &checked;
    platform::WriteStandardError(FailureReport(call, log.File()));
  }
  return call.result;
}

int RunInspect(const HostCommandLine& args) {
  if (args.Operands().size() != 1) return args.UsageError("inspect", "inspect takes one file");
  const InstallationLookup installation = LookUpInstallation(args);
  const std::string& shown = args.Operands()[0];
  const Inspection inspection = InspectContainer(ArgumentPath(shown), installation);
  if (args.Has(args.json)) {
    PrintText(InspectionJson(inspection, shown));
  } else if (!inspection.container.readable) {
    // A file that cannot be read is an error, not a report (the JSON form, an interface,
    // holds it as a field).
    platform::WriteStandardError("tavelin inspect: " + UnreadableLine(inspection, shown));
  } else {
    PrintText(InspectionText(inspection, shown));
  }
  return InspectionStatus(inspection);
}

int RunFingerprint(const HostCommandLine& args) {
  if (args.Operands().size() != 1) {
    return args.UsageError("fingerprint", "fingerprint takes one file");
  }
  const std::string& shown = args.Operands()[0];
  const fs::path file = ArgumentPath(shown);
  uint64_t size = 0;
  if (!FileSize(file, &size)) {
    const uint32_t error = platform::LastError();
    platform::WriteStandardError("tavelin fingerprint: " + shown + " cannot be opened: " +
                                 platform::ErrorText(error) + " (system error " +
                                 std::to_string(error) + ")\n");
    return RESULT_FAILED;
  }
  if (size < crypto::kFingerprintMinSize) {
    platform::WriteStandardError("tavelin fingerprint: " + shown + " holds " +
                                 std::to_string(size) + " bytes; a fingerprint needs at least " +
                                 std::to_string(crypto::kFingerprintMinSize) + "\n");
    return RESULT_FAILED;
  }
  uint8_t hex[crypto::kFingerprintSize] = {};
  if (!ComputeFingerprint(file, hex)) {
    platform::WriteStandardError("tavelin fingerprint: " + shown + " could not be read whole\n");
    return RESULT_FAILED;
  }
  PrintText(std::string(reinterpret_cast<const char*>(hex), sizeof hex) + "  " + shown + "\n");
  return RESULT_OK;
}

int RunStatus(const HostCommandLine& args) {
  if (!args.Operands().empty()) return args.UsageError("status", "status takes no operands");
  const InstallationStatus status = CheckInstallationStatus(
      args.Has(args.install) ? ArgumentPath(args.Value(args.install)) : fs::path());
  PrintText(args.Has(args.json) ? StatusJson(status) : StatusText(status));
  return StatusExit(status);
}

}  // namespace

std::string VersionDetails(const HostCommandLine& args) {
  return SystemLibraryLines(
      args.Has(args.install) ? ArgumentPath(args.Value(args.install)) : fs::path());
}

namespace {

int Main(const std::vector<std::string>& argv) {
  HostCommandLine args(VersionDetails);
  int status = 0;
  if (!args.Parse(argv, &status)) return status;
  const std::string& command = args.CommandName();
  if (const OperationInfo* operation = FindOperation(command)) {
    return RunOperation(*operation, args);
  }
  if (command == "inspect") return RunInspect(args);
  if (command == "status") return RunStatus(args);
  return RunFingerprint(args);
}

}  // namespace
}  // namespace tavelin::cli

int tavelin::platform::ProgramMain(const std::vector<std::string>& arguments) {
  try {
    return tavelin::cli::Main(arguments);
  } catch (const std::exception& error) {
    WriteStandardError(std::string("tavelin: ") + error.what() + "\n");
    return 1;
  }
}
