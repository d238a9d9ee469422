// What only the development key device can tell of an installation: whether it takes each
// key container's layout (no PIN is tried) and each public-key file's form and
// self-signature, read as its operations read them. Which files an installation needs,
// and whether its PIN opens them, is the host program's `status`.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tavelin::devkit {

struct InstallationCheck {
  bool installation = true;        // false: the folder holds no cer/cer.ini
  std::vector<std::string> lines;  // one per key file named by cer.ini, for the operator
  size_t findings = 0;             // files present that the device refuses
};

InstallationCheck CheckInstallation(const std::filesystem::path& folder);

}  // namespace tavelin::devkit
