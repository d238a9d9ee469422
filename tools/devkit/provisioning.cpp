#include "devkit/provisioning.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

#include "config/cert_profile.h"
#include "keydevice/ipk2qzt_errors.h"
#include "keydevice/provisioning.h"
#include "platform/ansi_text.h"
#include "platform/errors.h"
#include "platform/host_services.h"
#include "platform/libraries.h"
#include "platform/profile.h"
#include "platform/secrets.h"
#include "platform/secure_wipe.h"
#include "platform/target_writer.h"

namespace tavelin::devkit {
namespace fs = std::filesystem;
namespace {

constexpr size_t kIdentitySize = 16;

// A path as the operator reads it in a message: UTF-8, whole.
std::string Shown(const fs::path& path) { return platform::WideToUtf8(path.u16string()); }

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

std::vector<uint8_t> RandomIdentity() {
  std::vector<uint8_t> identity(kIdentitySize);
  ipk2qzt::FillRandom(identity);
  return identity;
}

// Letters and digits, drawn without bias: bytes past the last whole multiple of the
// alphabet are thrown away.
std::string RandomPin() {
  static const char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned kSize = sizeof alphabet - 1;
  std::string pin;
  while (pin.size() < kPinMaxLength) {
    uint8_t byte = 0;
    ipk2qzt::FillRandom(std::span(&byte, 1));
    if (byte < 256 / kSize * kSize) pin += alphabet[byte % kSize];
  }
  return pin;
}

// The latest failure of the platform layer in the system's words, with its number.
std::string SystemErrorWords() {
  const uint32_t error = platform::LastError();
  return platform::ErrorText(error) + " (system error " + std::to_string(error) + ")";
}

// The same target writer as the system's: the file appears whole or not at all.
Outcome WriteWhole(const fs::path& path, const void* data, size_t size) {
  platform::TargetWriter out = platform::TargetWriter::Open(path.u16string(), {});
  if (!out.IsOpen() || !out.Write(data, static_cast<uint32_t>(size)) || !out.Commit()) {
    return Outcome::Failed("cannot write " + Shown(path) + ": " + SystemErrorWords());
  }
  return {};
}

Outcome WriteText(const fs::path& path, const std::string& text) {
  return WriteWhole(path, text.data(), text.size());
}

bool ReadWhole(const fs::path& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return true;
}

Outcome WritePinSetting(const fs::path& folder, const std::string& pin) {
  if (!platform::WriteProtectedSecret(PinSettingFile(folder).u16string(),
                                      reinterpret_cast<const uint8_t*>(pin.data()), pin.size())) {
    return Outcome::Failed("cannot write the PIN setting " + Shown(PinSettingFile(folder)) + ": " +
                           SystemErrorWords());
  }
  return {};
}

constexpr const char* kLibraryFiles[] = {TAVELIN_LIBRARY_FILE, OUTPUT_LIBRARY_FILE,
                                         KEY_DEVICE_LIBRARY_FILE};

// The libraries an installation copies from beside this program are all there before
// anything is written: a program copied without them refuses at once, not half-way.
Outcome CheckLibraries() {
  const fs::path from = ProgramFolder();
  std::string missing;
  for (const char* name : kLibraryFiles) {
    std::error_code error;
    if (!fs::is_regular_file(from / name, error)) {
      missing += (missing.empty() ? "" : ", ") + std::string(name);
    }
  }
  if (missing.empty()) return {};
  return Outcome::Failed("this program's folder " + Shown(from) + " lacks " + missing +
                         ", which an installation copies from it; nothing was written");
}

// What an init made, so that a failure takes it away again: nothing half laid out stays.
struct MadeFiles {
  std::vector<fs::path> paths;  // in the order made
  bool kept = false;
  ~MadeFiles() {
    if (kept) return;
    std::error_code error;
    for (auto at = paths.rbegin(); at != paths.rend(); ++at) fs::remove_all(*at, error);
  }
};

// The installation's folder, made where it is missing.
Outcome MakeFolder(const fs::path& folder, MadeFiles* made) {
  std::error_code error;
  if (fs::is_directory(folder, error)) return {};
  // Recorded only once made: what stood there before is not this program's to remove.
  if (!fs::create_directories(folder, error) || error) {
    return Outcome::Failed("cannot create " + Shown(folder) + ": " +
                           (error ? error.message() : "something else stands there"));
  }
  made->paths.push_back(folder);
  return {};
}

// The system library and both stand-ins, copied from beside this program (unless the folder
// is this program's own, where they are already).
Outcome CopyLibraries(const fs::path& folder, MadeFiles* made) {
  const fs::path from = ProgramFolder();
  for (const char* name : kLibraryFiles) {
    std::error_code error;
    if (fs::exists(folder / name, error) && fs::equivalent(from / name, folder / name, error)) {
      continue;
    }
    if (!fs::exists(folder / name, error)) made->paths.push_back(folder / name);
    fs::copy_file(from / name, folder / name, fs::copy_options::overwrite_existing, error);
    if (error) {
      return Outcome::Failed("cannot copy " + Shown(from / name) + " to " + Shown(folder) + ": " +
                             error.message());
    }
  }
  return {};
}

// The keys and settings of an installation that its cer/ folder holds already.
std::vector<fs::path> PresentKeys(const fs::path& folder) {
  std::vector<fs::path> present;
  for (const fs::path& name : {fs::path("cer.ini"), PinSettingFile(folder).filename(),
                               fs::path(kSlots[0].pks), fs::path(kSlots[0].vkd),
                               fs::path(kSlots[1].pks), fs::path(kSlots[1].vkd)}) {
    if (fs::exists(folder / "cer" / name)) present.push_back(name);
  }
  return present;
}

// Keys are never replaced by accident: a folder that holds any refuses without --force.
Outcome CheckCerFolder(const fs::path& folder, const Options& options) {
  const std::vector<fs::path> present = PresentKeys(folder);
  if (present.empty() || options.force) return {};
  std::string list;
  for (const auto& name : present) list += (list.empty() ? "" : ", ") + Shown(name);
  return Outcome::Failed(Shown(folder / "cer") + " already holds " + list +
                         "; use --force to replace them");
}

// Makes cer/, and with --force takes away the keys and settings it held.
Outcome PrepareCerFolder(const fs::path& folder, const Options& options, MadeFiles* made) {
  const fs::path cer = folder / "cer";
  const std::vector<fs::path> present = PresentKeys(folder);
  std::error_code error;
  const bool existed = fs::exists(cer, error);
  fs::create_directories(cer, error);
  if (error) return Outcome::Failed("cannot create " + Shown(cer) + ": " + error.message());
  if (!existed) made->paths.push_back(cer);
  if (options.force) {
    for (const auto& name : present) fs::remove(cer / name, error);
  }
  return {};
}

struct MadeEnterprise {
  std::vector<uint8_t> identity;
  ipk2qzt::Enterprise files;
};

Outcome MakeEnterprise(int slot, const std::string& pin, const Options& options,
                       MadeEnterprise* made) {
  made->identity = RandomIdentity();
  const uint32_t iterations =
      options.pinIterations != 0 ? options.pinIterations : ipk2qzt::kDefaultPinIterations;
  const int32_t r = ipk2qzt::CreateEnterprise(made->identity, pin, iterations, made->files);
  if (r != 0) {
    return Outcome::Failed(std::string("cannot make the keys of enterprise ") +
                           kSlots[slot].section + ": " + ipk2qzt::ResultName(r));
  }
  return {};
}

std::string CerIni(const char* currentId, const MadeEnterprise made[2]) {
  std::string text = "; The enterprises of this installation, written by tavelin-devkit.\n";
  text += std::string("[CUR]\nid=") + currentId + "\n";
  for (int slot = 0; slot < 2; ++slot) {
    text += std::string("\n[") + kSlots[slot].section + "]\n";
    text += std::string("pks=") + kSlots[slot].pks + "\n";
    text += std::string("vkd=") + kSlots[slot].vkd + "\n";
    text += "name=" + Hex(made[slot].identity) + "\n";
  }
  return text;
}

Outcome WritePublicKeys(const fs::path& folder, const MadeEnterprise made[2]) {
  for (int slot = 0; slot < 2; ++slot) {
    Outcome written = WriteText(folder / "cer" / kSlots[slot].pks,
                                made[slot].files.publicKeyFile);
    if (!written.ok) return written;
  }
  return {};
}

Outcome WriteContainer(const fs::path& folder, int slot, const MadeEnterprise& made) {
  const auto& bytes = made.files.containerFile;
  return WriteWhole(folder / "cer" / kSlots[slot].vkd, bytes.data(), bytes.size());
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool SameName(const std::string& a, const char* b) {
  const std::string other(b);
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The system builds every configuration path from its folder in the ANSI code page, where
// a character the code page lacks becomes another: such a folder can never work.
Outcome CheckFolderName(const fs::path& folder) {
  const std::string outside = platform::CharactersOutsideAnsiCode(fs::absolute(folder).u16string());
  if (outside.empty()) return {};
  const std::string page = "code page " + std::to_string(platform::AnsiCodePage());
  return Outcome::Failed("the path of " + Shown(folder) + " holds " + outside + ", which the "
                         "ANSI code page (" + page + ") cannot hold; the system builds its "
                         "configuration paths from its folder in that code page and would find "
                         "none of its files there: choose a folder whose path holds only "
                         "characters of " + page);
}

}  // namespace

fs::path ProgramFolder() { return fs::path(platform::ProgramFileName()).parent_path(); }

bool NameOneFolder(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
  // A folder still to be made: its path with links, "." and ".." resolved, without a
  // trailing separator.
  const auto key = [](const fs::path& path) {
    std::error_code failed;
    fs::path canonical = fs::weakly_canonical(path, failed);
    if (failed) canonical = fs::absolute(path).lexically_normal();
    return canonical.has_filename() ? canonical : canonical.parent_path();
  };
  return key(a) == key(b);
}

fs::path PinSettingFile(const fs::path& folder) {
  return folder / "cer" / platform::ProtectedSecretFileName("pin");
}

// Everything is checked, and the keys made in memory, before anything is written.
Outcome InitInstallation(const fs::path& folder, const Options& options) {
  Outcome step = CheckFolderName(folder);
  if (step.ok) step = CheckLibraries();
  if (step.ok) step = CheckCerFolder(folder, options);
  const std::string pin = RandomPin();  // one PIN serves both containers
  MadeEnterprise made[2];
  for (int slot = 0; slot < 2 && step.ok; ++slot) {
    step = MakeEnterprise(slot, pin, options, &made[slot]);
  }
  // The folder itself, the libraries, then cer/ and what it holds, so that cer/, which makes
  // a folder an installation, comes last.
  MadeFiles madeFiles;
  if (step.ok) step = MakeFolder(folder, &madeFiles);
  if (step.ok) step = CopyLibraries(folder, &madeFiles);
  if (step.ok) step = PrepareCerFolder(folder, options, &madeFiles);
  if (step.ok) step = WritePublicKeys(folder, made);
  for (int slot = 0; slot < 2 && step.ok; ++slot) step = WriteContainer(folder, slot, made[slot]);
  if (step.ok) step = WritePinSetting(folder, pin);
  if (step.ok) step = WriteText(folder / "cer" / "cer.ini", CerIni(kSlots[0].section, made));
  madeFiles.kept = step.ok;
  return step;
}

// Everything is checked, and the keys made in memory, before anything is written.
Outcome InitPair(const fs::path& folderA, const fs::path& folderB, const Options& options) {
  if (NameOneFolder(folderA, folderB)) {
    return Outcome::Failed(Shown(folderA) + " and " + Shown(folderB) + " are one folder");
  }
  Outcome step = CheckFolderName(folderA);
  if (step.ok) step = CheckFolderName(folderB);
  if (step.ok) step = CheckLibraries();
  if (step.ok) step = CheckCerFolder(folderA, options);
  if (step.ok) step = CheckCerFolder(folderB, options);
  const fs::path folders[2] = {folderA, folderB};
  const std::string pins[2] = {RandomPin(), RandomPin()};
  MadeEnterprise made[2];
  for (int slot = 0; slot < 2 && step.ok; ++slot) {
    step = MakeEnterprise(slot, pins[slot], options, &made[slot]);
  }
  MadeFiles madeFiles;
  for (int side = 0; side < 2 && step.ok; ++side) {
    step = MakeFolder(folders[side], &madeFiles);
    if (step.ok) step = CopyLibraries(folders[side], &madeFiles);
  }
  for (int side = 0; side < 2 && step.ok; ++side) {
    step = PrepareCerFolder(folders[side], options, &madeFiles);
  }
  for (int side = 0; side < 2 && step.ok; ++side) {
    step = WritePublicKeys(folders[side], made);
    if (step.ok) step = WriteContainer(folders[side], side, made[side]);
    if (step.ok) step = WritePinSetting(folders[side], pins[side]);
    if (step.ok) {
      step = WriteText(folders[side] / "cer" / "cer.ini",
                       CerIni(kSlots[side].section, made));
    }
  }
  madeFiles.kept = step.ok;
  return step;
}

Outcome UseEnterprise(const fs::path& folder, const std::string& id) {
  if (SlotOfCurrentId(id) < 0) {
    return Outcome::Failed("the current id is " + AcceptedCurrentIds() + ", not " + id);
  }
  const fs::path ini = folder / "cer" / "cer.ini";
  std::string text;
  if (!ReadWhole(ini, &text)) return Outcome::Failed("cannot read " + Shown(ini));
  // The system would open the new current enterprise's key container: it must be there.
  for (const auto& enterprise : kSlots) {
    if (id != enterprise.section) continue;
    const std::string vkd =
        platform::ReadProfileString(ini.u16string(), enterprise.section, "vkd", enterprise.vkd, 50);
    const fs::path container = folder / "cer" / fs::path(platform::AnsiToWide(vkd));
    std::error_code error;
    if (!fs::is_regular_file(container, error)) {
      return Outcome::Failed("the installation in " + Shown(folder) +
                             " holds no key container of enterprise " + id + " (" +
                             Shown(container) + " is missing)");
    }
  }

  // Rewrites the first "id" of the first [CUR] section, as the system reads it; other
  // lines stay as they are.
  std::istringstream lines(text);
  std::string line, out;
  bool inCur = false, seenCur = false, done = false;
  while (std::getline(lines, line)) {
    const std::string trimmed = Trim(line);
    if (!trimmed.empty() && trimmed[0] == '[') {
      if (inCur && !done) out += "id=" + id + "\n", done = true;
      const size_t close = trimmed.find(']');
      inCur = !seenCur && close != std::string::npos &&
              SameName(Trim(trimmed.substr(1, close - 1)), "CUR");
      seenCur = seenCur || inCur;
    } else if (inCur && !done) {
      const size_t equals = trimmed.find('=');
      if (equals != std::string::npos && SameName(Trim(trimmed.substr(0, equals)), "id")) {
        out += "id=" + id + "\n";
        done = true;
        continue;
      }
    }
    out += line + "\n";
  }
  if (inCur && !done) out += "id=" + id + "\n", done = true;
  if (!done) out = "[CUR]\nid=" + id + "\n" + out;
  return WriteText(ini, out);
}

Outcome CheckPinFolder(const fs::path& folder) {
  std::error_code error;
  const fs::path ini = folder / "cer" / "cer.ini";
  if (!fs::is_regular_file(ini, error)) {
    return Outcome::Failed(Shown(folder) + " is no installation (it holds no " + Shown(ini) +
                           "); nothing was asked or changed");
  }
  if (!fs::exists(PinSettingFile(folder), error)) {
    return Outcome::Failed("the installation in " + Shown(folder) + " has no PIN setting (" +
                           Shown(PinSettingFile(folder)) + "); nothing was asked or changed");
  }
  return {};
}

Outcome SetPin(const fs::path& folder, const std::string& newPin, const std::string* currentPin) {
  const bool printable = std::all_of(newPin.begin(), newPin.end(),
                                     [](char c) { return c > 0x20 && c < 0x7F; });
  if (newPin.empty() || newPin.size() > kPinMaxLength || !printable) {
    return Outcome::Failed("a PIN is 1 to 16 printable ASCII characters without blanks");
  }
  uint8_t old[kPinMaxLength] = {};
  size_t oldLength = 0;
  if (currentPin == nullptr &&
      platform::ReadProtectedSecret(PinSettingFile(folder).u16string(), old, sizeof old,
                                    &oldLength) != platform::SecretStatus::kOk) {
    return Outcome::Failed("cannot read the current PIN setting " + Shown(PinSettingFile(folder)));
  }
  const std::string oldPin =
      currentPin != nullptr ? *currentPin : std::string(reinterpret_cast<char*>(old), oldLength);
  SecureWipe(old, sizeof old);

  // Every container is re-sealed in memory first; only when all succeeded is anything
  // written, the setting before the containers take their new form.
  const std::u16string ini = (folder / "cer" / "cer.ini").u16string();
  std::vector<std::pair<fs::path, std::vector<uint8_t>>> resealed;
  for (const auto& enterprise : kSlots) {
    const std::string vkd =
        platform::ReadProfileString(ini, enterprise.section, "vkd", enterprise.vkd, 50);
    const fs::path path = folder / "cer" / fs::path(platform::AnsiToWide(vkd));
    std::string bytes;
    if (!ReadWhole(path, &bytes)) continue;
    std::vector<uint8_t> out;
    const int32_t r = ipk2qzt::ChangeContainerPin(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), oldPin, newPin, 0,
        out);
    if (r == IPK_ERR_WRONG_PIN) {
      Outcome wrong = Outcome::Failed(
          std::string(currentPin != nullptr ? "the PIN given" : "the PIN setting " +
                                                                    Shown(PinSettingFile(folder))) +
          " does not unlock " + Shown(path) + "; nothing was changed");
      wrong.wrongPin = true;
      return wrong;
    }
    if (r != 0) {
      return Outcome::Failed("cannot re-seal " + Shown(path) + ": " + ipk2qzt::ResultName(r));
    }
    resealed.emplace_back(path, std::move(out));
  }
  if (resealed.empty()) return Outcome::Failed("no key container in " + Shown(folder / "cer"));

  Outcome step = WritePinSetting(folder, newPin);
  for (const auto& [path, bytes] : resealed) {
    if (step.ok) step = WriteWhole(path, bytes.data(), bytes.size());
  }
  return step;
}

}  // namespace tavelin::devkit
