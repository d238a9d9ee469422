#include "installation_status.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include "config/cert_profile.h"
#include "paths.h"
#include "platform/host_services.h"
#include "platform/platform.h"
#include "platform/secure_wipe.h"
#include "report_words.h"
#include "system_library.h"

namespace tavelin::cli {
namespace {

// The longest PIN the system takes; one byte more tells a longer setting apart.
constexpr size_t kPinCapacity = 16;

FileState StateOf(const fs::path& path) {
  std::error_code error;
  return {path, fs::exists(fs::symlink_status(path, error)) || fs::exists(path, error)};
}

FileState StateOfConfigured(const std::string& ansiPath) {
  return {fs::path(platform::AnsiToWide(ansiPath)), platform::PathExistsAnsi(ansiPath)};
}

FoundBy HowFound(const InstallationLookup& lookup) {
  if (lookup.named) return FoundBy::kInstallOption;
  const fs::path home = EnvironmentPath("TAVELIN_HOME");
  if (!home.empty() && home == lookup.folder) return FoundBy::kTavelinHome;
  return FoundBy::kProgramFolder;
}

PinState PinStateOf(platform::SecretStatus status) {
  switch (status) {
    case platform::SecretStatus::kOk: return PinState::kProtected;
    case platform::SecretStatus::kMissing: return PinState::kMissing;
    case platform::SecretStatus::kUnreadable: return PinState::kUnreadable;
    case platform::SecretStatus::kNotRegularFile: return PinState::kNotRegularFile;
    case platform::SecretStatus::kForeignOwner: return PinState::kForeignOwner;
    case platform::SecretStatus::kTooOpen: return PinState::kTooOpen;
    case platform::SecretStatus::kTooLong: break;
  }
  return PinState::kTooLong;
}

// Reads the setting exactly as the system does before it opens a key container, so that
// every refusal of the system shows here; the PIN itself is wiped at once.
void CheckPinSetting(const std::string& dir, InstallationStatus& status) {
  const std::string path = PinSettingPath(dir);
  status.pinSetting = StateOfConfigured(path);
  uint8_t pin[kPinCapacity + 1] = {};
  size_t length = 0;
  const platform::SecretStatus read =
      platform::ReadProtectedSecret(status.pinSetting.path.u16string(), pin, kPinCapacity, &length);
  SecureWipe(pin, sizeof pin);
  status.pinState = PinStateOf(read);
  if (read == platform::SecretStatus::kUnreadable) status.pinError = platform::LastError();
  if (!platform::kWindows && status.pinSetting.present) {
    std::error_code error;
    const fs::file_status file = fs::symlink_status(status.pinSetting.path, error);
    if (!error) status.pinMode = static_cast<int>(file.permissions() & fs::perms::mask);
  }
}

std::string PinProblem(const InstallationStatus& status) {
  const std::string path = Display(status.pinSetting.path);
  switch (status.pinState) {
    case PinState::kProtected: return {};
    case PinState::kMissing: return "the PIN setting " + path + " is missing";
    case PinState::kUnreadable:
      return "the PIN setting " + path + " cannot be read" +
             (platform::kWindows ? " or unprotected" : "") +
             (status.pinError != 0 ? ": " + platform::ErrorText(status.pinError) : "");
    case PinState::kNotRegularFile:
      return "the PIN setting " + path + " is not a plain file (a folder, a FIFO or a device)";
    case PinState::kForeignOwner:
      return "the PIN setting " + path + " belongs to another user; the system takes only the "
             "setting of the user it runs as";
    case PinState::kTooOpen:
      return "the PIN setting " + path + " may be read or written by others than its owner" +
             (status.pinMode >= 0 ? " (mode " + OctalMode(status.pinMode) + ")" : "") +
             "; the system refuses it until only its owner may: chmod 600 " + path;
    case PinState::kTooLong: return "the PIN setting " + path + " holds more than 16 characters";
  }
  return {};
}

void CheckProfiles(const std::string& dir, InstallationStatus& status) {
  status.currentId = FromConfiguration(ReadCurrentEnterpriseId(dir));
  status.currentSlot = SlotOfCurrentId(status.currentId);
  if (status.currentSlot < 0) {
    status.missing.push_back({Missing::Need::kCurrentId, -1,
                              "a current id (cer.ini [CUR] id) that names a slot: YAR or 01, not '" +
                                  status.currentId + "'"});
  }
  for (int slot = 0; slot < 2; ++slot) {
    ProfileStatus& profile = status.profiles[slot];
    CertProfile configured;
    LoadCertProfile(dir, configured, slot);
    profile.slot = slot;
    profile.current = slot == status.currentSlot;
    profile.publicKeyFile = StateOfConfigured(configured.pksPath);
    profile.keyContainerFile = StateOfConfigured(configured.vkdPath);
    // Sealing for export encrypts to both enterprises, and either may have signed a
    // container to open: every operation between the two needs both public-key files.
    if (!profile.publicKeyFile.present) {
      status.missing.push_back({Missing::Need::kPublicKeyFile, slot,
                                "the public-key file of " + SlotName(slot) + ": " +
                                    Display(profile.publicKeyFile.path)});
    }
    // Only the current enterprise's key container is opened.
    if (profile.current && !profile.keyContainerFile.present) {
      status.missing.push_back({Missing::Need::kKeyContainerFile, slot,
                                "the key container file of " + SlotName(slot) +
                                    ", the current enterprise: " +
                                    Display(profile.keyContainerFile.path)});
    }
  }
}

void CheckLogFile(const fs::path& folder, InstallationStatus& status) {
  const LogCapture log(folder);
  status.logFile = StateOf(log.File());
  status.logNamedByEnvironment = !EnvironmentPath("YAROUTPUT_LOG").empty();
  status.logWritable = platform::MayAppendTo(fs::absolute(log.File()).u16string());
}

}  // namespace

std::string OctalMode(int mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

InstallationStatus CheckInstallationStatus(const fs::path& given) {
  InstallationStatus status;
  status.lookup = FindInstallation(given);
  if (!status.Found()) return status;
  const fs::path& folder = status.lookup.folder;
  status.foundBy = HowFound(status.lookup);
  status.systemLibrary = StateOf(folder / SystemLibraryFileName());
  status.systemVersion = platform::LibraryFileVersion(fs::absolute(status.systemLibrary.path).u16string());
  status.keyDeviceLibrary = StateOf(folder / KEY_DEVICE_LIBRARY_FILE);
  status.outputLibrary = StateOf(folder / OUTPUT_LIBRARY_FILE);
  status.configuration = StateOf(folder / "cer" / "cer.ini");
  if (!status.keyDeviceLibrary.present) {
    status.missing.push_back({Missing::Need::kKeyDeviceLibrary, -1,
                              "the key device library " + Display(status.keyDeviceLibrary.path) +
                                  ", without which the system library does not load"});
  }
  // A library cut short would end the host that loads it (SIGBUS), not fail in words.
  for (std::string& damaged : DamagedLibraries(folder)) {
    status.missing.push_back({Missing::Need::kIntactLibrary, -1, std::move(damaged)});
  }
  const std::string dir = FolderForConfiguration(folder);
  CheckProfiles(dir, status);
  CheckPinSetting(dir, status);
  if (status.pinState != PinState::kProtected) {
    status.missing.push_back({Missing::Need::kPinSetting, -1, PinProblem(status)});
  }
  CheckLogFile(folder, status);
  return status;
}

}  // namespace tavelin::cli
