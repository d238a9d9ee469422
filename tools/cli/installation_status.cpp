#include "installation_status.h"

#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

#include "config/cert_profile.h"
#include "crypto/key_device_link.h"
#include "installation_device.h"
#include "key_device_codes.h"
#include "library_image.h"
#include "paths.h"
#include "platform/ansi_text.h"
#include "platform/build_os.h"
#include "platform/errors.h"
#include "platform/host_services.h"
#include "platform/secrets.h"
#include "platform/secure_wipe.h"
#include "report_words.h"
#include "system_library.h"

namespace tavelin::cli {
namespace {

FileState StateOf(const fs::path& path) {
  std::error_code error;
  return {path, fs::exists(fs::symlink_status(path, error)) || fs::exists(path, error)};
}

// Whether a plain file (or a link to one) is at `path`: only such a file is handed to the
// key device, which would wait on a FIFO.
bool IsPlainFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

FoundBy HowFound(const InstallationLookup& lookup) {
  if (lookup.named) return FoundBy::kInstallOption;
  const fs::path home = EnvironmentPath("TAVELIN_HOME");
  if (!home.empty() && home == lookup.folder) return FoundBy::kTavelinHome;
  return FoundBy::kProgramFolder;
}

// "code 12 (the development key device's IPK_ERR_WRONG_PIN)": a deployed device has codes
// of its own, so the name says whose it is.
std::string DeviceCodeWords(int32_t code) {
  std::string words = "the key device's code " + std::to_string(code);
  if (const KeyDeviceCode* known = FindKeyDeviceCode(code)) {
    words += std::string(", the development key device's ") + known->name;
  }
  return words;
}

// What the installation check needs of the folder: the folder as the system's
// configuration code takes it, and this process's questions to its key device.
struct Context {
  fs::path folder;
  std::string dir;  // ANSI code page, as the system builds its paths
  crypto::KeyDeviceCalls device;
  bool askDevice = false;
};

// A configured path (ANSI, as the configuration code builds it) as the file system takes
// it: a file of the cer folder under the folder's own name, so that a folder the code page
// cannot hold still shows the files that are there.
FileState Configured(const Context& context, const std::string& ansiPath) {
  const std::string cer = CertFolderPath(context.dir);
  fs::path path = ansiPath.starts_with(cer)
                      ? context.folder / "cer" / platform::AnsiToWide(ansiPath.substr(cer.size()))
                      : fs::path(platform::AnsiToWide(ansiPath));
  std::error_code error;
  const bool present = fs::exists(path, error);
  return {std::move(path), present};
}

void CheckFolderName(InstallationStatus& status) {
  status.outsideCodePage = platform::CharactersOutsideAnsiCode(
      fs::absolute(status.lookup.folder).u16string());
  if (status.outsideCodePage.empty()) return;
  status.codePage = platform::AnsiCodePage();
  const std::string page = "code page " + std::to_string(status.codePage);
  status.missing.push_back(
      {Need::kFolderName, -1, Problem::kCodePage,
       "a folder whose name the ANSI code page holds: " + Display(status.lookup.folder) +
           " holds " + status.outsideCodePage + ", which " + page +
           " cannot hold; the system builds every configuration path from the folder in that "
           "code page, so it finds none of its files. Move the installation to a folder "
           "whose name holds only characters of " + page});
}

void CheckKeyDeviceLibrary(Context& context, InstallationStatus& status) {
  status.keyDeviceLibrary = StateOf(context.folder / KEY_DEVICE_LIBRARY_FILE);
  const std::string shown = Display(status.keyDeviceLibrary.path);
  if (!status.keyDeviceLibrary.present) {
    status.missing.push_back({Need::kKeyDeviceLibrary, -1, Problem::kMissing,
                              "the key device library " + shown +
                                  ", without which the system library does not load"});
    return;
  }
  // A damaged key device is already named (intact-library) and would end this process.
  if (std::optional<std::string> damage =
          LibraryImageFault(status.keyDeviceLibrary.path, "the key device library")) {
    status.keyDeviceProblem = *damage;
    return;
  }
  status.keyDeviceLoads = LoadInstallationDevice(status.keyDeviceLibrary.path, &context.device,
                                                 &status.keyDeviceProblem);
  if (!status.keyDeviceLoads) {
    status.missing.push_back({Need::kKeyDeviceLibrary, -1, Problem::kDoesNotLoad,
                              "the key device library " + shown +
                                  " does not load: " + status.keyDeviceProblem});
  }
  // A folder the code page cannot hold gives the device paths that lead nowhere.
  context.askDevice = status.keyDeviceLoads && status.outsideCodePage.empty();
}

// Reads the setting exactly as the system does before it opens a key container, so that
// every refusal of the system shows here. The PIN is kept (wiped by the caller) only when
// the setting is usable, for the pairing question.
void CheckPinSetting(const Context& context, InstallationStatus& status,
                     SecretBytes<kPinMaxLength + 1>& pin) {
  const std::string path = PinSettingPath(context.dir);
  status.pinSetting = Configured(context, path);
  size_t length = 0;
  status.pinState = platform::ReadProtectedSecret(status.pinSetting.path.u16string(), pin.bytes,
                                                  kPinMaxLength, &length);
  if (status.pinState != platform::SecretStatus::kOk) SecureWipe(pin.bytes, pin.size());
  if (status.pinState == platform::SecretStatus::kUnreadable) status.pinError = platform::LastError();
  if (!platform::kWindows && status.pinSetting.present) {
    std::error_code error;
    const fs::file_status file = fs::symlink_status(status.pinSetting.path, error);
    if (!error) status.pinMode = static_cast<int>(file.permissions() & fs::perms::mask);
  }
}

std::string PinProblem(const InstallationStatus& status) {
  const std::string path = Display(status.pinSetting.path);
  switch (status.pinState) {
    case platform::SecretStatus::kOk: return {};
    case platform::SecretStatus::kMissing: return "the PIN setting " + path + " is missing";
    case platform::SecretStatus::kUnreadable:
      return "the PIN setting " + path + " cannot be read" +
             (platform::kWindows ? " or unprotected" : "") +
             (status.pinError != 0 ? ": " + platform::ErrorText(status.pinError) : "");
    case platform::SecretStatus::kNotRegularFile:
      return "the PIN setting " + path + " is not a plain file (a folder, a FIFO or a device)";
    case platform::SecretStatus::kForeignOwner:
      return "the PIN setting " + path + " belongs to another user; the system takes only the "
             "setting of the user it runs as: chown \"$(id -un)\" " + path;
    case platform::SecretStatus::kTooOpen:
      return "the PIN setting " + path + " may be read or written by others than its owner" +
             (status.pinMode >= 0 ? " (mode " + OctalMode(status.pinMode) + ")" : "") +
             "; the system refuses it until only its owner may: chmod 600 " + path;
    case platform::SecretStatus::kTooLong:
      return "the PIN setting " + path + " holds more than " + std::to_string(kPinMaxLength) +
             " characters";
  }
  return {};
}

// Whether a key file is there, a plain file, and taken by the device; a finding when not,
// for a file an operation needs.
void CheckPublicKeyFile(const Context& context, const CertProfile& configured,
                        InstallationStatus& status, ProfileStatus& profile) {
  DeviceFile& file = profile.publicKeyFile;
  const std::string what = "the public-key file of " + SlotName(profile.slot) + " " + Display(file.path);
  if (!file.present) {
    file.problem = Problem::kMissing;
    // Sealing for export encrypts to both enterprises, and either may have signed a
    // container to open: every operation between the two needs both public-key files.
    status.missing.push_back({Need::kPublicKeyFile, profile.slot, Problem::kMissing,
                              what + " is missing"});
    return;
  }
  if (!IsPlainFile(file.path)) {
    file.problem = Problem::kNotAFile;
    status.missing.push_back({Need::kPublicKeyFile, profile.slot, Problem::kNotAFile,
                              what + " is not a plain file (a folder, a FIFO or a device)"});
    return;
  }
  if (!context.askDevice) return;
  file.asked = true;
  const crypto::DeviceAnswer answer = crypto::AskKeyBlock(
      context.device, configured.pksPath, configured.idBytes, configured.idLen);
  file.deviceResult = answer.code;
  if (answer.Ok()) return;
  file.problem = Problem::kRefused;
  status.missing.push_back(
      {Need::kPublicKeyFile, profile.slot, Problem::kRefused,
       "the key device refuses " + what + " (" +
           (answer.tooLong ? "its key block is longer than 200 bytes"
                           : DeviceCodeWords(answer.code)) +
           "), so nothing can be sealed for that enterprise: get the file anew from it and "
           "compare what each side sees with tavelin fingerprint " + Display(file.path)});
}

// Only the current enterprise's key container is opened by the operations, so only its
// findings keep them from running; the other's are shown all the same.
void CheckKeyContainer(const Context& context, const CertProfile& configured,
                       InstallationStatus& status, ProfileStatus& profile) {
  DeviceFile& file = profile.keyContainerFile;
  const std::string what = "the key container file of " + SlotName(profile.slot) +
                           (profile.current ? ", the current enterprise, " : " ") +
                           Display(file.path);
  if (!file.present) {
    if (!profile.current) return;
    file.problem = Problem::kMissing;
    status.missing.push_back({Need::kKeyContainerFile, profile.slot, Problem::kMissing,
                              what + " is missing"});
    return;
  }
  std::string words;
  if (!IsPlainFile(file.path)) {
    file.problem = Problem::kNotAFile;
    words = what + " is not a plain file (a folder, a FIFO or a device)";
  } else if (context.askDevice) {
    file.asked = true;
    const crypto::DeviceAnswer answer = crypto::AskOpen(context.device, configured.vkdPath);
    file.deviceResult = answer.code;
    if (answer.Ok()) return;
    file.problem = Problem::kRefused;
    words = "the key device refuses to open " + what + " (" + DeviceCodeWords(answer.code) +
            "): it is damaged or of another device";
  } else {
    return;
  }
  if (profile.current) {
    status.missing.push_back({Need::kKeyContainerFile, profile.slot, file.problem, words});
  }
}

// The current key container unlocked with the PIN setting signs a probe, and the device
// verifies it against the current public-key file: what import encryption and decryption
// do between them. Asked only when everything it takes was found usable.
void CheckPairing(const Context& context, const CertProfile& configured,
                  const SecretBytes<kPinMaxLength + 1>& pin, InstallationStatus& status,
                  const ProfileStatus& profile) {
  if (!profile.publicKeyFile.asked || profile.publicKeyFile.problem != Problem::kNone ||
      !profile.keyContainerFile.asked || profile.keyContainerFile.problem != Problem::kNone ||
      status.pinState != platform::SecretStatus::kOk) {
    return;
  }
  status.pairingChecked = true;
  const crypto::PairingAnswer answer =
      crypto::AskPairing(context.device, configured.vkdPath,
                         reinterpret_cast<const char*>(pin.bytes), configured.pksPath);
  status.pairingResult = answer.answer.code;
  const std::string slot = SlotName(profile.slot);
  const std::string container = Display(profile.keyContainerFile.path);
  const std::string publicKey = Display(profile.publicKeyFile.path);
  const std::string code =
      answer.answer.tooLong ? "a signature longer than 255 bytes" : DeviceCodeWords(answer.answer.code);
  switch (answer.failed) {
    case crypto::PairingAnswer::Step::kNone: return;
    case crypto::PairingAnswer::Step::kPin:
      status.pairing = Problem::kWrongPin;
      status.missing.push_back(
          {Need::kPinSetting, -1, Problem::kWrongPin,
           "the PIN setting " + Display(status.pinSetting.path) + " does not unlock the key "
           "container " + container + " of " + slot + " (" + code + "): the setting must hold "
           "that container's PIN. With the development key device: tavelin-devkit set-pin " +
           Display(context.folder) + " (it asks for the containers' current PIN, then "
           "gives them and the setting a new one)"});
      return;
    case crypto::PairingAnswer::Step::kOpen:
    case crypto::PairingAnswer::Step::kSign:
      status.pairing = Problem::kRefused;
      status.missing.push_back({Need::kKeyContainerFile, profile.slot, Problem::kRefused,
                                "the key device, with the container " + container +
                                    " unlocked, does not sign (" + code + ")"});
      return;
    case crypto::PairingAnswer::Step::kVerify:
      status.pairing = Problem::kMismatch;
      status.missing.push_back(
          {Need::kPublicKeyFile, profile.slot, Problem::kMismatch,
           "the public-key file " + publicKey + " of " + slot + ", the current enterprise, is "
           "not the one of its key container " + container + ": a signature the container "
           "makes does not verify against it (" + code + "), so no container it "
           "import-encrypts could be opened. Put the public-key file made with that container "
           "in its place"});
      return;
  }
}

void CheckProfiles(const Context& context, InstallationStatus& status) {
  status.currentId = FromConfiguration(ReadCurrentEnterpriseId(context.dir));
  status.currentSlot = SlotOfCurrentId(status.currentId);
  if (status.currentSlot < 0) {
    status.missing.push_back(
        {Need::kCurrentId, -1, Problem::kUnknownId,
         "a current id (cer.ini [CUR] id in " + Display(status.configuration.path) +
             ") that names a slot: the id found is '" + status.currentId + "', the ids accepted "
             "are " + AcceptedCurrentIds() + " (exactly so); with the development key device: "
             "tavelin-devkit use " + Display(context.folder) + " " + kSlots[0].section});
  }
  SecretBytes<kPinMaxLength + 1> pin;
  CheckPinSetting(context, status, pin);
  if (status.pinState != platform::SecretStatus::kOk) {
    status.missing.push_back(
        {Need::kPinSetting, -1, ProblemOfSecret(status.pinState), PinProblem(status)});
  }
  for (int slot = 0; slot < 2; ++slot) {
    ProfileStatus& profile = status.profiles[slot];
    CertProfile configured;
    LoadCertProfile(context.dir, configured, slot);
    profile.slot = slot;
    profile.current = slot == status.currentSlot;
    static_cast<FileState&>(profile.publicKeyFile) = Configured(context, configured.pksPath);
    static_cast<FileState&>(profile.keyContainerFile) = Configured(context, configured.vkdPath);
    CheckPublicKeyFile(context, configured, status, profile);
    CheckKeyContainer(context, configured, status, profile);
    if (profile.current) CheckPairing(context, configured, pin, status, profile);
  }
}

void CheckLogFile(const fs::path& folder, InstallationStatus& status) {
  const LogCapture log(folder);
  status.logFile = StateOf(log.File());
  status.logNamedByEnvironment = !EnvironmentPath("YAROUTPUT_LOG").empty();
  status.logWritable = platform::MayAppendTo(fs::absolute(log.File()).u16string());
}

}  // namespace

const char* ProblemWord(Problem problem) {
  switch (problem) {
    case Problem::kNone: return "none";
    case Problem::kMissing: return "missing";
    case Problem::kNotAFile: return "not-a-file";
    case Problem::kDoesNotLoad: return "does-not-load";
    case Problem::kRefused: return "refused";
    case Problem::kDamaged: return "damaged";
    case Problem::kUnknownId: return "unknown-id";
    case Problem::kCodePage: return "code-page";
    case Problem::kUnreadable: return "unreadable";
    case Problem::kForeignOwner: return "foreign-owner";
    case Problem::kTooOpen: return "too-open";
    case Problem::kTooLong: return "too-long";
    case Problem::kWrongPin: return "wrong-pin";
    case Problem::kMismatch: break;
  }
  return "mismatch";
}

const char* NeedWord(Need need) {
  switch (need) {
    case Need::kFolderName: return "folder-name";
    case Need::kIntactLibrary: return "intact-library";
    case Need::kKeyDeviceLibrary: return "key-device-library";
    case Need::kCurrentId: return "current-id";
    case Need::kPublicKeyFile: return "public-key-file";
    case Need::kKeyContainerFile: return "key-container-file";
    case Need::kPinSetting: return "pin-setting";
    case Need::kKeyBlock: return "key-block";
    case Need::kSignerSlot: break;
  }
  return "signer-slot";
}

Problem ProblemOfSecret(platform::SecretStatus status) {
  switch (status) {
    case platform::SecretStatus::kOk: return Problem::kNone;
    case platform::SecretStatus::kMissing: return Problem::kMissing;
    case platform::SecretStatus::kUnreadable: return Problem::kUnreadable;
    case platform::SecretStatus::kNotRegularFile: return Problem::kNotAFile;
    case platform::SecretStatus::kForeignOwner: return Problem::kForeignOwner;
    case platform::SecretStatus::kTooOpen: return Problem::kTooOpen;
    case platform::SecretStatus::kTooLong: break;
  }
  return Problem::kTooLong;
}

const Missing* InstallationStatus::Finding(Need need, int slot) const {
  for (const Missing& finding : missing) {
    if (finding.need == need && finding.slot == slot) return &finding;
  }
  return nullptr;
}

std::string OctalMode(int mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

InstallationStatus CheckInstallationStatus(const fs::path& given) {
  return CheckInstallationStatus(FindInstallation(given));
}

InstallationStatus CheckInstallationStatus(const InstallationLookup& lookup) {
  InstallationStatus status;
  status.lookup = lookup;
  if (!status.Found()) return status;
  Context context;
  context.folder = status.lookup.folder;
  context.dir = FolderForConfiguration(context.folder);
  status.foundBy = HowFound(status.lookup);
  // First: a folder the code page cannot hold explains every file the system cannot find.
  CheckFolderName(status);
  // A library cut short would end the host that loads it (SIGBUS), not fail in words: it
  // is named, and the key device is not loaded when it is the one.
  for (std::string& damaged : DamagedLibraries(context.folder)) {
    status.missing.push_back({Need::kIntactLibrary, -1, Problem::kDamaged, std::move(damaged)});
  }
  status.systemLibrary = StateOf(context.folder / SystemLibraryFileName());
  status.systemVersion =
      platform::LibraryFileVersion(fs::absolute(status.systemLibrary.path).u16string());
  status.outputLibrary = StateOf(context.folder / OUTPUT_LIBRARY_FILE);
  status.configuration = StateOf(context.folder / "cer" / "cer.ini");
  CheckKeyDeviceLibrary(context, status);
  CheckProfiles(context, status);
  CheckLogFile(context.folder, status);
  return status;
}

}  // namespace tavelin::cli
