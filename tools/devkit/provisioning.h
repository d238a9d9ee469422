// Laying out installation folders for the development key device: the system library and
// both stand-ins, two enterprises' keys, cer.ini and the PIN setting. The command-line
// program tavelin-devkit and the integration tests share this code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tavelin::devkit {

struct Options {
  bool force = false;  // replace keys and settings that exist already
  uint32_t pinIterations = 0;  // 0: the key device's default
};

// A failure carries a message for the operator; `ok` is false then.
struct Outcome {
  bool ok = true;
  std::string message;
  bool wrongPin = false;  // SetPin: the current PIN does not unlock a key container
  static Outcome Failed(std::string text) { return Outcome{false, std::move(text)}; }
};

// The folder of this program, which holds the system library and both stand-ins.
std::filesystem::path ProgramFolder();

// Whether two paths name one folder, whatever their spelling: compared as they lead on
// the file system, or, for a folder still to be made, by their canonical paths.
bool NameOneFolder(const std::filesystem::path& a, const std::filesystem::path& b);

// The commands below check everything they need before they write anything, so that a
// refusal leaves the folders as they were.

// One installation that holds both enterprises' containers, current id "YAR".
Outcome InitInstallation(const std::filesystem::path& folder, const Options& options);

// Two organisations: A holds slot 0's container and is current "YAR", B holds slot 1's
// and is current "01"; both hold both public-key files.
Outcome InitPair(const std::filesystem::path& folderA, const std::filesystem::path& folderB,
                 const Options& options);

// Sets [CUR] id in the installation's cer.ini to "YAR" or "01", when the installation
// holds that enterprise's key container.
Outcome UseEnterprise(const std::filesystem::path& folder, const std::string& id);

// Whether `folder` is an installation whose PIN can be set (cer/cer.ini and the PIN setting
// are there), before anyone is asked for a new PIN.
Outcome CheckPinFolder(const std::filesystem::path& folder);

// Re-seals the installation's key container(s) under `newPin` (1 to 16 printable ASCII
// characters) and writes the PIN setting. The containers' current PIN is the PIN
// setting's, or `currentPin` when given (a setting that no longer holds it); one that does
// not unlock a container fails with `wrongPin` set, and nothing is written.
Outcome SetPin(const std::filesystem::path& folder, const std::string& newPin,
               const std::string* currentPin = nullptr);

// Where the PIN setting lives in an installation.
std::filesystem::path PinSettingFile(const std::filesystem::path& folder);

}  // namespace tavelin::devkit
