// What `tavelin status` reports on an installation: where it is and how it was found, the
// libraries beside the system library (with the system library's version), the current
// enterprise, each profile's key files, whether the PIN setting is present and protected as
// the system requires (read as the system reads it, never shown, the copy wiped), and the
// development output library's log file. No key is loaded and the system is not called.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "installation_lookup.h"

namespace tavelin::cli {

namespace fs = std::filesystem;

// How the installation was found: the --install option, TAVELIN_HOME, this program's folder.
enum class FoundBy { kInstallOption, kTavelinHome, kProgramFolder };

struct FileState {
  fs::path path;
  bool present = false;
};

struct ProfileStatus {
  int slot = 0;
  bool current = false;
  FileState publicKeyFile;
  FileState keyContainerFile;
};

// The PIN setting as the system would find it (platform::SecretStatus).
enum class PinState { kProtected, kMissing, kUnreadable, kNotRegularFile, kForeignOwner,
                      kTooOpen, kTooLong };

// A thing an operation needs that the installation lacks.
struct Missing {
  enum class Need { kKeyDeviceLibrary, kCurrentId, kPublicKeyFile, kKeyContainerFile,
                    kPinSetting, kIntactLibrary };
  Need need = Need::kCurrentId;
  int slot = -1;      // for a profile's file; -1 otherwise
  std::string words;  // what is missing and why, for the operator
};

struct InstallationStatus {
  InstallationLookup lookup;
  FoundBy foundBy = FoundBy::kProgramFolder;
  FileState systemLibrary;
  std::string systemVersion;  // empty when the file carries none
  FileState keyDeviceLibrary;
  FileState outputLibrary;
  FileState configuration;
  std::string currentId;  // cer.ini [CUR] id, UTF-8
  int currentSlot = -1;   // -1: the id names no slot
  ProfileStatus profiles[2];
  FileState pinSetting;
  PinState pinState = PinState::kMissing;
  uint32_t pinError = 0;  // the system error when unreadable
  int pinMode = -1;       // POSIX: its permission bits; -1 where there are none to show
  FileState logFile;
  bool logNamedByEnvironment = false;  // YAROUTPUT_LOG names it
  bool logWritable = false;            // this user may append to it (or create it)
  std::vector<Missing> missing;

  bool Found() const { return lookup.Found(); }
  bool Ready() const { return Found() && missing.empty(); }
};

// `given` is the folder --install names, or empty.
InstallationStatus CheckInstallationStatus(const fs::path& given);

// Permission bits as "0600".
std::string OctalMode(int mode);

// The exit status of status: 0 when every operation has what it needs, 1 otherwise.
inline int StatusExit(const InstallationStatus& status) { return status.Ready() ? 0 : 1; }

}  // namespace tavelin::cli
