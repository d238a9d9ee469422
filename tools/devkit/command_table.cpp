#include "devkit/command_table.h"

#include "keydevice/provisioning.h"

namespace tavelin::devkit {
namespace {

using command_line::Bit;
using command_line::CommandEntry;
using command_line::OptionEntry;
using command_line::OptionSet;
using command_line::Place;

constexpr OptionEntry kOptions[kOptionCount] = {
    {.id = Place(Option::kForce),
     .name = "--force",
     .help = "replace keys and settings that exist already"},
    {.id = Place(Option::kPinIterations),
     .name = "--pin-iterations",
     .value = "N",
     .help = "PBKDF2 iterations for new key containers",
     .number = {ipk2qzt::kLowestPinIterations, ipk2qzt::kHighestPinIterations,
                "--pin-iterations takes a number from {lowest} to {highest}"}},
    {.id = Place(Option::kHelp), .name = "--help", .alias = "-h", .help = "this text"},
    {.id = Place(Option::kVersion), .name = "--version", .alias = "-V", .help = "the program's version"},
};
static_assert(command_line::RowsInPlace(kOptions));

constexpr const char kExitStatus[] =
    "  0 done, 1 refused or failed (the message says why), 64 a usage error\n";

constexpr const char kLayingOutNotes[] =
    "Keys and settings that exist already are never replaced without --force. Before\n"
    "it writes anything the command checks what it needs: the system library and\n"
    "both stand-ins beside this program, and every folder free of keys.\n";

constexpr OptionSet kLayingOutOptions =
    Bit(Option::kForce) | Bit(Option::kPinIterations) | Bit(Option::kHelp);

constexpr CommandEntry kCommands[] = {
    {.name = "init",
     .operands = "DIR",
     .summary = "one installation holding both enterprises' keys",
     .description =
     "Lays out one installation in DIR: the system library and both stand-ins from\n"
     "this program's folder, the keys of both enterprises (YAR and 01), cer/cer.ini\n"
     "with current id YAR, and the PIN setting.\n",
     .notes = kLayingOutNotes,
     .exitStatus = kExitStatus,
     .options = kLayingOutOptions},
    {.name = "init-pair",
     .operands = "DIR_A DIR_B",
     .summary = "two organisations: DIR_A is YAR, DIR_B is 01",
     .description =
     "Lays out two organisations: DIR_A holds YAR's key container and is current YAR,\n"
     "DIR_B holds 01's and is current 01; both hold both public-key files. DIR_A and\n"
     "DIR_B must be two folders, not one folder named twice.\n",
     .notes = kLayingOutNotes,
     .exitStatus = kExitStatus,
     .options = kLayingOutOptions},
    {.name = "use",
     .operands = "DIR YAR|01",
     .summary = "set the current enterprise",
     .description =
     "Sets the current enterprise of the installation in DIR to YAR or 01 (exactly\n"
     "so). The installation must hold that enterprise's key container.\n",
     .exitStatus = kExitStatus,
     .options = Bit(Option::kHelp),
     .refusal = "use takes no options but --help"},
    {.name = "set-pin",
     .operands = "DIR",
     .summary = "re-seal the key containers under a new PIN",
     .description =
     "Reads a new PIN (1 to 16 printable ASCII characters without blanks), re-seals the\n"
     "installation's key containers under it and writes the PIN setting. On a terminal\n"
     "it asks twice without showing what is typed, and refuses two different answers;\n"
     "otherwise it reads one line from standard input. When the PIN setting no longer\n"
     "unlocks the containers, it asks for their current PIN as well (the next line of\n"
     "standard input), so a wrong setting is mended with the right one.\n",
     .exitStatus = kExitStatus,
     .options = Bit(Option::kHelp),
     .refusal = "set-pin takes no options but --help"},
    {.name = "check",
     .operands = "DIR",
     .summary = "what the key device makes of the installation's key files",
     .description =
     "Reads each key file that cer/cer.ini of the installation in DIR names, as the\n"
     "development key device reads it: each public-key file's form and self-signature\n"
     "(with the identity and time it names), and each key container's layout (its PIN is\n"
     "not tried). A file that is not there is named and not checked. Which files an\n"
     "installation needs, and whether its PIN opens them, tavelin status tells.\n",
     .exitStatus = "  0 every key file there is good, 1 the device refuses one (each is named)\n"
                   "  or DIR is no installation, 64 a usage error\n",
     .options = Bit(Option::kHelp),
     .refusal = "check takes no options but --help"},
    command_line::kHelpCommand,
};

constexpr command_line::ProgramTable kTable = {
    "tavelin-devkit",
    TAVELIN_VERSION,
    kOptions,
    Place(Option::kHelp),
    Place(Option::kVersion),
    kCommands,
    {.name = "",
     .operands = "COMMAND [OPTIONS] ARGUMENTS",
     .usage = "COMMAND [OPTIONS] ARGUMENTS\n"
              "help [COMMAND] | --help | --version",
     .summary = "make installation folders for the development key device",
     .description = "Makes installation folders for the development key device.\n",
     .exitStatus = kExitStatus,
     .options = kLayingOutOptions | Bit(Option::kVersion),
     .ownWording = {Place(Option::kHelp), "this text; COMMAND --help: the command's"}},
    nullptr,
};

}  // namespace

const command_line::ProgramTable& CommandTable() { return kTable; }

}  // namespace tavelin::devkit
