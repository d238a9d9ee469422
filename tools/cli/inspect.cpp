#include "inspect.h"

#include <algorithm>
#include <span>

#include "config/cert_profile.h"
#include "container_file.h"
#include "format/container_layout.h"
#include "paths.h"
#include "report_words.h"

namespace tavelin::cli {
namespace {

// ---- The file ------------------------------------------------------------------------------

bool BlockAllZero(ContainerFile& file, const format::KeyRecord& record) {
  std::vector<uint8_t> block(record.length);
  return file.ReadAt(record.offset, block) &&
         std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; });
}

// Reads what the check needs from `file` (opened) and checks it. A read that fails leaves
// the model unreadable with its failure; a damaged file still gives a readable model.
void ReadModel(ContainerFile& file, ContainerModel& model) {
  model.readable = true;
  model.size = file.Size();
  uint8_t fixedPart[format::kExportPrefixSize] = {};
  const auto fixedPartSize =
      static_cast<size_t>(std::min<uint64_t>(model.size, format::kExportPrefixSize));
  const format::Bytes fixed(fixedPart, fixedPartSize);
  if (!file.ReadAt(0, std::span<uint8_t>(fixedPart, fixedPartSize))) {
    model.readable = false;
    model.readFailure = ContainerModel::ReadFailure::kRead;
    return;
  }
  const bool header = fixedPartSize >= format::kHeaderSize;
  const format::Layout layout = header ? format::LayoutOfVersion(fixedPart[format::kVersionOffset])
                                       : format::Layout::kNone;
  if (header) model.headerReserved = format::DecodeHeaderReserved(fixedPart);
  // First without the checksum: only a container's is read to the end.
  model.check = format::CheckContainer(fixed, model.size, 0, layout);
  if (!model.IsContainer()) return;
  uint32_t checksum = 0;
  if (!file.ChecksumFrom(format::kCrcStart, &checksum)) {
    model.readable = false;
    model.readFailure = ContainerModel::ReadFailure::kReadToEnd;
    return;
  }
  model.check = format::CheckContainer(fixed, model.size, checksum, layout);
  // Only a version-2 block is a key whose zeros say that no enterprise can open it.
  if (layout != format::Layout::kExport) return;
  for (size_t i = 0; i < model.check.Records().size(); ++i) {
    const format::RecordInFile& record = model.check.Records()[i];
    model.blockAllZero[i] = record.inside && BlockAllZero(file, record.fields);
  }
}

// ---- Who can open it, and what protection it has --------------------------------------------

std::vector<int> OpenersOf(const ContainerModel& model) {
  std::vector<int> openers;
  const std::span<const format::RecordInFile> records = model.check.Records();
  if (model.LayoutNumber() == 2) {
    for (size_t i = 0; i < records.size(); ++i) {
      // An empty block holds no key either.
      if (records[i].inside && !model.blockAllZero[i] && records[i].fields.slot <= 1) {
        openers.push_back(records[i].fields.slot);
      }
    }
  } else if (model.LayoutNumber() == 1 && model.check.holdsFixedPart) {
    const int signer = records[0].fields.slot;
    if (signer <= 1) openers.push_back(signer);
  }
  return openers;
}

std::string ProtectionOf(const ContainerModel& model) {
  if (model.LayoutNumber() == 2) {
    return "version 2: the content is encrypted under a random file key, and that key is "
           "encrypted to both enterprises (slot 0, YAR, and slot 1, 01), so either one's key "
           "container opens it. The checksum detects accidental damage, not deliberate "
           "changes: anyone can change the file and compute the checksum anew.";
  }
  if (model.LayoutNumber() == 1 && model.check.holdsFixedPart) {
    return "version 1: signed by the enterprise of " +
           SlotName(model.check.Records()[0].fields.slot) +
           ". The content key is derived from that enterprise's public-key file, so anyone "
           "who holds that file can read the content. The signature covers that file's "
           "fingerprint, not the content, and the checksum detects accidental damage, not "
           "deliberate changes.";
  }
  // A version-1 file too short for its record lands here as well.
  return "version " + std::to_string(model.check.header.version) +
         " is neither 1 nor 2: the system never writes it. Its version-2 "
         "reader would read it with the version-2 layout, its version-1 "
         "reader with the version-1 layout.";
}

// ---- What the installation holds --------------------------------------------------------------

// A requirement on a thing the installation check judged: its file, and its finding.
Requirement Judged(const InstallationStatus& status, Need need, int slot, std::string what,
                   const FileState* file) {
  Requirement requirement{need, slot, std::move(what), "", true, Problem::kNone, ""};
  if (file != nullptr) {
    requirement.path = Display(file->path);
    requirement.present = file->present;
  }
  if (const Missing* finding = status.Finding(need, slot)) {
    requirement.problem = finding->problem;
    requirement.problemWords = finding->words;
  }
  return requirement;
}

