#include "container_protection.h"

#include "report_words.h"

namespace tavelin::cli {

std::vector<int> OpenersOf(const ContainerModel& model) {
  std::vector<int> openers;
  if (model.layout == 2) {
    for (const ContainerModel::Record& record : model.records) {
      // An empty block holds no key either.
      if (record.inside && !record.blockAllZero && record.fields.slot <= 1) {
        openers.push_back(record.fields.slot);
      }
    }
  } else if (model.layout == 1 && model.holdsFixedPart) {
    const int signer = model.records[0].fields.slot;
    if (signer <= 1) openers.push_back(signer);
  }
  return openers;
}

std::string ProtectionOf(const ContainerModel& model) {
  if (model.layout == 2) {
    return "version 2: the content is encrypted under a random file key, and that key is "
           "encrypted to both enterprises (slot 0, YAR, and slot 1, 01), so either one's key "
           "container opens it. The checksum detects accidental damage, not deliberate "
           "changes: anyone can change the file and compute the checksum anew.";
  }
  if (model.layout == 1 && model.holdsFixedPart) {
    return "version 1: signed by the enterprise of " + SlotName(model.records[0].fields.slot) +
           ". The content key is derived from that enterprise's public-key file, so anyone "
           "who holds that file can read the content. The signature covers that file's "
           "fingerprint, not the content, and the checksum detects accidental damage, not "
           "deliberate changes.";
  }
  // A version-1 file too short for its record lands here as well.
  return "version " + std::to_string(model.header.version) +
         " is neither 1 nor 2: the system never writes it. Its version-2 "
         "reader would read it with the version-2 layout, its version-1 "
         "reader with the version-1 layout.";
}

}  // namespace tavelin::cli
