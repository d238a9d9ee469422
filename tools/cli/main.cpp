// tavelin: the host program. It loads the system library of an installation folder by
// path, as any host does, and calls the four operations through their exports; inspect and
// fingerprint read files without any key. Its words and what it prints are UTF-8 (see
// paths.h).
#include <string>
#include <thread>
#include <vector>

#include "batch.h"
#include "crypto/file_finger.h"
#include "help.h"
#include "inspect.h"
#include "inspection_json.h"
#include "inspection_text.h"
#include "paths.h"
#include "platform/platform.h"
#include "system_library.h"

namespace tavelin::cli {
namespace {

constexpr int kUsageError = 64;
constexpr int kNoInstallation = 69;

struct Arguments {
  std::string command;
  std::vector<std::string> positional;
  std::string install, outDir, jobs;
  bool hasInstall = false, hasOutDir = false, hasJobs = false;
  bool json = false, help = false, version = false;
};


int Usage(const std::string& command, const std::string& message) {
  const std::string see = command.empty() || CommandHelp(command).empty()
                              ? "see 'tavelin --help'\n"
                              : "see 'tavelin " + command + " --help'\n";
  platform::WriteStandardError("tavelin: " + message + "\n" + see);
  return kUsageError;
}

// Options may stand anywhere; "--" ends them. An option's value follows it or its "=".
bool Parse(const std::vector<std::string>& argv, Arguments* args, std::string* problem) {
  bool optionsEnded = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string word = argv[i];
    if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
      if (args->command.empty()) {
        args->command = word;
      } else {
        args->positional.push_back(word);
      }
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    const size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    auto value = [&](std::string* out, bool* present) {
      if (*present) {
        *problem = name + " is given twice";
        return false;
      }
      if (equals != std::string::npos) {
        *out = word.substr(equals + 1);
      } else if (i + 1 < argv.size()) {
        *out = argv[++i];
      } else {
        *problem = name + " needs a value";
        return false;
      }
      *present = true;
      return true;
    };
    if (name == "--install") {
      if (!value(&args->install, &args->hasInstall)) return false;
    } else if (name == "--out-dir") {
      if (!value(&args->outDir, &args->hasOutDir)) return false;
    } else if (name == "-j" || name == "--jobs") {
      if (!value(&args->jobs, &args->hasJobs)) return false;
    } else if (word.size() > 2 && word.compare(0, 2, "-j") == 0 && word[2] != '-') {
      if (args->hasJobs) {
        *problem = "-j is given twice";
        return false;
      }
      args->jobs = word.substr(2);
      args->hasJobs = true;
    } else if (word == "--json") {
      args->json = true;
    } else if (word == "--help" || word == "-h") {
      args->help = true;
    } else if (word == "--version") {
      args->version = true;
    } else {
      *problem = "unknown option " + word;
      return false;
    }
  }
  return true;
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

bool UseInstallation(const Arguments& args, fs::path* folder, std::string* problem) {
  return FindInstallation(args.hasInstall ? ArgumentPath(args.install) : fs::path(), folder,
                          problem);
}

int RunOperation(const OperationInfo& operation, const Arguments& args) {
  const std::string command = operation.command;
  unsigned jobs = std::thread::hardware_concurrency();
  if (jobs == 0) jobs = 1;
  if (args.hasJobs && !args.hasOutDir) return Usage(command, "-j goes with --out-dir");
  if (args.hasJobs && !ParseJobs(args.jobs, &jobs)) {
    return Usage(command, "-j needs a whole number from 1 to 9999, not '" + args.jobs + "'");
  }
  if (args.json) return Usage(command, "--json belongs to inspect");
  if (args.hasOutDir) {
    if (args.positional.empty()) return Usage(command, "--out-dir needs at least one source");
  } else if (args.positional.size() != 2) {
    return Usage(command, command + " takes a source and a target (or --out-dir DIR SRC...)");
  }
  if (args.hasOutDir && args.outDir.empty()) return Usage(command, "--out-dir needs a folder");

  if (!args.hasOutDir) {
    const fs::path source = ArgumentPath(args.positional[0]);
    const fs::path target = ArgumentPath(args.positional[1]);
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

  if (args.hasOutDir) {
    BatchRequest request;
    request.operation = &operation;
    request.outDir = ArgumentPath(args.outDir);
    request.sources = args.positional;
    request.jobs = jobs;
    return RunBatch(system, log, request);
  }

  log.Mark();
  const int32_t result = system.Call(operation, ArgumentPath(args.positional[0]).u16string(),
                                     ArgumentPath(args.positional[1]).u16string());
  if (result != RESULT_OK) {
    std::string text = "tavelin " + command + ": result " + std::to_string(result) + ": " +
                       ResultMeaning(result) + "\n";
    for (const std::string& line : log.LinesSinceMark()) text += "  log: " + line + "\n";
    platform::WriteStandardError(text);
  }
  return result;
}

int RunInspect(const Arguments& args) {
  if (args.hasOutDir || args.hasJobs) return Usage("inspect", "--out-dir and -j belong to the operations");
  if (args.positional.size() != 1) return Usage("inspect", "inspect takes one file");
  fs::path folder;
  std::string problem;
  if (!UseInstallation(args, &folder, &problem)) folder.clear();
  const Inspection inspection =
      InspectContainer(ArgumentPath(args.positional[0]), folder, problem);
  const std::string& shown = args.positional[0];
  PrintText(args.json ? InspectionJson(inspection, shown) : InspectionText(inspection, shown));
  return InspectionStatus(inspection);
}

int RunFingerprint(const Arguments& args) {
  if (args.hasOutDir || args.hasJobs || args.json || args.hasInstall) {
    return Usage("fingerprint", "fingerprint takes no options but --help");
  }
  if (args.positional.size() != 1) return Usage("fingerprint", "fingerprint takes one file");
  const std::string& shown = args.positional[0];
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
  if (!Parse(argv, &args, &problem)) return Usage(args.command, problem);

  if (args.command.empty()) {
    if (args.version) return PrintText(std::string("tavelin ") + TAVELIN_VERSION + "\n");
    if (args.help) return PrintText(ProgramHelp());
    return Usage("", "no command given");
  }
  if (args.command == "help") {
    if (args.positional.empty()) return PrintText(ProgramHelp());
    const std::string text = CommandHelp(args.positional[0]);
    if (args.positional.size() > 1 || text.empty()) {
      return Usage("help", "no such command: " + args.positional[0]);
    }
    return PrintText(text);
  }
  const std::string help = CommandHelp(args.command);
  if (help.empty()) return Usage("", "no such command: " + args.command);
  if (args.help) return PrintText(help);
  if (args.version) return Usage(args.command, "--version stands alone");

  if (const OperationInfo* operation = FindOperation(args.command)) {
    return RunOperation(*operation, args);
  }
  if (args.command == "inspect") return RunInspect(args);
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
