#include "commands.h"

#include <iterator>

#include "system_library.h"

namespace tavelin::cli {
namespace {

using command_line::CommandTexts;

constexpr const char kOperationUsage[] =
    "[--install DIR] [--force] [--progress] SRC DST\n"
    "[--install DIR] [--force] [--progress] --out-dir DIR [-j N] SRC...";

constexpr const char kOperationNotes[] =
    "A source that does not exist, a folder, - (standard input or output is not\n"
    "supported) or a container the command does not take is refused before the call,\n"
    "with the result the call would give; so is a target that is a folder, whose\n"
    "folder is missing or may not be written in, or that exists and may not be\n"
    "written. A target that is its source is a usage error, and one that exists is\n"
    "replaced only with --force.\n"
    "On failure one line names the result's meaning and, where the development output\n"
    "library is in use (the file yaroutput.log in the installation folder, or the file\n"
    "YAROUTPUT_LOG names), the log lines the call produced follow it, each with its\n"
    "meaning in English (and the words for a system error or key device code). With\n"
    "several sources a progress line (files and bytes done, rate) is drawn on standard\n"
    "error when it is a terminal (with --progress also when not), each failure gets its\n"
    "line (with -j 1 also its log lines), and a summary goes to standard output. With\n"
    "one source the bytes the call has read are drawn there instead, against the\n"
    "source's size (twice it for a decryption, which checks the whole container before\n"
    "it decrypts it); where the system does not count a program's reads (Wine), the\n"
    "bytes written to the target so far, and before any the time so far.\n";

constexpr const char kOperationExitStatus[] =
    "  the operation's result: 0 the target was written, 1 the operation failed,\n"
    "  2 the source already is a protected container, 3 the source is not one;\n"
    "  with several sources the worst of their results, worst first: 1, 3, 2, 0;\n"
    "  64 a usage error; 69 no installation could be used; 73 a target exists\n"
    "  already (give --force to replace it)\n";

constexpr const char kOperationRefusal[] = "--json belongs to inspect";

// The four operations differ only in their names and words.
constexpr CommandTexts OperationTexts(size_t index, const char* summary) {
  return {.command = kOperations[index].command,
          .summary = summary,
          .usage = kOperationUsage,
          .notes = kOperationNotes,
          .exitStatus = kOperationExitStatus,
          .refusal = kOperationRefusal};
}

constexpr CommandTexts kTexts[] = {
    {.summary = "protect single files that two enterprises exchange",
     .usage = "[--install DIR] COMMAND [OPTIONS] ARGUMENTS\n"
              "help [COMMAND] | --help | --version",
     .notes = "Each of the four operations also takes several sources:\n"
              "  tavelin COMMAND --out-dir DIR [-j N] SRC...\n",
     .exitStatus = kOperationExitStatus,
     .ownOption = "--help",
     .ownWording = "this text; COMMAND --help: the command's"},
    OperationTexts(0, "seal SRC for both enterprises (container version 2)"),
    OperationTexts(1, "open a version-2 container with the current enterprise's key"),
    OperationTexts(2, "sign and seal SRC for the current enterprise (version 1)"),
    OperationTexts(3, "verify and open a version-1 container"),
    {.command = "inspect",
     .summary = "what a container says about itself, without keys",
     .exitStatus =
         "  0 an intact container, 1 a damaged one (a reading operation would refuse it) or\n"
         "  an unreadable file, 3 not a container, 64 a usage error\n",
     .refusal = "--out-dir, -j, --force and --progress belong to the operations",
     .ownOption = "--install",
     .ownWording = "the installation whose keys are looked for (default as for the\n"
                   "operations: TAVELIN_HOME, else this program's folder); without\n"
                   "one, everything but that part is shown"},
    {.command = "fingerprint",
     .summary = "the fingerprint of a public-key file",
     .exitStatus =
         "  0 printed, 1 the file has no fingerprint (too small, unreadable), 64 a usage error\n",
     .refusal = "fingerprint takes no options but --install and --help",
     .ownOption = "--install",
     .ownWording = "taken as by the other commands; a fingerprint needs no\n"
                   "installation"},
    {.command = "status",
     .summary = "whether the installation holds what the operations need",
     .exitStatus =
         "  0 every operation has what it needs, 1 something is missing (each thing is\n"
         "  named) or no installation was found, 64 a usage error\n",
     .refusal = "--out-dir, -j, --force and --progress belong to the operations",
     .ownOption = "--install",
     .ownWording = "the installation to report on (default as for the operations:\n"
                   "TAVELIN_HOME, else this program's folder)"},
};

constexpr const char* kOperationDescriptions[] = {
    "Seals SRC under a fresh random file key that is encrypted to both enterprises,\n"
    "so that either can open it with its key container (DataEncrypt_Export).\n",
    "Opens a version-2 container with the key container of the installation's current\n"
    "enterprise and writes the content to DST (DataDecrypt_Export).\n",
    "Signs and seals SRC for the installation's current enterprise: the file key comes\n"
    "from that enterprise's public-key file (DataEncrypt_Import).\n",
    "Verifies a version-1 container against its signer's public-key file and writes\n"
    "the content to DST (DataDecrypt_Import).\n",
};

}  // namespace

HostCommandLine::HostCommandLine(std::function<std::string(const HostCommandLine&)> versionDetails)
    : Program("tavelin", TAVELIN_VERSION,
              "Protects single files through the system of an installation folder, which the\n"
              "program loads as any host does.\n",
              kTexts),
      install(AddOption(
          "--install", "DIR",
          "the installation folder: the system library beside its companion\n"
          "libraries, and cer/ with cer.ini and the keys. Default: the folder\n"
          "that the environment variable TAVELIN_HOME names, else this\n"
          "program's folder; a folder counts only when it holds the system\n"
          "library and cer/cer.ini",
          true)),
      outDir(AddOption(
          "--out-dir", "DIR",
          "several sources: write each target into DIR (made if missing),\n"
          "named after its source with \".tvl\" added when encrypting, and\n"
          "when decrypting with \".tvl\" taken off (\".out\" added to a name\n"
          "without it). A target that would replace a source, or that an\n"
          "earlier source already claims, is not written (result 1)",
          false)),
      jobs(AddOption(
          "-j,--jobs", "N",
          "several sources: run N files at once (default: the number of\n"
          "cores{cores}); at most N files are held in memory at a time.\n"
          "It speeds up export-encrypt; decrypting and import-encrypt run\n"
          "their key steps one at a time (the key device's one container),\n"
          "so for them -j helps only with large files",
          false)),
      force(AddOption("--force", nullptr,
                      "replace a target that exists already. Without it an existing\n"
                      "target is refused (exit status 73), and with several sources\n"
                      "nothing is written while any of their targets exists",
                      false)),
      progress(AddOption("--progress", nullptr,
                         "draw the progress on standard error even when it is no terminal\n"
                         "(a pipe, a log file): a line of its own each second instead of\n"
                         "one line redrawn in place",
                         false)),
      json(AddOption("--json", nullptr, "print one JSON object instead of text", false)) {
  jobs->needs(outDir);
  CheckNumber(jobs, {1, 9999, "-j needs a whole number from {lowest} to {highest}, not '{value}'"});
  const CLI::Option* help = AddHelpOption("--help,-h", "this text");
  AddVersionOption("--version,-V",
                   "the program's version, and the system library it would load\n"
                   "(by the installation lookup) with that library's version",
                   versionDetails ? [this, versionDetails] { return versionDetails(*this); }
                                  : std::function<std::string()>());
  for (size_t i = 0; i < std::size(kOperations); ++i) {
    AddCommand(kOperations[i].command, "SRC DST", kOperationDescriptions[i],
               {install, outDir, jobs, force, progress, help});
  }
  AddCommand("inspect", "FILE",
             "Shows what a container says about itself, without any key or PIN: the header\n"
             "fields, each record (slot, length, offset, whether its range lies inside the\n"
             "file), the content's length, the checksum verdict, who can open it, whether the\n"
             "installation holds what opening it takes, and what protection its version gives.\n",
             {install, json, help});
  // --install is the program's option, taken by every command; fingerprint needs no
  // installation and ignores it.
  AddCommand("fingerprint", "FILE",
             "Prints the 32-character fingerprint that version-1 containers take from a\n"
             "public-key file, followed by the file's name, so that operators of two\n"
             "installations can check that they hold the same file. A file needs at least\n"
             "512 bytes to have one.\n",
             {install, help});
  AddCommand("status", "",
             "Reports on the installation the operations would use: its folder and how it was\n"
             "found, the libraries beside the system library and the system library's version,\n"
             "the current enterprise, each profile's public-key and key container files, whether\n"
             "the PIN setting is present and protected as the system requires (it is read as\n"
             "the system reads it, never shown), and the development output library's log file\n"
             "and whether this user may write it. Nothing is changed and no key is loaded.\n",
             {install, json, help});
  AddHelpCommand();
}

}  // namespace tavelin::cli
