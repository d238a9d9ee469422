// tavelin-devkit: installation folders for the development key device. Its words and what
// it prints are UTF-8; folders reach the file system as UTF-16 (see platform::ProgramMain).
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "devkit/provisioning.h"
#include "keydevice/provisioning.h"
#include "platform/platform.h"

namespace {

using tavelin::devkit::Options;
using tavelin::devkit::Outcome;
namespace platform = tavelin::platform;

constexpr int kUsageError = 64;

const char kUsage[] =
    "usage: tavelin-devkit COMMAND ...\n"
    "\n"
    "Makes installation folders for the development key device.\n"
    "\n"
    "commands:\n"
    "  init DIR [--force] [--pin-iterations N]\n"
    "      lay out one installation in DIR: the system library and both stand-ins\n"
    "      from this program's folder, the keys of both enterprises (YAR and 01),\n"
    "      cer/cer.ini with current id YAR, and the PIN setting\n"
    "  init-pair DIR_A DIR_B [--force] [--pin-iterations N]\n"
    "      two organisations: DIR_A holds YAR's key container and is current YAR,\n"
    "      DIR_B holds 01's and is current 01; both hold both public-key files\n"
    "  use DIR YAR|01\n"
    "      set the current enterprise of the installation in DIR\n"
    "  set-pin DIR\n"
    "      read a new PIN (1 to 16 characters) from standard input, re-seal the\n"
    "      installation's key containers under it and write the PIN setting\n"
    "\n"
    "options:\n"
    "  --force             replace keys and settings that exist already\n"
    "  --pin-iterations N  PBKDF2 iterations for new key containers\n"
    "  --help, --version\n";

int Fail(const std::string& message) {
  platform::WriteStandardError("tavelin-devkit: " + message + "\n");
  return 1;
}

int Usage(const std::string& message) {
  platform::WriteStandardError("tavelin-devkit: " + message + "\n" + kUsage);
  return kUsageError;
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

int Run(const std::vector<std::string>& argv) {
  std::vector<std::string> words;
  Options options;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      platform::WriteStandardOutput(kUsage);
      return 0;
    } else if (arg == "--version") {
      platform::WriteStandardOutput(std::string("tavelin-devkit ") + TAVELIN_VERSION + "\n");
      return 0;
    } else if (arg == "--force") {
      options.force = true;
    } else if (arg == "--pin-iterations") {
      if (i + 1 >= argv.size()) return Usage("--pin-iterations needs a number");
      char* end = nullptr;
      const unsigned long n = std::strtoul(argv[++i].c_str(), &end, 10);
      if (*end != '\0' || n == 0 || n > ipk2qzt::kHighestPinIterations) {
        return Usage("--pin-iterations takes a number from 1000 to " +
                     std::to_string(ipk2qzt::kHighestPinIterations));
      }
      options.pinIterations = static_cast<uint32_t>(n);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      words.push_back(arg);
    }
  }
  if (words.empty()) return Usage("no command");

  const std::string& command = words[0];
  if (command == "init" && words.size() == 2) {
    return Report(tavelin::devkit::InitInstallation(Folder(words[1]), options),
                  "made an installation in " + words[1] + " (current enterprise YAR)");
  }
  if (command == "init-pair" && words.size() == 3) {
    return Report(tavelin::devkit::InitPair(Folder(words[1]), Folder(words[2]), options),
                  "made " + words[1] + " (YAR) and " + words[2] + " (01)");
  }
  if (command == "use" && words.size() == 3) {
    return Report(tavelin::devkit::UseEnterprise(Folder(words[1]), words[2]),
                  "the current enterprise of " + words[1] + " is " + words[2]);
  }
  if (command == "set-pin" && words.size() == 2) {
    std::string pin;
    std::getline(std::cin, pin);
    if (!pin.empty() && pin.back() == '\r') pin.pop_back();
    return Report(tavelin::devkit::SetPin(Folder(words[1]), pin),
                  "the key containers of " + words[1] + " take the new PIN");
  }
  return Usage("wrong command or arguments: " + command);
}

}  // namespace

int tavelin::platform::ProgramMain(const std::vector<std::string>& arguments) {
  try {
    return Run(arguments);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}
