#include "help.h"

#include <thread>


namespace tavelin::cli {
namespace {

const char kInstallOption[] =
    "  --install DIR  the installation folder: the system library beside its companion\n"
    "                 libraries, and cer/ with cer.ini and the keys. Default: this\n"
    "                 program's folder when it holds the system library, else the folder\n"
    "                 that the environment variable TAVELIN_HOME names\n";

const char kExitStatus[] =
    "exit status:\n"
    "  the operation's result: 0 the target was written, 1 the operation failed,\n"
    "  2 the source already is a protected container, 3 the source is not one;\n"
    "  with several sources the worst of their results, worst first: 1, 3, 2, 0;\n"
    "  64 a usage error; 69 no installation could be used\n";

struct OperationText {
  const char* command;
  const char* summary;
  const char* description;
};

constexpr OperationText kOperationTexts[4] = {
    {"export-encrypt", "seal SRC for both enterprises (container version 2)",
     "Seals SRC under a fresh random file key that is encrypted to both enterprises,\n"
     "so that either can open it with its key container (DataEncrypt_Export).\n"},
    {"export-decrypt", "open a version-2 container with the current enterprise's key",
     "Opens a version-2 container with the key container of the installation's current\n"
     "enterprise and writes the content to DST (DataDecrypt_Export).\n"},
    {"import-encrypt", "sign and seal SRC for the current enterprise (version 1)",
     "Signs and seals SRC for the installation's current enterprise: the file key comes\n"
     "from that enterprise's public-key file (DataEncrypt_Import).\n"},
    {"import-decrypt", "verify and open a version-1 container",
     "Verifies a version-1 container against its signer's public-key file and writes\n"
     "the content to DST (DataDecrypt_Import).\n"},
};

std::string OperationHelp(const OperationText& text) {
  const std::string command = text.command;
  const unsigned cores = std::thread::hardware_concurrency();
  return "usage: tavelin " + command + " [--install DIR] SRC DST\n" +
         "       tavelin " + command + " [--install DIR] --out-dir DIR [-j N] SRC...\n\n" +
         text.description +
         "\n"
         "options:\n" +
         kInstallOption +
         "  --out-dir DIR  several sources: write each target into DIR (made if missing),\n"
         "                 named after its source with \".tvl\" added when encrypting, and\n"
         "                 when decrypting with \".tvl\" taken off (\".out\" added to a name\n"
         "                 without it). A target that would replace a source, or that an\n"
         "                 earlier source already claims, is not written (result 1)\n"
         "  -j N           several sources: run N files at once (default: the number of\n"
         "                 cores, " +
         std::to_string(cores == 0 ? 1 : cores) +
         " here); at most N files are held in memory at a time\n"
         "  --help         this text\n"
         "\n"
         "On failure one line names the result's meaning and, where the development output\n"
         "library is in use (the file yaroutput.log in the installation folder, or the file\n"
         "YAROUTPUT_LOG names), the log lines the call produced follow it. With several\n"
         "sources a progress line (files and bytes done, rate) is drawn on standard error\n"
         "when it is a terminal, each failure gets its line (with -j 1 also its log lines),\n"
         "and a summary goes to standard output.\n\n" +
         kExitStatus;
}

const char kInspectHelp[] =
    "usage: tavelin inspect [--install DIR] [--json] FILE\n"
    "\n"
    "Shows what a container says about itself, without any key or PIN: the header\n"
    "fields, each record (slot, length, offset, whether its range lies inside the\n"
    "file), the content's length, the checksum verdict, who can open it, whether the\n"
    "installation holds what opening it takes, and what protection its version gives.\n"
    "\n"
    "options:\n"
    "  --install DIR  the installation whose keys are looked for (default as for the\n"
    "                 operations: this program's folder, else TAVELIN_HOME); without\n"
    "                 one, everything but that part is shown\n"
    "  --json         print one JSON object instead of text\n"
    "  --help         this text\n"
    "\n"
    "exit status:\n"
    "  0 an intact container, 1 a damaged one (a reading operation would refuse it) or\n"
    "  an unreadable file, 3 not a container, 64 a usage error\n";

const char kFingerprintHelp[] =
    "usage: tavelin fingerprint FILE\n"
    "\n"
    "Prints the 32-character fingerprint that version-1 containers take from a\n"
    "public-key file, followed by the file's name, so that operators of two\n"
    "installations can check that they hold the same file. A file needs at least\n"
    "512 bytes to have one.\n"
    "\n"
    "options:\n"
    "  --help  this text\n"
    "\n"
    "exit status:\n"
    "  0 printed, 1 the file has no fingerprint (too small, unreadable), 64 a usage error\n";

const char kHelpHelp[] =
    "usage: tavelin help [COMMAND]\n"
    "\n"
    "Prints the program's help, or a command's (as COMMAND --help does).\n";

}  // namespace

std::string ProgramHelp() {
  std::string text =
      "usage: tavelin [--install DIR] COMMAND [OPTIONS] ARGUMENTS\n"
      "       tavelin help [COMMAND] | --help | --version\n"
      "\n"
      "Protects single files through the system of an installation folder, which the\n"
      "program loads as any host does.\n"
      "\n"
      "commands:\n";
  for (const OperationText& operation : kOperationTexts) {
    std::string line = std::string("  ") + operation.command + " SRC DST";
    line.append(line.size() < 30 ? 30 - line.size() : 1, ' ');
    text += line + operation.summary + "\n";
  }
  text +=
      "  inspect FILE [--json]       what a container says about itself, without keys\n"
      "  fingerprint FILE            the fingerprint of a public-key file\n"
      "  help [COMMAND]              this text, or a command's\n"
      "\n"
      "Each of the four operations also takes several sources:\n"
      "  tavelin COMMAND --out-dir DIR [-j N] SRC...\n"
      "\n"
      "options:\n" +
      std::string(kInstallOption) +
      "  --help         this text; COMMAND --help: the command's\n"
      "  --version      the program's version\n"
      "\n" +
      kExitStatus;
  return text;
}

std::string CommandHelp(std::string_view command) {
  for (const OperationText& operation : kOperationTexts) {
    if (command == operation.command) return OperationHelp(operation);
  }
  if (command == "inspect") return kInspectHelp;
  if (command == "fingerprint") return kFingerprintHelp;
  if (command == "help") return kHelpHelp;
  return {};
}

}  // namespace tavelin::cli
