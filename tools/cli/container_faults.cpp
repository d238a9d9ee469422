#include "container_faults.h"

#include "report_words.h"

namespace tavelin::cli {
namespace {

Fault RecordOutside(const ContainerModel& model, size_t index) {
  const ContainerModel::Record& record = model.records[index];
  std::string detail = "the block of the record at " + std::to_string(record.at) +
                       " (offset " + std::to_string(record.fields.offset) + ", length " +
                       std::to_string(record.fields.length) +
                       ") reaches beyond the end of the file";
  // A version-2 reader takes only the record of its current enterprise's slot.
  if (model.layout == 2) {
    detail += "; an installation whose current enterprise is slot " + std::to_string(index) +
              " refuses it";
  }
  return {"record", detail, static_cast<int>(index)};
}

}  // namespace

std::vector<Fault> FaultsOf(const ContainerModel& model) {
  std::vector<Fault> faults;
  if (!model.readable) return faults;
  if (!model.hasHeader) {
    faults.push_back({"header", "the file holds " + std::to_string(model.size) +
                                    " bytes, fewer than the 12 of a header"});
    return faults;
  }
  if (!model.IsContainer()) {
    faults.push_back({"magic", "the first byte is not 0x56"});
    return faults;
  }
  if (model.layout != 0 && !model.holdsFixedPart) {
    faults.push_back({"length", "the file holds " + std::to_string(model.size) +
                                    " bytes, fewer than the " +
                                    std::to_string(model.minimumSize) + " of a version-" +
                                    std::to_string(model.layout) + " container"});
  }
  if (!model.crcMatches) {
    faults.push_back({"checksum", "stored " + Hex32(model.header.crc) + ", computed " +
                                      Hex32(model.computedCrc)});
  }
  if (!model.holdsFixedPart) return faults;
  if (model.layout == 1 && model.records[0].fields.slot > 1) {
    faults.push_back({"signer-slot", "the signer's slot is " +
                                         std::to_string(model.records[0].fields.slot) +
                                         ", neither 0 nor 1"});
  }
  for (size_t i = 0; i < model.records.size(); ++i) {
    if (!model.records[i].inside) faults.push_back(RecordOutside(model, i));
  }
  if (!model.contentInside) {
    faults.push_back({"content", "dataOffset " + std::to_string(model.header.dataOffset) +
                                     " lies beyond the end of the file"});
  }
  return faults;
}

}  // namespace tavelin::cli
