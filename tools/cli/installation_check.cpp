#include "installation_check.h"

#include <algorithm>

#include "config/cert_profile.h"
#include "paths.h"
#include "platform/platform.h"
#include "report_words.h"

namespace tavelin::cli {
namespace {

// Version 2: reading takes the current slot's files, the PIN and the slot's key block.
void RequireCurrentSlot(const std::string& dir, const std::vector<int>& openers,
                        InstallationReport& install) {
  install.currentId = FromConfiguration(ReadCurrentEnterpriseId(dir));
  const int slot = SlotOfCurrentId(install.currentId);
  if (slot < 0) {
    install.requirements.push_back({Requirement::Need::kCurrentId, -1,
                                    "a current id (cer.ini [CUR] id) that names a slot: YAR or 01",
                                    "", false});
    return;
  }
  CertProfile profile;
  const bool pks = LoadCertProfile(dir, profile, slot);
  install.requirements.push_back({Requirement::Need::kPublicKeyFile, slot,
                                  "the public-key file of " + SlotName(slot),
                                  FromConfiguration(profile.pksPath), pks});
  install.requirements.push_back({Requirement::Need::kKeyContainerFile, slot,
                                  "the key container file of " + SlotName(slot),
                                  FromConfiguration(profile.vkdPath),
                                  platform::PathExistsAnsi(profile.vkdPath)});
  const std::string pin = PinSettingPath(dir);
  install.requirements.push_back({Requirement::Need::kPinSetting, -1, "the PIN setting",
                                  FromConfiguration(pin), platform::PathExistsAnsi(pin)});
  const bool usable = std::find(openers.begin(), openers.end(), slot) != openers.end();
  install.requirements.push_back({Requirement::Need::kKeyBlock, slot,
                                  "a usable key block for " + SlotName(slot) + " in the container",
                                  "", usable});
}

// Version 1: reading takes the public-key file of the signer's slot.
void RequireSignersKey(const std::string& dir, int signer, InstallationReport& install) {
  if (signer > 1) {
    install.requirements.push_back(
        {Requirement::Need::kSignerSlot, -1, "a signer's slot of 0 or 1", "", false});
    return;
  }
  CertProfile profile;
  const bool pks = LoadCertProfile(dir, profile, signer);
  install.requirements.push_back({Requirement::Need::kPublicKeyFile, signer,
                                  "the signer's public-key file (" + SlotName(signer) + ")",
                                  FromConfiguration(profile.pksPath), pks});
}

}  // namespace

InstallationReport CheckInstallation(const ContainerModel& model, const std::vector<int>& openers,
                                     const fs::path& folder, const std::string& problem,
                                     InstallationMiss miss) {
  InstallationReport install;
  if (folder.empty()) {
    install.problem = problem;
    install.miss = miss;
    return install;
  }
  install.found = true;
  install.folder = folder;
  const std::string dir = FolderForConfiguration(folder);
  if (model.layout == 2) {
    RequireCurrentSlot(dir, openers, install);
  } else if (model.layout == 1 && model.holdsFixedPart) {
    RequireSignersKey(dir, model.records[0].fields.slot, install);
  }
  install.holds = !install.requirements.empty();
  for (const Requirement& requirement : install.requirements) {
    install.holds = install.holds && requirement.present;
  }
  return install;
}

}  // namespace tavelin::cli
