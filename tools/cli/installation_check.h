// Whether an installation holds what opening a container takes: the current id and the
// files of its slot for version 2, the signer's public-key file for version 1. Only files
// are looked at; no key is loaded and no PIN asked for.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "container_model.h"
#include "installation_lookup.h"
#include "system_library.h"

namespace tavelin::cli {

namespace fs = std::filesystem;

struct Requirement {
  // What opening takes: a current id that names a slot, a slot's public-key file, key
  // container file or usable key block, the PIN setting, a signer's slot of 0 or 1.
  enum class Need { kCurrentId, kPublicKeyFile, kKeyContainerFile, kPinSetting, kKeyBlock,
                    kSignerSlot };

  Need need = Need::kCurrentId;
  int slot = -1;     // the slot the need belongs to; -1 for the current id, PIN, signer's slot
  std::string what;  // in words for the operator
  std::string path;  // UTF-8; empty when the requirement is no file
  bool present = false;
};

struct InstallationReport {
  bool found = false;
  std::string problem;  // why no installation could be used, in words
  InstallationMiss miss = InstallationMiss::kNotNamed;  // the same for a machine
  fs::path folder;
  std::string currentId;  // version 2: cer.ini's [CUR] id, UTF-8
  std::vector<Requirement> requirements;
  bool holds = false;  // every requirement present
};

// `folder` is empty when no installation could be found; `problem` and `miss` then say why.
// `openers` are the container's (see OpenersOf).
InstallationReport CheckInstallation(const ContainerModel& model, const std::vector<int>& openers,
                                     const fs::path& folder, const std::string& problem,
                                     InstallationMiss miss);

}  // namespace tavelin::cli
