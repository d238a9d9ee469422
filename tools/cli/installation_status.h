// What an installation holds of what the operations need, judged once: the one model that
// `tavelin status`, `tavelin inspect` and the words after a failed call all ask. It names
// where the installation is and how it was found, the libraries beside the system library
// (with the system library's version), the current enterprise, each profile's key files
// and what the installation's own key device says of them, the PIN setting as the system
// would find it (read as the system reads it, never shown, the copy wiped), and the
// development output library's log file. The system library is not loaded.
//
// The key device is asked with the calls and arguments the operations use: a trial key
// block to each public-key file (as sealing makes one), each key container opened and
// closed again with no PIN, and, when the PIN setting is usable, the current enterprise's
// container unlocked with it to sign a fixed probe that the device then verifies against
// that enterprise's public-key file (as import decryption verifies a signature).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "installation_lookup.h"
#include "platform/secrets.h"

namespace tavelin::cli {

namespace fs = std::filesystem;

// How the installation was found: the --install option, TAVELIN_HOME, this program's folder.
enum class FoundBy { kInstallOption, kTavelinHome, kProgramFolder };

// What is wrong with a needed thing; each has one fixed word (ProblemWord), the same in
// every report.
enum class Problem {
  kNone,
  kMissing,       // not there
  kNotAFile,      // a folder, a FIFO or a device in a file's place
  kDoesNotLoad,   // a library that is there but does not load
  kDamaged,       // a library whose file holds less than its headers promise
  kRefused,       // the key device refused it (its code in the finding)
  kUnknownId,     // a current id that names no slot
  kCodePage,      // a folder name the ANSI code page cannot hold (Windows)
  kUnreadable,    // the PIN setting cannot be read or unprotected
  kForeignOwner,  // the PIN setting belongs to another user (POSIX)
  kTooOpen,       // others than its owner may read or write the PIN setting (POSIX)
  kTooLong,       // the PIN setting is longer than the system takes
  kWrongPin,      // the PIN setting does not unlock the current key container
  kMismatch,      // the current key container does not sign for its public-key file
};

// The thing an operation needs, with one fixed word each (NeedWord). kIntactLibrary is a
// library of the installation (the system library, the output library, the key device)
// whose file holds what its headers promise. The last two are what opening takes of the
// container itself (inspect): a usable key block of the current slot, a signer's slot of
// 0 or 1.
enum class Need { kFolderName, kIntactLibrary, kKeyDeviceLibrary, kCurrentId, kPublicKeyFile,
                  kKeyContainerFile, kPinSetting, kKeyBlock, kSignerSlot };

const char* ProblemWord(Problem problem);
const char* NeedWord(Need need);

// The problem the system's own reading of the PIN setting gives.
Problem ProblemOfSecret(platform::SecretStatus status);

struct FileState {
  fs::path path;
  bool present = false;
};

// A file the key device was asked about: whether it was asked, and its answer.
struct DeviceFile : FileState {
  Problem problem = Problem::kNone;
  bool asked = false;
  int32_t deviceResult = 0;
};

struct ProfileStatus {
  int slot = 0;
  bool current = false;
  DeviceFile publicKeyFile;
  DeviceFile keyContainerFile;
};

// A thing an operation needs that the installation lacks, or holds in a state the system
// refuses.
struct Missing {
  Need need = Need::kCurrentId;
  int slot = -1;                  // for a profile's file; -1 otherwise
  Problem problem = Problem::kMissing;
  std::string words;              // what is wrong, where, and what to do, for the operator
};

struct InstallationStatus {
  InstallationLookup lookup;
  FoundBy foundBy = FoundBy::kProgramFolder;
  // Windows: the characters of the folder's name the ANSI code page cannot hold, UTF-8,
  // and the code page; empty when it holds them all.
  std::string outsideCodePage;
  uint32_t codePage = 0;
  FileState systemLibrary;
  std::string systemVersion;  // empty when the file carries none
  FileState keyDeviceLibrary;
  bool keyDeviceLoads = false;  // the library loaded and exports the calls
  std::string keyDeviceProblem;  // why it did not, in the loader's words
  FileState outputLibrary;
  FileState configuration;
  std::string currentId;  // cer.ini [CUR] id, UTF-8
  int currentSlot = -1;   // -1: the id names no slot
  ProfileStatus profiles[2];
  FileState pinSetting;
  platform::SecretStatus pinState = platform::SecretStatus::kMissing;
  uint32_t pinError = 0;  // the system error when unreadable
  int pinMode = -1;       // POSIX: its permission bits; -1 where there are none to show
  // The current key container signs for the current public-key file: kNone when it does,
  // else the problem; `pairingChecked` is false when something before it was missing.
  bool pairingChecked = false;
  Problem pairing = Problem::kNone;
  int32_t pairingResult = 0;
  FileState logFile;
  bool logNamedByEnvironment = false;  // YAROUTPUT_LOG names it
  bool logWritable = false;            // this user may append to it (or create it)
  std::vector<Missing> missing;

  bool Found() const { return lookup.Found(); }
  bool Ready() const { return Found() && missing.empty(); }
  // The finding on a need (of a slot, for a profile's file), or null when it is met.
  const Missing* Finding(Need need, int slot = -1) const;
};

// `given` is the folder --install names, or empty.
InstallationStatus CheckInstallationStatus(const fs::path& given);
// The same for an installation already looked up.
InstallationStatus CheckInstallationStatus(const InstallationLookup& lookup);

// Permission bits as "0600".
std::string OctalMode(int mode);

// The exit status of status: 0 when every operation has what it needs, 1 otherwise.
inline int StatusExit(const InstallationStatus& status) { return status.Ready() ? 0 : 1; }

}  // namespace tavelin::cli
