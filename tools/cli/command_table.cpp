#include "command_table.h"

#include "system_library.h"

namespace tavelin::cli {
namespace {

using command_line::Bit;
using command_line::CommandEntry;
using command_line::OptionEntry;
using command_line::OptionSet;
using command_line::Place;

constexpr OptionEntry kOptions[kOptionCount] = {
    {.id = Place(Option::kInstall),
     .name = "--install",
     .value = "DIR",
     .help = "the installation folder: the system library beside its companion\n"
             "libraries, and cer/ with cer.ini and the keys. Default: the folder\n"
             "that the environment variable TAVELIN_HOME names, else this\n"
             "program's folder; a folder counts only when it holds the system\n"
             "library and cer/cer.ini"},
    {.id = Place(Option::kOutDir),
     .name = "--out-dir",
     .value = "DIR",
     .help = "several sources: write each target into DIR (made if missing),\n"
             "named after its source with \".tvl\" added when encrypting, and\n"
             "when decrypting with \".tvl\" taken off (\".out\" added to a name\n"
             "without it). A target that would replace a source, or that an\n"
             "earlier source already claims, is not written (result 1)"},
    {.id = Place(Option::kJobs),
     .name = "-j",
     .alias = "--jobs",
     .value = "N",
     .help = "several sources: run N files at once (default: the number of\n"
             "cores{cores}); at most N files are held in memory at a time.\n"
             "It speeds up export-encrypt; decrypting and import-encrypt run\n"
             "their key steps one at a time (the key device's one container),\n"
             "so for them -j helps only with large files",
     .number = {1, 9999, "-j needs a whole number from {lowest} to {highest}, not '{value}'"},
     .needs = Place(Option::kOutDir)},
    {.id = Place(Option::kForce),
     .name = "--force",
     .help = "replace a target that exists already. Without it an existing\n"
             "target is refused (exit status 73), and with several sources\n"
             "nothing is written while any of their targets exists"},
    {.id = Place(Option::kProgress),
     .name = "--progress",
     .help = "draw the progress on standard error even when it is no terminal\n"
             "(a pipe, a log file): a line of its own each second instead of\n"
             "one line redrawn in place"},
    {.id = Place(Option::kJson), .name = "--json", .help = "print one JSON object instead of text"},
    {.id = Place(Option::kHelp), .name = "--help", .alias = "-h", .help = "this text"},
    {.id = Place(Option::kVersion),
     .name = "--version",
     .alias = "-V",
     .help = "the program's version, and the system library it would load\n"
             "(by the installation lookup) with that library's version"},
};
static_assert(command_line::RowsInPlace(kOptions));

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

constexpr OptionSet kOperationOptions = Bit(Option::kInstall) | Bit(Option::kOutDir) |
                                        Bit(Option::kJobs) | Bit(Option::kForce) |
                                        Bit(Option::kProgress) | Bit(Option::kHelp);
constexpr const char kOperationRefusal[] = "--json belongs to inspect";

// The four operations differ only in their names and words.
constexpr CommandEntry OperationEntry(size_t index, const char* summary, const char* description) {
  return {.name = kOperations[index].command,
          .operands = "SRC DST",
          .usage = kOperationUsage,
          .summary = summary,
          .description = description,
          .notes = kOperationNotes,
          .exitStatus = kOperationExitStatus,
          .options = kOperationOptions,
          .refusal = kOperationRefusal};
}

constexpr CommandEntry kCommands[] = {
    OperationEntry(0, "seal SRC for both enterprises (container version 2)",
                   "Seals SRC under a fresh random file key that is encrypted to both enterprises,\n"
                   "so that either can open it with its key container (DataEncrypt_Export).\n"),
    OperationEntry(1, "open a version-2 container with the current enterprise's key",
                   "Opens a version-2 container with the key container of the installation's current\n"
                   "enterprise and writes the content to DST (DataDecrypt_Export).\n"),
    OperationEntry(2, "sign and seal SRC for the current enterprise (version 1)",
                   "Signs and seals SRC for the installation's current enterprise: the file key comes\n"
                   "from that enterprise's public-key file (DataEncrypt_Import).\n"),
    OperationEntry(3, "verify and open a version-1 container",
                   "Verifies a version-1 container against its signer's public-key file and writes\n"
                   "the content to DST (DataDecrypt_Import).\n"),
    {.name = "inspect",
     .operands = "FILE",
     .summary = "what a container says about itself, without keys",
     .description =
     "Shows what a container says about itself, without any key or PIN: the header\n"
     "fields, each record (slot, length, offset, whether its range lies inside the\n"
     "file), the content's length, the checksum verdict, who can open it, whether the\n"
     "installation holds what opening it takes, and what protection its version gives.\n",
     .exitStatus =
     "  0 an intact container, 1 a damaged one (a reading operation would refuse it) or\n"
     "  an unreadable file, 3 not a container, 64 a usage error\n",
     .options = Bit(Option::kInstall) | Bit(Option::kJson) | Bit(Option::kHelp),
     .refusal = "--out-dir, -j, --force and --progress belong to the operations",
     .ownWording = {Place(Option::kInstall),
      "the installation whose keys are looked for (default as for the\n"
      "operations: TAVELIN_HOME, else this program's folder); without\n"
      "one, everything but that part is shown"}},
    {.name = "fingerprint",
     .operands = "FILE",
     .summary = "the fingerprint of a public-key file",
     .description =
     "Prints the 32-character fingerprint that version-1 containers take from a\n"
     "public-key file, followed by the file's name, so that operators of two\n"
     "installations can check that they hold the same file. A file needs at least\n"
     "512 bytes to have one.\n",
     .exitStatus =
     "  0 printed, 1 the file has no fingerprint (too small, unreadable), 64 a usage error\n",
     // --install is the program's option, taken by every command; this one needs no
     // installation and ignores it.
     .options = Bit(Option::kInstall) | Bit(Option::kHelp),
     .refusal = "fingerprint takes no options but --install and --help",
     .ownWording = {Place(Option::kInstall), "taken as by the other commands; a fingerprint needs no\n"
                               "installation"}},
    {.name = "status",
     .summary = "whether the installation holds what the operations need",
     .description =
     "Reports on the installation the operations would use: its folder and how it was\n"
     "found, the libraries beside the system library and the system library's version,\n"
     "the current enterprise, each profile's public-key and key container files, whether\n"
     "the PIN setting is present and protected as the system requires (it is read as\n"
     "the system reads it, never shown), and the development output library's log file\n"
     "and whether this user may write it. Nothing is changed and no key is loaded.\n",
     .exitStatus =
     "  0 every operation has what it needs, 1 something is missing (each thing is\n"
     "  named) or no installation was found, 64 a usage error\n",
     .options = Bit(Option::kInstall) | Bit(Option::kJson) | Bit(Option::kHelp),
     .refusal = "--out-dir, -j, --force and --progress belong to the operations",
     .ownWording = {Place(Option::kInstall),
      "the installation to report on (default as for the operations:\n"
      "TAVELIN_HOME, else this program's folder)"}},
    command_line::kHelpCommand,
};

constexpr command_line::ProgramTable kTable = {
    "tavelin",
    TAVELIN_VERSION,
    kOptions,
    Place(Option::kHelp),
    Place(Option::kVersion),
    kCommands,
    {.name = "",
     .operands = "COMMAND [OPTIONS] ARGUMENTS",
     .usage = "[--install DIR] COMMAND [OPTIONS] ARGUMENTS\n"
              "help [COMMAND] | --help | --version",
     .summary = "protect single files that two enterprises exchange",
     .description =
     "Protects single files through the system of an installation folder, which the\n"
     "program loads as any host does.\n",
     .notes =
     "Each of the four operations also takes several sources:\n"
     "  tavelin COMMAND --out-dir DIR [-j N] SRC...\n",
     .exitStatus = kOperationExitStatus,
     .options = Bit(Option::kInstall) | Bit(Option::kHelp) | Bit(Option::kVersion),
     .ownWording = {Place(Option::kHelp), "this text; COMMAND --help: the command's"}},
    VersionDetails,
};

}  // namespace

const command_line::ProgramTable& CommandTable() { return kTable; }

}  // namespace tavelin::cli
