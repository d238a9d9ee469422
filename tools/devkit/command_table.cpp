#include "devkit/command_table.h"

namespace tavelin::devkit {
namespace {

using command_line::Bit;
using command_line::CommandEntry;
using command_line::OptionEntry;
using command_line::OptionSet;

constexpr OptionEntry kOptions[kOptionCount] = {
    // Option::kForce
    {"--force", nullptr, nullptr, "replace keys and settings that exist already"},
    // Option::kPinIterations
    {"--pin-iterations", nullptr, "N", "PBKDF2 iterations for new key containers"},
    // Option::kHelp
    {"--help", "-h", nullptr, "this text"},
    // Option::kVersion
    {"--version", "-V", nullptr, "the program's version"},
};

constexpr size_t Place(Option option) { return static_cast<size_t>(option); }

constexpr const char kExitStatus[] =
    "  0 done, 1 refused or failed (the message says why), 64 a usage error\n";

constexpr const char kLayingOutNotes[] =
    "Keys and settings that exist already are never replaced without --force. Before\n"
    "it writes anything the command checks what it needs: the system library and\n"
    "both stand-ins beside this program, and every folder free of keys.\n";

constexpr OptionSet kLayingOutOptions =
    Bit(Option::kForce) | Bit(Option::kPinIterations) | Bit(Option::kHelp);

constexpr CommandEntry kCommands[] = {
    {"init", "DIR", nullptr, "one installation holding both enterprises' keys",
     "Lays out one installation in DIR: the system library and both stand-ins from\n"
     "this program's folder, the keys of both enterprises (YAR and 01), cer/cer.ini\n"
     "with current id YAR, and the PIN setting.\n",
     kLayingOutNotes, kExitStatus, kLayingOutOptions, nullptr, {}},
    {"init-pair", "DIR_A DIR_B", nullptr, "two organisations: DIR_A is YAR, DIR_B is 01",
     "Lays out two organisations: DIR_A holds YAR's key container and is current YAR,\n"
     "DIR_B holds 01's and is current 01; both hold both public-key files. DIR_A and\n"
     "DIR_B must be two folders, not one folder named twice.\n",
     kLayingOutNotes, kExitStatus, kLayingOutOptions, nullptr, {}},
    {"use", "DIR YAR|01", nullptr, "set the current enterprise",
     "Sets the current enterprise of the installation in DIR to YAR or 01 (exactly\n"
     "so). The installation must hold that enterprise's key container.\n",
     nullptr, kExitStatus, Bit(Option::kHelp), "use takes no options but --help", {}},
    {"set-pin", "DIR", nullptr, "re-seal the key containers under a new PIN",
     "Reads a new PIN (1 to 16 printable ASCII characters without blanks), re-seals the\n"
     "installation's key containers under it and writes the PIN setting. On a terminal\n"
     "it asks twice without showing what is typed, and refuses two different answers;\n"
     "otherwise it reads one line from standard input.\n",
     nullptr, kExitStatus, Bit(Option::kHelp), "set-pin takes no options but --help", {}},
    command_line::kHelpCommand,
};

constexpr command_line::ProgramTable kTable = {
    "tavelin-devkit",
    TAVELIN_VERSION,
    kOptions,
    Place(Option::kHelp),
    Place(Option::kVersion),
    kCommands,
    {"", "COMMAND [OPTIONS] ARGUMENTS",
     "COMMAND [OPTIONS] ARGUMENTS\n"
     "help [COMMAND] | --help | --version",
     "make installation folders for the development key device",
     "Makes installation folders for the development key device.\n", nullptr,
     kExitStatus, kLayingOutOptions | Bit(Option::kVersion), nullptr,
     {Place(Option::kHelp), "this text; COMMAND --help: the command's"}},
    nullptr,
};

}  // namespace

const command_line::ProgramTable& CommandTable() { return kTable; }

}  // namespace tavelin::devkit
