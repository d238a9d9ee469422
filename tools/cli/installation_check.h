// Whether an installation holds what opening a container takes: the current id and the
// files of its slot for version 2, the signer's public-key file for version 1. Only files
// are looked at; no key is loaded and no PIN asked for.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "container_model.h"

namespace tavelin::cli {

namespace fs = std::filesystem;

struct Requirement {
  std::string what;
  std::string path;  // UTF-8; empty when the requirement is no file
  bool present = false;
};

struct InstallationReport {
  bool found = false;
  std::string problem;  // why no installation could be used
  fs::path folder;
  std::string currentId;  // version 2: cer.ini's [CUR] id, UTF-8
  std::vector<Requirement> requirements;
  bool holds = false;  // every requirement present
};

// `folder` is empty when no installation could be found; `problem` then says why.
// `openers` are the container's (see OpenersOf).
InstallationReport CheckInstallation(const ContainerModel& model, const std::vector<int>& openers,
                                     const fs::path& folder, const std::string& problem);

}  // namespace tavelin::cli
