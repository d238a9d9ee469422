// tavelin-devkit: installation folders for the development key device. Its words and what
// it prints are UTF-8; folders reach the file system as UTF-16 (see platform::ProgramMain).
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "config/cert_profile.h"
#include "devkit/commands.h"
#include "devkit/installation_check.h"
#include "devkit/provisioning.h"
#include "platform/host_services.h"

namespace {

using tavelin::devkit::DevkitCommandLine;
using tavelin::devkit::Options;
using tavelin::devkit::Outcome;
namespace platform = tavelin::platform;

constexpr int kFailed = 1;

int Fail(const std::string& message) {
  platform::WriteStandardError("tavelin-devkit: " + message + "\n");
  return kFailed;
}

int Report(const Outcome& outcome, const std::string& success) {
  if (!outcome.ok) return Fail(outcome.message);
  platform::WriteStandardOutput(success + "\n");
  return 0;
}

// A folder named on the command line (UTF-8).
std::filesystem::path Folder(const std::string& word) {
  return std::filesystem::path(platform::Utf8ToWide(word));
}

// A word of a command line to be copied: quoted when it holds a blank.
std::string Word(const std::string& word) {
  return word.find_first_of(" \t") == std::string::npos ? word : "\"" + word + "\"";
}

// The host program beside this one, as this one was named (a folder given or none: then
// found on the PATH as this one was), and the --install it needs for `folder`: none for
// this program's own folder, which it takes by itself.
std::string HostCommand(const std::string& program, const std::string& folder) {
  const std::filesystem::path self(platform::ProgramFileName());
  // tavelin.exe beside tavelin-devkit.exe: named whole, as a shell other than cmd needs it.
  const std::u16string file = u"tavelin" + self.extension().u16string();
  const std::filesystem::path named = Folder(program).parent_path();
  const std::string host =
      named.empty() ? "tavelin" : platform::WideToUtf8((named / file).u16string());
  const std::filesystem::path own = self.parent_path();
  std::error_code error;
  if (std::filesystem::equivalent(Folder(folder), own, error)) return Word(host);
  return Word(host) + " --install " + Word(folder);
}

// The new PIN: on a terminal typed twice without echo, the two the same; else one line of
// standard input.
bool ReadNewPin(std::string* pin, std::string* problem) {
  if (!platform::StandardInputIsTerminal()) {
    std::getline(std::cin, *pin);
    if (!pin->empty() && pin->back() == '\r') pin->pop_back();
    return true;
  }
  std::string again;
  if (!platform::ReadLineUnechoed("new PIN: ", pin) ||
      !platform::ReadLineUnechoed("the new PIN again: ", &again)) {
    *problem = "no PIN was typed";
    return false;
  }
  if (*pin != again) {
    *problem = "the two PINs typed differ; nothing was changed";
    return false;
  }
  return true;
}

// The key device's verdict on each key file of the installation in `folder`, one per line.
int Check(const std::string& folder) {
  const tavelin::devkit::InstallationCheck check =
      tavelin::devkit::CheckInstallation(Folder(folder));
  if (!check.installation) {
    return Fail(folder + " is no installation (it holds no cer/cer.ini)");
  }
  std::string text;
  for (const std::string& line : check.lines) text += line + "\n";
  text += check.findings == 0 ? "the key device takes every key file there\n"
                              : std::to_string(check.findings) +
                                    (check.findings == 1 ? " key file" : " key files") +
                                    " refused by the key device\n";
  platform::WriteStandardOutput(text);
  return check.findings == 0 ? 0 : kFailed;
}

// The key containers' current PIN, asked for when the PIN setting no longer holds it: at a
// terminal without echo, else the line after the new PIN on standard input.
bool ReadCurrentPin(std::string* pin, std::string* problem) {
  if (!platform::StandardInputIsTerminal()) {
    if (!std::getline(std::cin, *pin)) {
      *problem = "give the containers' current PIN on the line after the new one";
      return false;
    }
    if (!pin->empty() && pin->back() == '\r') pin->pop_back();
    return true;
  }
  if (!platform::ReadLineUnechoed("the PIN setting does not unlock the key containers; "
                                  "their current PIN: ",
                                  pin)) {
    *problem = "no current PIN was typed";
    return false;
  }
  return true;
}

int Run(const std::vector<std::string>& argv) {
  DevkitCommandLine args;
  int status = 0;
  if (!args.Parse(argv, &status)) return status;
  const std::string& command = args.CommandName();
  const std::vector<std::string>& words = args.Operands();

  Options options;
  options.force = args.Has(args.force);
  // The command line holds the number to its range.
  if (args.Has(args.pinIterations)) options.pinIterations = args.Number(args.pinIterations);

  // An empty name would be the current folder to the file system, which is rarely meant.
  for (const std::string& word : words) {
    if (word.empty()) {
      return args.UsageError(command, "a folder's name is empty (for the current folder write .)");
    }
  }

  if (command == "init") {
    if (words.size() != 1) return args.UsageError(command, "init takes one folder");
    return Report(tavelin::devkit::InitInstallation(Folder(words[0]), options),
                  "made an installation in " + words[0] + " (current enterprise YAR)\n" +
                      "seal a file with it: " + HostCommand(argv[0], words[0]) +
                      " export-encrypt FILE FILE.tvl");
  }
  if (command == "init-pair") {
    if (words.size() != 2) return args.UsageError(command, "init-pair takes two folders");
    if (tavelin::devkit::NameOneFolder(Folder(words[0]), Folder(words[1]))) {
      return args.UsageError(command,
                             words[0] + " and " + words[1] + " are one folder; a pair takes two");
    }
    return Report(tavelin::devkit::InitPair(Folder(words[0]), Folder(words[1]), options),
                  "made " + words[0] + " (YAR) and " + words[1] + " (01)\n" +
                      "seal a file at " + words[0] + " for both: " + HostCommand(argv[0], words[0]) +
                      " export-encrypt FILE FILE.tvl\n" + "and open it at " + words[1] + ": " +
                      HostCommand(argv[0], words[1]) + " export-decrypt FILE.tvl FILE");
  }
  if (command == "use") {
    if (words.size() != 2) {
      return args.UsageError(command, "use takes a folder and " + tavelin::AcceptedCurrentIds());
    }
    if (tavelin::SlotOfCurrentId(words[1]) < 0) {
      return args.UsageError(command, "the current id is " + tavelin::AcceptedCurrentIds() +
                                " (exactly so), not " + words[1]);
    }
    return Report(tavelin::devkit::UseEnterprise(Folder(words[0]), words[1]),
                  "the current enterprise of " + words[0] + " is " + words[1]);
  }
  if (command == "check") {
    if (words.size() != 1) return args.UsageError(command, "check takes one folder");
    return Check(words[0]);
  }
  // set-pin
  if (words.size() != 1) return args.UsageError(command, "set-pin takes one folder");
  if (const Outcome usable = tavelin::devkit::CheckPinFolder(Folder(words[0])); !usable.ok) {
    return Fail(usable.message);
  }
  std::string pin, problem;
  if (!ReadNewPin(&pin, &problem)) return Fail(problem);
  Outcome done = tavelin::devkit::SetPin(Folder(words[0]), pin);
  if (done.wrongPin) {
    std::string current;
    if (!ReadCurrentPin(&current, &problem)) return Fail(done.message + "; " + problem);
    done = tavelin::devkit::SetPin(Folder(words[0]), pin, &current);
  }
  return Report(done, "the key containers of " + words[0] + " take the new PIN");
}

}  // namespace

int tavelin::platform::ProgramMain(const std::vector<std::string>& arguments) {
  try {
    return Run(arguments);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}
