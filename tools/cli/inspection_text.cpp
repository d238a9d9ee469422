#include "inspection_text.h"

#include "paths.h"
#include "platform/host_services.h"
#include "platform/platform.h"
#include "report_words.h"

namespace tavelin::cli {
namespace {

std::string ReadFailureWords(const ContainerModel& model) {
  switch (model.readFailure) {
    case ContainerModel::ReadFailure::kOpen:
      return "cannot be opened: " + platform::ErrorText(model.systemError) + " (system error " +
             std::to_string(model.systemError) + ")";
    case ContainerModel::ReadFailure::kRead: return "cannot be read";
    case ContainerModel::ReadFailure::kReadToEnd: return "cannot be read to its end";
    case ContainerModel::ReadFailure::kNone: break;
  }
  return "";
}

std::string HeaderLine(const ContainerModel& model) {
  return "header: magic 0x56, version " + std::to_string(model.header.version) +
         (model.layout == 2   ? " (export container)"
          : model.layout == 1 ? " (import container)"
                              : " (unknown)") +
         ", reserved " + std::to_string(model.headerReserved) + ", dataOffset " +
         std::to_string(model.header.dataOffset) + ", crc " + Hex32(model.header.crc) + "\n";
}

std::string RecordLine(const ContainerModel::Record& record) {
  return "record at " + std::to_string(record.at) + ": slot " +
         std::to_string(record.fields.slot) + ", length " + std::to_string(record.fields.length) +
         ", offset " + std::to_string(record.fields.offset) +
         (record.inside ? ", inside the file" : ", OUTSIDE the file") +
         (record.blockAllZero && record.fields.length != 0 ? ", zeros only (no key)" : "") + "\n";
}

std::string ContentAndChecksumLines(const ContainerModel& model) {
  std::string out;
  if (model.contentInside) {
    out += "content: " + std::to_string(model.contentLength) + " bytes from offset " +
           std::to_string(model.header.dataOffset) + "\n";
  } else {
    out += "content: dataOffset " + std::to_string(model.header.dataOffset) +
           " lies OUTSIDE the file\n";
  }
  out += "checksum: " + std::string(model.crcMatches ? "matches" : "DOES NOT MATCH") +
         " (stored " + Hex32(model.header.crc) + ", computed " + Hex32(model.computedCrc) + ")\n";
  return out;
}

std::string VerdictLines(const std::vector<Fault>& faults) {
  if (faults.empty()) return "verdict: intact\n";
  std::string out = "verdict: damaged:\n";
  for (const Fault& fault : faults) out += "  " + fault.kind + ": " + fault.detail + "\n";
  return out;
}

std::string OpenersLine(int layout, const std::vector<int>& openers) {
  std::string out = layout == 2 ? "can be opened by: "
                                : "signed by; can be opened with the public-key file of: ";
  if (openers.empty()) out += "nobody";
  for (size_t i = 0; i < openers.size(); ++i) out += (i ? ", " : "") + SlotName(openers[i]);
  return out + "\n";
}

std::string InstallationLines(int layout, const InstallationReport& install) {
  if (!install.found) return "this installation: " + install.problem + "\n";
  if (layout == 0) return "";
  std::string out = "this installation (" + Display(install.folder) + ")";
  if (layout == 2) out += ", current id " + install.currentId;
  out += ":\n";
  for (const Requirement& requirement : install.requirements) {
    out += std::string("  ") + (requirement.present ? "has " : "LACKS ") + requirement.what;
    if (!requirement.path.empty()) out += ": " + requirement.path;
    out += "\n";
  }
  out += install.holds ? "  it holds what opening the file takes\n"
                       : "  it does not hold what opening the file takes\n";
  return out;
}

}  // namespace

std::string InspectionText(const Inspection& inspection, const std::string& shown) {
  const ContainerModel& model = inspection.container;
  std::string out = "file: " + shown;
  if (!model.readable) return out + ": " + ReadFailureWords(model) + "\n";
  out += " (" + std::to_string(model.size) + " bytes)\n";
  if (!model.IsContainer()) return out + "not a container: " + inspection.faults.front().detail + "\n";

  out += HeaderLine(model);
  for (const ContainerModel::Record& record : model.records) out += RecordLine(record);
  out += ContentAndChecksumLines(model);
  out += VerdictLines(inspection.faults);
  if (model.layout != 0) out += OpenersLine(model.layout, inspection.openers);
  out += "protection: " + inspection.protection + "\n";
  out += InstallationLines(model.layout, inspection.installation);
  return out;
}

}  // namespace tavelin::cli
