#include "devkit/commands.h"

#include "keydevice/provisioning.h"

namespace tavelin::devkit {
namespace {

using command_line::CommandTexts;

constexpr const char kExitStatus[] =
    "  0 done, 1 refused or failed (the message says why), 64 a usage error\n";

constexpr const char kLayingOutNotes[] =
    "Keys and settings that exist already are never replaced without --force. Before\n"
    "it writes anything the command checks what it needs: the system library and\n"
    "both stand-ins beside this program, and every folder free of keys.\n";

constexpr CommandTexts kTexts[] = {
    {.summary = "make installation folders for the development key device",
     .usage = "COMMAND [OPTIONS] ARGUMENTS\n"
              "help [COMMAND] | --help | --version",
     .exitStatus = kExitStatus,
     .ownOption = "--help",
     .ownWording = "this text; COMMAND --help: the command's"},
    {.command = "init",
     .summary = "one installation holding both enterprises' keys",
     .notes = kLayingOutNotes,
     .exitStatus = kExitStatus},
    {.command = "init-pair",
     .summary = "two organisations: DIR_A is YAR, DIR_B is 01",
     .notes = kLayingOutNotes,
     .exitStatus = kExitStatus},
    {.command = "use",
     .summary = "set the current enterprise",
     .exitStatus = kExitStatus,
     .refusal = "use takes no options but --help"},
    {.command = "set-pin",
     .summary = "re-seal the key containers under a new PIN",
     .exitStatus = kExitStatus,
     .refusal = "set-pin takes no options but --help"},
    {.command = "check",
     .summary = "what the key device makes of the installation's key files",
     .exitStatus = "  0 every key file there is good, 1 the device refuses one (each is named)\n"
                   "  or DIR is no installation, 64 a usage error\n",
     .refusal = "check takes no options but --help"},
};

}  // namespace

DevkitCommandLine::DevkitCommandLine()
    : Program("tavelin-devkit", TAVELIN_VERSION,
              "Makes installation folders for the development key device.\n", kTexts),
      force(AddOption("--force", nullptr, "replace keys and settings that exist already", true)),
      pinIterations(AddOption("--pin-iterations", "N", "PBKDF2 iterations for new key containers",
                              true)) {
  CheckNumber(pinIterations, {ipk2qzt::kLowestPinIterations, ipk2qzt::kHighestPinIterations,
                              "--pin-iterations takes a number from {lowest} to {highest}"});
  const CLI::Option* help = AddHelpOption("--help,-h", "this text");
  AddVersionOption("--version,-V", "the program's version", {});
  AddCommand("init", "DIR",
             "Lays out one installation in DIR: the system library and both stand-ins from\n"
             "this program's folder, the keys of both enterprises (YAR and 01), cer/cer.ini\n"
             "with current id YAR, and the PIN setting.\n",
             {force, pinIterations, help});
  AddCommand("init-pair", "DIR_A DIR_B",
             "Lays out two organisations: DIR_A holds YAR's key container and is current YAR,\n"
             "DIR_B holds 01's and is current 01; both hold both public-key files. DIR_A and\n"
             "DIR_B must be two folders, not one folder named twice.\n",
             {force, pinIterations, help});
  AddCommand("use", "DIR YAR|01",
             "Sets the current enterprise of the installation in DIR to YAR or 01 (exactly\n"
             "so). The installation must hold that enterprise's key container.\n",
             {help});
  AddCommand("set-pin", "DIR",
             "Reads a new PIN (1 to 16 printable ASCII characters without blanks), re-seals the\n"
             "installation's key containers under it and writes the PIN setting. On a terminal\n"
             "it asks twice without showing what is typed, and refuses two different answers;\n"
             "otherwise it reads one line from standard input. When the PIN setting no longer\n"
             "unlocks the containers, it asks for their current PIN as well (the next line of\n"
             "standard input), so a wrong setting is mended with the right one.\n",
             {help});
  AddCommand("check", "DIR",
             "Reads each key file that cer/cer.ini of the installation in DIR names, as the\n"
             "development key device reads it: each public-key file's form and self-signature\n"
             "(with the identity and time it names), and each key container's layout (its PIN is\n"
             "not tried). A file that is not there is named and not checked. Which files an\n"
             "installation needs, and whether its PIN opens them, tavelin status tells.\n",
             {help});
  AddHelpCommand();
}

}  // namespace tavelin::devkit
