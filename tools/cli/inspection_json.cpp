#include "inspection_json.h"

#include "json.h"
#include "platform/host_services.h"

namespace tavelin::cli {
namespace {

// The fixed words of the enumerations, as docs/inspect-json.md lists them.

const char* ReadFailureWord(ContainerModel::ReadFailure failure) {
  return failure == ContainerModel::ReadFailure::kOpen ? "open" : "read";
}

const char* MissWord(InstallationMiss miss) {
  switch (miss) {
    case InstallationMiss::kInstallOption: return "install-option";
    case InstallationMiss::kTavelinHome: return "tavelin-home";
    case InstallationMiss::kNotNamed: break;
  }
  return "not-named";
}

void WriteHeader(const ContainerModel& model, JsonWriter& json) {
  const format::ContainerHeader& header = model.check.header;
  json.Key("header").BeginObject();
  json.Key("magic").Number(header.magic);
  json.Key("version").Number(header.version);
  json.Key("reserved").Number(model.headerReserved);
  json.Key("dataOffset").Number(header.dataOffset);
  json.Key("crc").Number(header.crc);
  json.EndObject();
}

// The layout, the records, the content's range and the checksum verdict.
void WriteLayout(const ContainerModel& model, JsonWriter& json) {
  const format::ContainerCheck& check = model.check;
  json.Key("layout").Number(static_cast<uint64_t>(model.LayoutNumber()));
  json.Key("records").BeginArray();
  const std::span<const format::RecordInFile> records = check.Records();
  for (size_t i = 0; i < records.size(); ++i) {
    const format::RecordInFile& record = records[i];
    json.BeginObject();
    json.Key("at").Number(record.at);
    json.Key("slot").Number(record.fields.slot);
    json.Key("length").Number(record.fields.length);
    json.Key("offset").Number(record.fields.offset);
    json.Key("inside").Bool(record.inside);
    json.Key("zerosOnly").Bool(model.blockAllZero[i] && record.fields.length != 0);
    json.EndObject();
  }
  json.EndArray();
  json.Key("content").BeginObject();
  json.Key("offset").Number(check.header.dataOffset);
  json.Key("inside").Bool(check.contentInside);
  json.Key("length").Number(check.contentLength);
  json.EndObject();
  json.Key("checksum").BeginObject();
  json.Key("stored").Number(check.header.crc);
  json.Key("computed").Number(check.checksum);
  json.Key("matches").Bool(model.CrcMatches());
  json.EndObject();
}

// Each fault's numbers are in the fields above; a record fault names its record.
void WriteFaults(std::span<const format::Fault> faults, JsonWriter& json) {
  json.Key("faults").BeginArray();
  for (const format::Fault& fault : faults) {
    json.BeginObject().Key("kind").Ascii(FaultKindWord(fault.kind));
    if (fault.kind == format::ContainerFault::kRecordOutside) {
      json.Key("record").Number(static_cast<uint64_t>(fault.record));
    }
    json.EndObject();
  }
  json.EndArray();
}

void WriteRequirement(const Requirement& requirement, JsonWriter& json) {
  json.BeginObject().Key("what").Ascii(NeedWord(requirement.need));
  if (requirement.slot >= 0) json.Key("slot").Number(static_cast<uint64_t>(requirement.slot));
  if (!requirement.path.empty()) json.Key("path").String(platform::Utf8ToWide(requirement.path));
  json.Key("present").Bool(requirement.present);
  if (requirement.problem != Problem::kNone) json.Key("problem").Ascii(ProblemWord(requirement.problem));
  json.EndObject();
}

void WriteInstallation(int layout, const InstallationReport& install, JsonWriter& json) {
  json.Key("installation").BeginObject();
  json.Key("found").Bool(install.found);
  if (!install.found) {
    json.Key("reason").Ascii(MissWord(install.miss));
  } else {
    json.Key("folder").String(install.folder.u16string());
    if (layout == 2) json.Key("currentId").String(platform::Utf8ToWide(install.currentId));
    json.Key("requirements").BeginArray();
    for (const Requirement& requirement : install.requirements) {
      WriteRequirement(requirement, json);
    }
    json.EndArray();
    json.Key("holds").Bool(install.holds);
  }
  json.EndObject();
}

}  // namespace

std::string InspectionJson(const Inspection& inspection, const std::string& shown) {
  const ContainerModel& model = inspection.container;
  JsonWriter json;
  json.BeginObject();
  json.Key("format").Number(kInspectionJsonFormat);
  json.Key("file").String(platform::Utf8ToWide(shown));
  json.Key("readable").Bool(model.readable);
  if (!model.readable) {
    json.Key("error").Ascii(ReadFailureWord(model.readFailure));
    if (model.readFailure == ContainerModel::ReadFailure::kOpen) {
      json.Key("systemError").Number(model.systemError);
    }
    json.EndObject();
    return json.Text() + "\n";
  }
  json.Key("size").Number(model.size);
  json.Key("container").Bool(model.IsContainer());
  if (model.HasHeader()) WriteHeader(model, json);
  if (model.IsContainer()) WriteLayout(model, json);
  json.Key("intact").Bool(inspection.Intact());
  WriteFaults(inspection.Faults(), json);
  if (model.IsContainer()) {
    json.Key("openers").BeginArray();
    for (int slot : inspection.openers) json.Number(static_cast<uint64_t>(slot));
    json.EndArray();
    json.Key("statement").Ascii(inspection.protection);
    WriteInstallation(model.LayoutNumber(), inspection.installation, json);
  }
  json.EndObject();
  return json.Text() + "\n";
}

}  // namespace tavelin::cli
