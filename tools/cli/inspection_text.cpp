#include "inspection_text.h"

#include "paths.h"
#include "platform/host_services.h"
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

// A fault in words for the operator.
std::string FaultDetail(const ContainerModel& model, const format::Fault& fault) {
  const format::ContainerCheck& check = model.check;
  switch (fault.kind) {
    case format::ContainerFault::kShortHeader:
      return "the file holds " + std::to_string(model.size) +
             " bytes, fewer than the 12 of a header";
    case format::ContainerFault::kBadMagic: return "the first byte is not 0x56";
    case format::ContainerFault::kShortFixedPart: {
      std::string detail = "the file holds " + std::to_string(model.size) +
                           " bytes, fewer than the " +
                           std::to_string(format::FixedPartSize(check.layout));
      // A version the system never writes goes to either reader, and both refuse it.
      return detail + (model.LayoutNumber() == 0
                           ? " that the shorter layout (version 1) needs, so both "
                             "readers refuse it"
                           : " of a version-" + std::to_string(model.LayoutNumber()) +
                                 " container");
    }
    case format::ContainerFault::kChecksum:
      return "stored " + Hex32(check.header.crc) + ", computed " + Hex32(check.checksum);
    case format::ContainerFault::kSignerSlot:
      return "the signer's slot is " + std::to_string(check.Records()[0].fields.slot) +
             ", neither 0 nor 1";
    case format::ContainerFault::kRecordOutside: {
      const format::RecordInFile& record = check.Records()[fault.record];
      std::string detail = "the block of the record at " + std::to_string(record.at) +
                           " (offset " + std::to_string(record.fields.offset) + ", length " +
                           std::to_string(record.fields.length) +
                           ") reaches beyond the end of the file";
      // A version-2 reader takes only the record of its current enterprise's slot.
      if (model.LayoutNumber() == 2) {
        detail += "; an installation whose current enterprise is slot " +
                  std::to_string(fault.record) + " refuses it";
      }
      return detail;
    }
    case format::ContainerFault::kContentOutside: break;
  }
  return "dataOffset " + std::to_string(check.header.dataOffset) +
         " lies beyond the end of the file";
}

std::string HeaderLine(const ContainerModel& model) {
  const int layout = model.LayoutNumber();
  return "header: magic 0x56, version " + std::to_string(model.check.header.version) +
         (layout == 2   ? " (export container)"
          : layout == 1 ? " (import container)"
                        : " (unknown)") +
         ", reserved " + std::to_string(model.headerReserved) + ", dataOffset " +
         std::to_string(model.check.header.dataOffset) + ", crc " +
         Hex32(model.check.header.crc) + "\n";
}

std::string RecordLine(const format::RecordInFile& record, bool blockAllZero) {
  return "record at " + std::to_string(record.at) + ": slot " +
         std::to_string(record.fields.slot) + ", length " + std::to_string(record.fields.length) +
         ", offset " + std::to_string(record.fields.offset) +
         (record.inside ? ", inside the file" : ", OUTSIDE the file") +
         (blockAllZero && record.fields.length != 0 ? ", zeros only (no key)" : "") + "\n";
}

std::string ContentAndChecksumLines(const ContainerModel& model) {
  const format::ContainerCheck& check = model.check;
  std::string out;
  if (check.contentInside) {
    out += "content: " + std::to_string(check.contentLength) + " bytes from offset " +
           std::to_string(check.header.dataOffset) + "\n";
  } else if (check.header.dataOffset <= check.fileSize) {
    // The check stops before the content of a file too short for its fixed part.
    out += "content: from offset " + std::to_string(check.header.dataOffset) +
           ", not checked in a file this short\n";
  } else {
    out += "content: dataOffset " + std::to_string(check.header.dataOffset) +
           " lies OUTSIDE the file\n";
  }
  out += "checksum: " + std::string(model.CrcMatches() ? "matches" : "DOES NOT MATCH") +
         " (stored " + Hex32(check.header.crc) + ", computed " + Hex32(check.checksum) + ")\n";
  return out;
}

std::string VerdictLines(const Inspection& inspection) {
  if (inspection.Faults().empty()) return "verdict: intact\n";
  std::string out = "verdict: damaged:\n";
  for (const format::Fault& fault : inspection.Faults()) {
    out += std::string("  ") + FaultKindWord(fault.kind) + ": " +
           FaultDetail(inspection.container, fault) + "\n";
  }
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
    if (!requirement.problemWords.empty()) {
      out += "  LACKS " + requirement.problemWords + "\n";
      continue;
    }
    out += std::string("  ") + (requirement.Met() ? "has " : "LACKS ") + requirement.what;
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
  if (!model.readable) return "file: " + UnreadableLine(inspection, shown);
  std::string out = "file: " + shown;
  out += " (" + std::to_string(model.size) + " bytes)\n";
  if (!model.IsContainer()) {
    return out + "not a container: " + FaultDetail(model, inspection.Faults().front()) + "\n";
  }

  out += HeaderLine(model);
  const std::span<const format::RecordInFile> records = model.check.Records();
  for (size_t i = 0; i < records.size(); ++i) out += RecordLine(records[i], model.blockAllZero[i]);
  out += ContentAndChecksumLines(model);
  out += VerdictLines(inspection);
  const int layout = model.LayoutNumber();
  if (layout != 0) out += OpenersLine(layout, inspection.openers);
  out += "protection: " + inspection.protection + "\n";
  out += InstallationLines(layout, inspection.installation);
  return out;
}

std::string UnreadableLine(const Inspection& inspection, const std::string& shownName) {
  return shownName + ": " + ReadFailureWords(inspection.container) + "\n";
}

}  // namespace tavelin::cli
