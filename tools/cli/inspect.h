// What a container says about itself, read without any key or PIN: its model (header,
// records, ranges, checksum), the faults a reading operation would refuse it for, who can
// open it, and whether an installation holds what opening it takes.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "container_faults.h"
#include "container_model.h"
#include "installation_check.h"

namespace tavelin::cli {

namespace fs = std::filesystem;

struct Inspection {
  ContainerModel container;
  std::vector<Fault> faults;
  // Only for a readable container:
  std::vector<int> openers;
  std::string protection;
  InstallationReport installation;

  bool Intact() const { return container.readable && container.IsContainer() && faults.empty(); }
};

// Reads and checks the file. `installation` may be empty when none could be found;
// `installationProblem` and `miss` then say why.
Inspection InspectContainer(const fs::path& file, const fs::path& installation,
                            const std::string& installationProblem, InstallationMiss miss);

// The exit status of inspect: 0 intact, 3 not a container, 1 damaged or unreadable.
int InspectionStatus(const Inspection& inspection);

}  // namespace tavelin::cli