// Version 2: reading takes the current slot's files, the PIN and the slot's key block. A
// public-key file that does not match its container keeps import encryption from working,
// not this reading.
void RequireCurrentSlot(const InstallationStatus& status, const std::vector<int>& openers,
                        InstallationReport& install) {
  install.currentId = status.currentId;
  const int slot = status.currentSlot;
  if (slot < 0) {
    install.requirements.push_back(
        Judged(status, Need::kCurrentId, -1,
               "a current id (cer.ini [CUR] id) that names a slot: " + AcceptedCurrentIds(),
               nullptr));
    install.requirements.back().present = false;
    return;
  }
  const ProfileStatus& profile = status.profiles[slot];
  install.requirements.push_back(Judged(status, Need::kPublicKeyFile, slot,
                                        "the public-key file of " + SlotName(slot),
                                        &profile.publicKeyFile));
  if (install.requirements.back().problem == Problem::kMismatch) {
    install.requirements.back().problem = Problem::kNone;
    install.requirements.back().problemWords.clear();
  }
  install.requirements.push_back(Judged(status, Need::kKeyContainerFile, slot,
                                        "the key container file of " + SlotName(slot),
                                        &profile.keyContainerFile));
  install.requirements.push_back(
      Judged(status, Need::kPinSetting, -1, "the PIN setting", &status.pinSetting));
  const bool usable = std::find(openers.begin(), openers.end(), slot) != openers.end();
  install.requirements.push_back({Need::kKeyBlock, slot,
                                  "a usable key block for " + SlotName(slot) + " in the container",
                                  "", usable, Problem::kNone, ""});
}

// Version 1: reading takes the public-key file of the signer's slot. Whether the current
// enterprise's own container matches its file says nothing of another signer's.
void RequireSignersKey(const InstallationStatus& status, int signer,
                       InstallationReport& install) {
  if (signer > 1) {
    install.requirements.push_back(
        {Need::kSignerSlot, -1, "a signer's slot of 0 or 1", "", false, Problem::kNone, ""});
    return;
  }
  Requirement requirement =
      Judged(status, Need::kPublicKeyFile, signer,
             "the signer's public-key file (" + SlotName(signer) + ")",
             &status.profiles[signer].publicKeyFile);
  if (requirement.problem == Problem::kMismatch) {
    requirement.problem = Problem::kNone;
    requirement.problemWords.clear();
  }
  install.requirements.push_back(std::move(requirement));
}

InstallationReport CheckInstallation(const ContainerModel& model, const std::vector<int>& openers,
                                     const InstallationLookup& lookup) {
  InstallationReport install;
  if (!lookup.Found()) {
    install.problem = lookup.Problem();
    install.miss = lookup.miss;
    return install;
  }
  install.found = true;
  install.folder = lookup.folder;
  const int layout = model.LayoutNumber();
  if (layout == 0) return install;
  const InstallationStatus status = CheckInstallationStatus(lookup);
  // What keeps the system from working at all (every finding not on a profile's file, the
  // current id or the PIN setting) comes first, as status names it.
  for (const Missing& finding : status.missing) {
    if (finding.need != Need::kCurrentId && finding.need != Need::kPublicKeyFile &&
        finding.need != Need::kKeyContainerFile && finding.need != Need::kPinSetting) {
      install.requirements.push_back(
          {finding.need, -1, NeedWord(finding.need), "", false, finding.problem, finding.words});
    }
  }
  if (layout == 2) {
    RequireCurrentSlot(status, openers, install);
  } else if (model.check.holdsFixedPart) {
    RequireSignersKey(status, model.check.Records()[0].fields.slot, install);
  }
  install.holds = !install.requirements.empty();
  for (const Requirement& requirement : install.requirements) {
    install.holds = install.holds && requirement.Met();
  }
  return install;
}

}  // namespace

int ContainerModel::LayoutNumber() const {
  switch (check.layout) {
    case format::Layout::kExport: return 2;
    case format::Layout::kImport: return 1;
    case format::Layout::kNone: break;
  }
  return 0;
}

const char* FaultKindWord(format::ContainerFault kind) {
  switch (kind) {
    case format::ContainerFault::kShortHeader: return "header";
    case format::ContainerFault::kBadMagic: return "magic";
    case format::ContainerFault::kShortFixedPart: return "length";
    case format::ContainerFault::kChecksum: return "checksum";
    case format::ContainerFault::kSignerSlot: return "signer-slot";
    case format::ContainerFault::kRecordOutside: return "record";
    case format::ContainerFault::kContentOutside: break;
  }
  return "content";
}

std::span<const format::Fault> Inspection::Faults() const {
  if (!container.readable) return {};
  return container.check.Faults();
}

Inspection InspectContainer(const fs::path& path, const InstallationLookup& installation) {
  Inspection inspection;
  ContainerFile file;
  if (!file.Open(path, &inspection.container.systemError)) {
    inspection.container.readFailure = ContainerModel::ReadFailure::kOpen;
    return inspection;
  }
  ReadModel(file, inspection.container);
  if (!inspection.container.readable || !inspection.container.IsContainer()) return inspection;
  inspection.openers = OpenersOf(inspection.container);
  inspection.protection = ProtectionOf(inspection.container);
  inspection.installation =
      CheckInstallation(inspection.container, inspection.openers, installation);
  return inspection;
}

int InspectionStatus(const Inspection& inspection) {
  if (!inspection.container.readable) return 1;
  if (!inspection.container.IsContainer()) return 3;
  return inspection.Faults().empty() ? 0 : 1;
}

}  // namespace tavelin::cli
