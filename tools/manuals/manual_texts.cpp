#include "manual_texts.h"

namespace tavelin::manuals {
namespace {

using command_line::ManualItem;
using command_line::ManualSection;

// ---- tavelin ------------------------------------------------------------------------------

constexpr ManualItem kHostEnvironment[] = {
    {"TAVELIN_HOME",
     "The installation folder when --install is not given. A folder counts only when it\n"
     "holds the system library and cer/cer.ini; when this one does not, the program's own\n"
     "folder is tried."},
    {"YAROUTPUT_LOG",
     "The file the development output library appends the log lines to, in place of\n"
     "yaroutput.log in the installation folder. After a failed call the program reads the\n"
     "lines the call added from the same file; status reports which file it is and whether\n"
     "this user may write it."},
    {"IPK2QZT_FAIL, IPK2QZT_NONSTANDARD_PADDING, IPK2QZT_SLOW_CIPHER",
     "Read by the development key device, which the system library loads, for the\n"
     "project's own tests: the first makes one of its calls fail with a given code, the\n"
     "second makes its cipher pad another way, the third makes each cipher call wait.\n"
     "Leave them unset."},
};

constexpr ManualItem kHostFiles[] = {
    {"DIR/libtavelin.so",
     "The system library the program loads from the installation folder DIR\n"
     "(Tavelin.dll on Windows)."},
    {"DIR/libyaroutput.so, DIR/libipk2qzt.so",
     "The output library and the key device library beside it (yaroutput.dll and\n"
     "ipk2qzt.dll on Windows)."},
    {"DIR/cer/cer.ini", "The enterprises' files and identities, and the current enterprise."},
    {"DIR/cer/yar.example.com.pks, DIR/cer/partner.example.com.pkm",
     "The enterprises' public-key files (the names cer/cer.ini gives; these are its\n"
     "defaults)."},
    {"DIR/cer/yar.vkd, DIR/cer/p.vkd", "The enterprises' key containers (the same)."},
    {"DIR/cer/pin",
     "The PIN setting: the PIN as text, refused unless only its owner may read or write it\n"
     "(chmod 600). On Windows cer\\pin.dat, encrypted for the local machine."},
    {"DIR/yaroutput.log",
     "The development output library's log, unless YAROUTPUT_LOG names another file."},
    {".tavelin-HOST-PID-N.tmp",
     "In a target's folder: the new content of a target being written, where the file\n"
     "system has no unnamed files. Only a program killed while writing leaves one; the next\n"
     "write into that folder from the same host removes it."},
};

constexpr ManualItem kHostExamples[] = {
    {"tavelin --install /opt/tavelin export-encrypt report.pdf report.pdf.tvl",
     "Seals report.pdf so that either enterprise can open it."},
    {"TAVELIN_HOME=/opt/tavelin tavelin export-decrypt report.pdf.tvl report.pdf",
     "Opens it with the current enterprise's key container, the installation named by\n"
     "the environment."},
    {"tavelin export-encrypt --out-dir sealed -j 4 *.pdf",
     "Seals many files at once into the folder sealed; the worst result is the exit\n"
     "status."},
    {"tavelin export-encrypt --progress big.iso big.iso.tvl 2>>seal.log",
     "Writes the progress of a long call to a log, a line a second."},
    {"tavelin inspect --json reply.tvl",
     "What a container says about itself, without any key, as one JSON object."},
    {"tavelin status", "Whether the installation holds what the operations need."},
};

constexpr ManualItem kHostSeeAlso[] = {
    {"tavelin-devkit(1)", "lays out installations for the development key device."},
    {"README.md, docs/format.md, docs/inspect-json.md, docs/status-json.md",
     "In the package's folder: the system, the container's bytes, and the JSON that\n"
     "inspect and status print."},
};

constexpr ManualSection kHostSections[] = {
    {"ENVIRONMENT", nullptr, kHostEnvironment},
    {"FILES", "DIR is the installation folder (see --install).", kHostFiles},
    {"EXAMPLES", nullptr, kHostExamples},
    {"SEE ALSO", nullptr, kHostSeeAlso},
};

// ---- tavelin-devkit -----------------------------------------------------------------------

constexpr ManualItem kDevkitFiles[] = {
    {"libtavelin.so, libyaroutput.so, libipk2qzt.so",
     "Beside this program: what it copies into each installation (Tavelin.dll,\n"
     "yaroutput.dll, ipk2qzt.dll on Windows)."},
    {"DIR/cer/cer.ini", "Written with both enterprises and the current one."},
    {"DIR/cer/yar.example.com.pks, DIR/cer/partner.example.com.pkm",
     "The public-key files of YAR (slot 0) and 01 (slot 1)."},
    {"DIR/cer/yar.vkd, DIR/cer/p.vkd", "Their key containers, sealed under the PIN."},
    {"DIR/cer/pin",
     "The PIN setting, mode 0600 (cer\\pin.dat on Windows, encrypted for the local\n"
     "machine)."},
};

constexpr ManualItem kDevkitExamples[] = {
    {"tavelin-devkit init /tmp/tavelin-demo",
     "One installation holding both enterprises' keys; it ends with the tavelin command\n"
     "line that uses it."},
    {"tavelin-devkit init-pair north south",
     "Two organisations: north is YAR, south is 01."},
    {"tavelin-devkit use north 01", "Makes 01 the current enterprise of north."},
    {"echo NEWPIN | tavelin-devkit set-pin north",
     "Re-seals north's key containers under a new PIN read from standard input."},
};

constexpr ManualItem kDevkitSeeAlso[] = {
    {"tavelin(1)", "seals and opens files with the installations made here."},
    {"README.md", "In the package's folder: the development kit and the installation folder."},
};

constexpr ManualSection kDevkitSections[] = {
    {"ENVIRONMENT",
     "tavelin-devkit reads no environment variable. tavelin finds the installations it\n"
     "makes through --install or TAVELIN_HOME (see tavelin(1)).",
     {}},
    {"FILES", "DIR is the installation folder a command names.", kDevkitFiles},
    {"EXAMPLES", nullptr, kDevkitExamples},
    {"SEE ALSO", nullptr, kDevkitSeeAlso},
};

}  // namespace

std::span<const ManualSection> HostProgramSections() { return kHostSections; }
std::span<const ManualSection> DevkitProgramSections() { return kDevkitSections; }

}  // namespace tavelin::manuals
