#include "inspect.h"

#include "container_file.h"
#include "container_protection.h"

namespace tavelin::cli {

Inspection InspectContainer(const fs::path& path, const fs::path& installation,
                            const std::string& installationProblem, InstallationMiss miss) {
  Inspection inspection;
  ContainerFile file;
  if (!file.Open(path, &inspection.container.systemError)) {
    inspection.container.readFailure = ContainerModel::ReadFailure::kOpen;
    return inspection;
  }
  inspection.container = BuildContainerModel(file);
  inspection.faults = FaultsOf(inspection.container);
  if (!inspection.container.readable || !inspection.container.IsContainer()) return inspection;
  inspection.openers = OpenersOf(inspection.container);
  inspection.protection = ProtectionOf(inspection.container);
  inspection.installation =
      CheckInstallation(inspection.container, inspection.openers, installation,
                        installationProblem, miss);
  return inspection;
}

int InspectionStatus(const Inspection& inspection) {
  if (!inspection.container.readable) return 1;
  if (!inspection.container.IsContainer()) return 3;
  return inspection.faults.empty() ? 0 : 1;
}

}  // namespace tavelin::cli
