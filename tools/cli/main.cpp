// tavelin: the host program. It loads the system library of an installation folder by
// path, as any host does, and calls the four operations through their exports; inspect and
// fingerprint read files without any key. Its words and what it prints are UTF-8 (see
// paths.h).
#include <string>
#include <thread>
#include <vector>

#include "arguments.h"
#include "batch.h"
#include "command_table.h"
#include "crypto/file_finger.h"
#include "help.h"
#include "inspect.h"
#include "inspection_json.h"
#include "inspection_text.h"
#include "log_explanation.h"
#include "paths.h"
#include "platform/platform.h"
#include "source_checks.h"
#include "system_library.h"

namespace tavelin::cli {
namespace {

constexpr int kUsageError = 64;
constexpr int kNoInstallation = 69;

int Usage(const std::string& command, const std::string& message) {
  const std::string see = FindCommand(command) == nullptr
                              ? "see 'tavelin --help'\n"
                              : "see 'tavelin " + command + " --help'\n";
  platform::WriteStandardError("tavelin: " + message + "\n" + see);
  return kUsageError;
}

bool ParseJobs(const std::string& text, unsigned* jobs) {
  if (text.empty() || text.size() > 4) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0) return false;
  *jobs = value;
  return true;
}

int PrintText(const std::string& text) {
  platform::WriteStandardOutput(text);
  return 0;
}

// The fingerprinter of the system takes a narrow path or a file already open in it; the
// file is opened here by its UTF-16 path, so any name works, and as the fingerprinter opens
// one (WOW64 redirection off). The narrow path only names the file in its debugger trace.
class FileFingerprint : public crypto::CFileFinger {
 public:
  bool Compute(const fs::path& file, uint8_t hex[crypto::kFingerprintSize]) {
    {
      crypto::CWow64FsGuard redirection;
      file_ = platform::File::OpenForRead(file.u16string());
    }
    return file_.IsOpen() && GetFileInfo(platform::WideToAnsi(file.u16string()).c_str(), hex);
  }
};

bool UseInstallation(const Arguments& args, fs::path* folder, std::string* problem,
                     InstallationMiss* miss = nullptr) {
  return FindInstallation(args.Has(Option::kInstall) ? ArgumentPath(args.Value(Option::kInstall))
                                                     : fs::path(),
                          folder, problem, miss);
}

int RunOperation(const OperationInfo& operation, const CommandEntry& entry, const Arguments& args) {
  const std::string command = operation.command;
  const std::vector<std::string>& operands = args.Operands();
  const bool batch = args.Has(Option::kOutDir);
  const std::string& outDir = args.Value(Option::kOutDir);
  unsigned jobs = std::thread::hardware_concurrency();
  if (jobs == 0) jobs = 1;
  if (args.Has(Option::kJobs) && !batch) return Usage(command, "-j goes with --out-dir");
  if (args.Has(Option::kJobs) && !ParseJobs(args.Value(Option::kJobs), &jobs)) {
    return Usage(command, "-j needs a whole number from 1 to 9999, not '" +
                              args.Value(Option::kJobs) + "'");
  }
  if (!args.TakenBy(entry)) return Usage(command, entry.refusal);
  if (batch) {
    if (operands.empty()) return Usage(command, "--out-dir needs at least one source");
  } else if (operands.size() != 2) {
    return Usage(command, command + " takes a source and a target (or --out-dir DIR SRC...)");
  }
  if (batch && outDir.empty()) return Usage(command, "--out-dir needs a folder");

  if (!batch) {
    const fs::path source = ArgumentPath(operands[0]);
    const fs::path target = ArgumentPath(operands[1]);
    std::error_code error;
    if (fs::exists(target, error) && fs::equivalent(source, target, error)) {
      return Usage(command, "the target is the source; it would be replaced");
    }
  }

  fs::path folder;
  std::string problem;
  SystemLibrary system;
  if (!UseInstallation(args, &folder, &problem) || !system.Load(folder, &problem)) {
    platform::WriteStandardError("tavelin " + command + ": " + problem + "\n");
    return kNoInstallation;
  }
  LogCapture log(folder);

  if (batch) {
    BatchRequest request;
    request.operation = &operation;
    request.outDir = ArgumentPath(outDir);
    request.sources = operands;
    request.jobs = jobs;
    return RunBatch(system, log, request);
  }

  if (const std::optional<Refusal> refusal = CheckCall(operation, operands[0], operands[1])) {
    platform::WriteStandardError(RefusalLine(operation, operands[0], *refusal));
    return refusal->result;
  }
  log.Mark();
  const int32_t result = system.Call(operation, ArgumentPath(operands[0]).u16string(),
                                     ArgumentPath(operands[1]).u16string());
  if (result != RESULT_OK) {
    platform::WriteStandardError("tavelin " + command + ": result " + std::to_string(result) +
                                 ": " + ResultMeaning(result) + "\n" +
                                 ExplainedLogLines(log.LinesSinceMark()));
  }
  return result;
}

int RunInspect(const CommandEntry& entry, const Arguments& args) {
  if (!args.TakenBy(entry)) return Usage("inspect", entry.refusal);
  if (args.Operands().size() != 1) return Usage("inspect", "inspect takes one file");
  fs::path folder;
  std::string problem;
  InstallationMiss miss = InstallationMiss::kNotNamed;
  if (!UseInstallation(args, &folder, &problem, &miss)) folder.clear();
  const std::string& shown = args.Operands()[0];
  const Inspection inspection = InspectContainer(ArgumentPath(shown), folder, problem, miss);
  PrintText(args.Has(Option::kJson) ? InspectionJson(inspection, shown)
                                    : InspectionText(inspection, shown));
  return InspectionStatus(inspection);
}

int RunFingerprint(const CommandEntry& entry, const Arguments& args) {
  if (!args.TakenBy(entry)) return Usage("fingerprint", entry.refusal);
  if (args.Operands().size() != 1) return Usage("fingerprint", "fingerprint takes one file");
  const std::string& shown = args.Operands()[0];
  const fs::path file = ArgumentPath(shown);
  uint64_t size = 0;
  if (!FileSize(file, &size)) {
    platform::WriteStandardError("tavelin fingerprint: " + shown + " cannot be opened\n");
    return RESULT_FAILED;
  }
  if (size < crypto::kFingerprintMinSize) {
    platform::WriteStandardError("tavelin fingerprint: " + shown + " holds " +
                                 std::to_string(size) + " bytes; a fingerprint needs at least " +
                                 std::to_string(crypto::kFingerprintMinSize) + "\n");
    return RESULT_FAILED;
  }
  FileFingerprint finger;
  uint8_t hex[crypto::kFingerprintSize] = {};
  if (!finger.Compute(file, hex)) {
    platform::WriteStandardError("tavelin fingerprint: " + shown + " could not be read whole\n");
    return RESULT_FAILED;
  }
  PrintText(std::string(reinterpret_cast<const char*>(hex), sizeof hex) + "  " + shown + "\n");
  return RESULT_OK;
}

int Main(const std::vector<std::string>& argv) {
  Arguments args;
  std::string problem;
  if (!args.Parse(argv, &problem)) return Usage(args.Command(), problem);
  const std::string& command = args.Command();
  const std::vector<std::string>& operands = args.Operands();

  if (command.empty()) {
    if (args.Has(Option::kVersion)) return PrintText(std::string("tavelin ") + TAVELIN_VERSION + "\n");
    if (args.Has(Option::kHelp)) return PrintText(ProgramHelp());
    return Usage("", "no command given");
  }
  // help takes no options: whatever else is given, it prints a help.
  if (command == "help") {
    if (operands.empty()) return PrintText(ProgramHelp());
    const std::string text = CommandHelp(operands[0]);
    if (operands.size() > 1 || text.empty()) return Usage("help", "no such command: " + operands[0]);
    return PrintText(text);
  }
  const CommandEntry* entry = FindCommand(command);
  if (entry == nullptr) return Usage("", "no such command: " + command);
  if (args.Has(Option::kHelp)) return PrintText(CommandHelp(command));
  if (args.Has(Option::kVersion)) return Usage(command, "--version stands alone");

  if (const OperationInfo* operation = FindOperation(command)) {
    return RunOperation(*operation, *entry, args);
  }
  if (command == "inspect") return RunInspect(*entry, args);
  return RunFingerprint(*entry, args);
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
