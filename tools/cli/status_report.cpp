#include "status_report.h"

#include "config/cert_profile.h"
#include "json.h"
#include "platform/host_services.h"
#include "paths.h"
#include "platform/build_os.h"
#include "platform/secrets.h"
#include "report_words.h"
#include "system_library.h"

namespace tavelin::cli {
namespace {

// ---- Words for people ----------------------------------------------------------------------

const char* FoundByWords(FoundBy foundBy) {
  switch (foundBy) {
    case FoundBy::kInstallOption: return "named with --install";
    case FoundBy::kTavelinHome: return "named by TAVELIN_HOME";
    case FoundBy::kProgramFolder: break;
  }
  return "this program's folder";
}

std::string FileLine(const std::string& what, const FileState& file, const std::string& more = {}) {
  return what + ": " + Display(file.path) + (file.present ? "" : " (MISSING)") + more + "\n";
}

// A key file and what the key device said of it.
std::string DeviceFileLine(const std::string& what, const DeviceFile& file,
                           const std::string& more = {}) {
  std::string words;
  if (file.problem == Problem::kNotAFile) words = " (NOT A PLAIN FILE)";
  if (file.problem == Problem::kRefused) words = " (REFUSED by the key device: see below)";
  if (file.problem == Problem::kNone && file.asked) words = " (the key device takes it)";
  return FileLine(what, file, words + more);
}

std::string PinWords(const InstallationStatus& status) {
  if (status.pinState != platform::SecretStatus::kOk) return " (REFUSED: see below)";
  if (status.pairing == Problem::kWrongPin) return " (it does NOT unlock the key container: see below)";
  if (platform::kWindows) return " (protected with DPAPI for this machine; it unprotects)";
  return " (mode " + OctalMode(status.pinMode) + ", owned by this user, as the system requires)";
}

std::string LogWords(const InstallationStatus& status) {
  std::string words = status.logNamedByEnvironment ? " (named by YAROUTPUT_LOG)"
                                                   : " (the development output library's)";
  if (status.logWritable) return words + ": this user may write it\n";
  return words + ": this user may NOT " + (status.logFile.present ? "write it" : "create it") +
         ", so a failing call's log lines cannot be shown; YAROUTPUT_LOG names another file\n";
}

// ---- Fixed words for programs, as docs/status-json.md lists them --------------------------

const char* FoundByWord(FoundBy foundBy) {
  switch (foundBy) {
    case FoundBy::kInstallOption: return "install-option";
    case FoundBy::kTavelinHome: return "tavelin-home";
    case FoundBy::kProgramFolder: break;
  }
  return "program-folder";
}

const char* MissWord(InstallationMiss miss) {
  switch (miss) {
    case InstallationMiss::kInstallOption: return "install-option";
    case InstallationMiss::kTavelinHome: return "tavelin-home";
    case InstallationMiss::kNotNamed: break;
  }
  return "not-named";
}

// The PIN setting's state: "protected" when the system takes it, else its problem's word.
const char* PinWord(platform::SecretStatus state) {
  return state == platform::SecretStatus::kOk ? "protected" : ProblemWord(ProblemOfSecret(state));
}

void WriteFile(const char* key, const FileState& file, JsonWriter& json, bool close = true) {
  json.Key(key).BeginObject();
  json.Key("path").String(file.path.u16string());
  json.Key("present").Bool(file.present);
  if (close) json.EndObject();
}

void WriteDeviceFile(const char* key, const DeviceFile& file, JsonWriter& json) {
  WriteFile(key, file, json, false);
  if (file.problem != Problem::kNone) json.Key("problem").Ascii(ProblemWord(file.problem));
  if (file.asked) json.Key("deviceResult").Signed(file.deviceResult);
  json.EndObject();
}

}  // namespace

std::string StatusText(const InstallationStatus& status) {
  if (!status.Found()) return "not ready: " + status.lookup.ProblemLines();
  std::string out = "installation: " + Display(status.lookup.folder) + " (" +
                    FoundByWords(status.foundBy) + ")\n";
  // First: a folder the code page cannot hold explains every other failure.
  if (!status.outsideCodePage.empty()) {
    out += "folder name: " + status.outsideCodePage + " is outside the ANSI code page (" +
           std::to_string(status.codePage) + "): the system cannot use this folder (see below)\n";
  }
  out += FileLine("system library", status.systemLibrary,
                  ", version " + (status.systemVersion.empty() ? std::string("unknown")
                                                               : status.systemVersion));
  out += FileLine("key device library", status.keyDeviceLibrary,
                  status.keyDeviceLibrary.present && !status.keyDeviceLoads ? " (NOT LOADED: see below)"
                                                                            : "");
  out += FileLine("output library", status.outputLibrary,
                  status.outputLibrary.present ? "" : "; the system runs, but logs nothing");
  out += FileLine("configuration", status.configuration);
  out += "current enterprise: " + status.currentId +
         (status.currentSlot >= 0 ? " (slot " + std::to_string(status.currentSlot) + ")"
                                  : " (names NO slot: " + AcceptedCurrentIds() + ")") + "\n";
  for (const ProfileStatus& profile : status.profiles) {
    out += SlotName(profile.slot) + (profile.current ? ", the current enterprise:\n" : ":\n");
    out += "  " + DeviceFileLine("public-key file", profile.publicKeyFile,
                                 profile.current && status.pairing == Problem::kMismatch
                                     ? "; NOT its key container's: see below"
                                     : "");
    std::string more;
    if (!profile.current && profile.keyContainerFile.problem != Problem::kNone) {
      more = "; not needed while it is not the current enterprise";
    } else if (!profile.current && !profile.keyContainerFile.present) {
      more = "; not needed: only the current enterprise's is opened";
    }
    out += "  " + DeviceFileLine("key container file", profile.keyContainerFile, more);
    if (profile.current && status.pairingChecked && status.pairing == Problem::kNone) {
      out += "  the key container, unlocked with the PIN setting, signs for the public-key file\n";
    }
  }
  out += FileLine("PIN setting", status.pinSetting, PinWords(status));
  out += "log file: " + Display(status.logFile.path) + LogWords(status);
  // What the device said of the other enterprise's key container, which no operation opens
  // until that enterprise is made the current one.
  for (const ProfileStatus& profile : status.profiles) {
    if (profile.current || profile.keyContainerFile.problem == Problem::kNone) continue;
    out += "(not needed now) the key container file of " + SlotName(profile.slot) + " " +
           Display(profile.keyContainerFile.path) + " is " +
           (profile.keyContainerFile.problem == Problem::kNotAFile
                ? "not a plain file"
                : "refused by the key device (code " +
                      std::to_string(profile.keyContainerFile.deviceResult) + ")") + "\n";
  }
  if (status.missing.empty()) return out + "ready: every operation has what it needs\n";
  out += "not ready: " + std::to_string(status.missing.size()) +
         (status.missing.size() == 1 ? " thing an operation needs is missing:\n"
                                     : " things operations need are missing:\n");
  for (const Missing& missing : status.missing) out += "  " + missing.words + "\n";
  return out;
}

std::string StatusJson(const InstallationStatus& status) {
  JsonWriter json;
  json.BeginObject();
  json.Key("format").Number(kStatusJsonFormat);
  json.Key("found").Bool(status.Found());
  if (!status.Found()) {
    json.Key("reason").Ascii(MissWord(status.lookup.miss));
    json.Key("ready").Bool(false);
    json.EndObject();
    return json.Text() + "\n";
  }
  json.Key("folder").String(status.lookup.folder.u16string());
  json.Key("foundBy").Ascii(FoundByWord(status.foundBy));
  WriteFile("systemLibrary", status.systemLibrary, json, false);
  if (!status.systemVersion.empty()) json.Key("version").Ascii(status.systemVersion);
  json.EndObject();
  if (!status.outsideCodePage.empty()) {
    json.Key("folderName").BeginObject();
    json.Key("outsideCodePage").String(platform::Utf8ToWide(status.outsideCodePage));
    json.Key("codePage").Number(status.codePage);
    json.EndObject();
  }
  WriteFile("keyDeviceLibrary", status.keyDeviceLibrary, json, false);
  if (status.keyDeviceLibrary.present) json.Key("loads").Bool(status.keyDeviceLoads);
  json.EndObject();
  WriteFile("outputLibrary", status.outputLibrary, json);
  WriteFile("configuration", status.configuration, json);
  json.Key("currentId").String(platform::Utf8ToWide(status.currentId));
  if (status.currentSlot >= 0) json.Key("currentSlot").Number(static_cast<uint64_t>(status.currentSlot));
  json.Key("profiles").BeginArray();
  for (const ProfileStatus& profile : status.profiles) {
    json.BeginObject();
    json.Key("slot").Number(static_cast<uint64_t>(profile.slot));
    json.Key("current").Bool(profile.current);
    WriteDeviceFile("publicKeyFile", profile.publicKeyFile, json);
    WriteDeviceFile("keyContainerFile", profile.keyContainerFile, json);
    json.EndObject();
  }
  json.EndArray();
  WriteFile("pinSetting", status.pinSetting, json, false);
  json.Key("state").Ascii(PinWord(status.pinState));
  if (status.pinState == platform::SecretStatus::kUnreadable) {
    json.Key("systemError").Number(status.pinError);
  }
  if (status.pinMode >= 0) json.Key("mode").Ascii(OctalMode(status.pinMode));
  json.EndObject();
  if (status.pairingChecked) {
    json.Key("pairing").BeginObject();
    json.Key("matches").Bool(status.pairing == Problem::kNone);
    if (status.pairing != Problem::kNone) {
      json.Key("problem").Ascii(ProblemWord(status.pairing));
      json.Key("deviceResult").Signed(status.pairingResult);
    }
    json.EndObject();
  }
  WriteFile("logFile", status.logFile, json, false);
  json.Key("namedByEnvironment").Bool(status.logNamedByEnvironment);
  json.Key("writable").Bool(status.logWritable);
  json.EndObject();
  json.Key("missing").BeginArray();
  for (const Missing& missing : status.missing) {
    json.BeginObject().Key("what").Ascii(NeedWord(missing.need));
    if (missing.slot >= 0) json.Key("slot").Number(static_cast<uint64_t>(missing.slot));
    json.Key("problem").Ascii(ProblemWord(missing.problem));
    json.EndObject();
  }
  json.EndArray();
  json.Key("ready").Bool(status.Ready());
  json.EndObject();
  return json.Text() + "\n";
}

std::string SystemLibraryLines(const fs::path& given) {
  const InstallationLookup lookup = FindInstallation(given);
  if (!lookup.Found()) return "system library: none found (" + lookup.Problem() + ")\n";
  const fs::path library = lookup.folder / SystemLibraryFileName();
  const std::string version = platform::LibraryFileVersion(fs::absolute(library).u16string());
  return "system library: " + Display(library) + ", version " +
         (version.empty() ? std::string("unknown (the file carries none)") : version) + "\n";
}

}  // namespace tavelin::cli
