#include "inspect.h"

#include <algorithm>
#include <cstdio>

#include "config/cert_profile.h"
#include "format/byte_order.h"
#include "format/container_crc.h"
#include "format/container_layout.h"
#include "json.h"
#include "paths.h"
#include "platform/platform.h"

namespace tavelin::cli {
namespace {

using format::GetUint16;
using format::GetUint32;

// The cer.ini sections of the two slots, as the current id names them.
constexpr const char* kSlotSections[2] = {"YAR", "01"};

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

std::string SlotName(int slot) {
  std::string name = "slot " + std::to_string(slot);
  if (slot == 0 || slot == 1) name += std::string(" (") + kSlotSections[slot] + ")";
  return name;
}

bool ReadAt(platform::File& file, uint64_t offset, uint8_t* out, uint32_t size) {
  if (!file.Seek(offset)) return false;
  uint32_t filled = 0;
  while (filled < size) {
    uint32_t got = 0;
    if (!file.Read(out + filled, size - filled, &got) || got == 0) return false;
    filled += got;
  }
  return true;
}

// The checksum of every byte from the end of the header to the end of the file, read in
// pieces so that a large file is never held whole.
bool ChecksumAfterHeader(platform::File& file, uint64_t size, uint32_t* crc) {
  std::vector<uint8_t> buffer(1 << 20);
  uint64_t at = format::kCrcStart;
  uint32_t value = 0;
  if (!file.Seek(at)) return false;
  while (at < size) {
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(buffer.size(), size - at));
    uint32_t got = 0;
    if (!file.Read(buffer.data(), want, &got) || got == 0) return false;
    value = ContainerCrc(value, buffer.data(), got);
    at += got;
  }
  *crc = value;
  return true;
}

RecordReport ReadRecord(const uint8_t* prefix, uint32_t at, uint64_t size) {
  RecordReport record;
  record.at = at;
  record.slot = prefix[at + format::kRecordSlotOffset];
  record.length = prefix[at + format::kRecordLengthOffset];
  record.offset = GetUint32(prefix + at + format::kRecordBlockOffsetOffset);
  record.inside = record.offset <= size && record.length <= size - record.offset;
  return record;
}

void CheckRanges(ContainerReport& report) {
  for (const RecordReport& record : report.records) {
    if (!record.inside) {
      report.faults.push_back({"record", "the block of the record at " +
                                             std::to_string(record.at) + " (offset " +
                                             std::to_string(record.offset) + ", length " +
                                             std::to_string(record.length) +
                                             ") reaches beyond the end of the file" +
                                             (report.layout == 2
                                                  ? "; an installation whose current "
                                                    "enterprise is slot " +
                                                        std::to_string(record.at == format::kExportRecord0Offset ? 0 : 1) +
                                                        " refuses it"
                                                  : "")});
    }
  }
  report.contentInside = report.dataOffset <= report.size;
  if (report.contentInside) {
    report.contentLength = report.size - report.dataOffset;
  } else {
    report.faults.push_back({"content", "dataOffset " + std::to_string(report.dataOffset) +
                                            " lies beyond the end of the file"});
  }
}

void DescribeProtection(ContainerReport& report) {
  if (report.layout == 2) {
    for (const RecordReport& record : report.records) {
      if (record.inside && !record.allZero && record.slot <= 1) report.openers.push_back(record.slot);
    }
    report.protection =
        "version 2: the content is encrypted under a random file key, and that key is "
        "encrypted to both enterprises (slot 0, YAR, and slot 1, 01), so either one's key "
        "container opens it. The checksum detects accidental damage, not deliberate "
        "changes: anyone can change the file and compute the checksum anew.";
  } else if (report.layout == 1 && !report.records.empty()) {
    const int signer = report.records[0].slot;
    if (signer <= 1) report.openers.push_back(signer);
    report.protection =
        "version 1: signed by the enterprise of " + SlotName(signer) +
        ". The content key is derived from that enterprise's public-key file, so anyone "
        "who holds that file can read the content. The signature covers that file's "
        "fingerprint, not the content, and the checksum detects accidental damage, not "
        "deliberate changes.";
  } else {
    report.protection = "version " + std::to_string(report.version) +
                        " is neither 1 nor 2: the system never writes it. Its version-2 "
                        "reader would read it with the version-2 layout, its version-1 "
                        "reader with the version-1 layout.";
  }
}

void CheckInstallation(ContainerReport& report, const fs::path& folder,
                       const std::string& problem) {
  InstallationReport& install = report.installation;
  if (folder.empty()) {
    install.problem = problem;
    return;
  }
  install.found = true;
  install.folder = folder;
  const std::string dir = FolderForConfiguration(folder);

  if (report.layout == 2) {
    install.currentId = FromConfiguration(ReadCurrentEnterpriseId(dir));
    const int slot = install.currentId == "YAR" ? 0 : install.currentId == "01" ? 1 : -1;
    if (slot < 0) {
      install.requirements.push_back(
          {"a current id (cer.ini [CUR] id) that names a slot: YAR or 01", "", false});
    } else {
      CertProfile profile;
      const bool pks = LoadCertProfile(dir, profile, slot);
      install.requirements.push_back({"the public-key file of " + SlotName(slot),
                                      FromConfiguration(profile.pksPath), pks});
      install.requirements.push_back({"the key container file of " + SlotName(slot),
                                      FromConfiguration(profile.vkdPath),
                                      platform::PathExistsAnsi(profile.vkdPath)});
      const std::string pin = PinSettingPath(dir);
      install.requirements.push_back(
          {"the PIN setting", FromConfiguration(pin), platform::PathExistsAnsi(pin)});
      const auto opener = std::find(report.openers.begin(), report.openers.end(), slot);
      install.requirements.push_back(
          {"a usable key block for " + SlotName(slot) + " in the container", "",
           opener != report.openers.end()});
    }
  } else if (report.layout == 1 && !report.records.empty()) {
    const int signer = report.records[0].slot;
    if (signer > 1) {
      install.requirements.push_back({"a signer's slot of 0 or 1", "", false});
    } else {
      CertProfile profile;
      const bool pks = LoadCertProfile(dir, profile, signer);
      install.requirements.push_back({"the signer's public-key file (" + SlotName(signer) + ")",
                                      FromConfiguration(profile.pksPath), pks});
    }
  }
  install.holds = !install.requirements.empty();
  for (const Requirement& requirement : install.requirements) {
    install.holds = install.holds && requirement.present;
  }
}

}  // namespace

ContainerReport InspectContainer(const fs::path& path, const fs::path& installation,
                                 const std::string& installationProblem) {
  ContainerReport report;
  report.file = path;
  platform::File file = platform::File::OpenForRead(path.u16string());
  if (!file.IsOpen() || !file.Size64(&report.size)) {
    report.readProblem = "cannot be opened (system error " +
                         std::to_string(platform::LastError()) + ")";
    return report;
  }
  report.readable = true;

  uint8_t prefix[format::kExportPrefixSize] = {};
  const auto prefixSize =
      static_cast<uint32_t>(std::min<uint64_t>(report.size, format::kExportPrefixSize));
  if (!ReadAt(file, 0, prefix, prefixSize)) {
    report.readable = false;
    report.readProblem = "cannot be read";
    return report;
  }
  report.hasHeader = report.size >= format::kHeaderSize;
  if (!report.hasHeader) {
    report.faults.push_back({"header", "the file holds " + std::to_string(report.size) +
                                           " bytes, fewer than the 12 of a header"});
    return report;
  }
  report.magic = prefix[format::kMagicOffset];
  report.version = prefix[format::kVersionOffset];
  report.reserved = GetUint16(prefix + format::kHeaderReservedOffset);
  report.dataOffset = GetUint32(prefix + format::kDataOffsetOffset);
  report.storedCrc = GetUint32(prefix + format::kCrcOffset);
  if (report.magic != format::kMagic) {
    report.faults.push_back({"magic", "the first byte is not 0x56"});
    return report;
  }

  if (!ChecksumAfterHeader(file, report.size, &report.computedCrc)) {
    report.readable = false;
    report.readProblem = "cannot be read to its end";
    return report;
  }
  report.crcMatches = report.computedCrc == report.storedCrc;
  report.layout = report.version == format::kExportVersion   ? 2
                  : report.version == format::kImportVersion ? 1
                                                             : 0;

  const uint64_t minimum =
      report.layout == 1 ? format::kImportMinimumSize : format::kExportMinimumSize;
  if (report.layout != 0 && report.size < minimum) {
    report.faults.push_back({"length", "the file holds " + std::to_string(report.size) +
                                           " bytes, fewer than the " + std::to_string(minimum) +
                                           " of a version-" + std::to_string(report.layout) +
                                           " container"});
  }
  if (!report.crcMatches) {
    report.faults.push_back({"checksum", "stored " + Hex32(report.storedCrc) + ", computed " +
                                             Hex32(report.computedCrc)});
  }
  if (report.layout != 0 && report.size >= minimum) {
    if (report.layout == 2) {
      report.records.push_back(ReadRecord(prefix, format::kExportRecord0Offset, report.size));
      report.records.push_back(ReadRecord(prefix, format::kExportRecord1Offset, report.size));
      for (RecordReport& record : report.records) {
        std::vector<uint8_t> block(record.length);
        record.allZero = record.inside &&
                         ReadAt(file, record.offset, block.data(), record.length) &&
                         std::all_of(block.begin(), block.end(), [](uint8_t b) { return b == 0; });
      }
    } else {
      report.records.push_back(ReadRecord(prefix, format::kImportRecordOffset, report.size));
      if (report.records[0].slot > 1) {
        report.faults.push_back({"signer-slot", "the signer's slot is " +
                                                    std::to_string(report.records[0].slot) +
                                                    ", neither 0 nor 1"});
      }
    }
    CheckRanges(report);
  } else if (report.layout == 0) {
    report.contentInside = report.dataOffset <= report.size;
    if (report.contentInside) report.contentLength = report.size - report.dataOffset;
  }
  DescribeProtection(report);
  CheckInstallation(report, installation, installationProblem);
  return report;
}

int InspectionStatus(const ContainerReport& report) {
  if (!report.readable) return 1;
  if (!report.IsContainer()) return 3;
  return report.faults.empty() ? 0 : 1;
}

std::string InspectionText(const ContainerReport& report, const std::string& shown) {
  std::string out = "file: " + shown;
  if (!report.readable) return out + ": " + report.readProblem + "\n";
  out += " (" + std::to_string(report.size) + " bytes)\n";
  if (!report.IsContainer()) {
    out += "not a container: " + report.faults.front().detail + "\n";
    return out;
  }
  out += "header: magic 0x56, version " + std::to_string(report.version) +
         (report.layout == 2   ? " (export container)"
          : report.layout == 1 ? " (import container)"
                               : " (unknown)") +
         ", reserved " + std::to_string(report.reserved) + ", dataOffset " +
         std::to_string(report.dataOffset) + ", crc " + Hex32(report.storedCrc) + "\n";
  for (const RecordReport& record : report.records) {
    out += "record at " + std::to_string(record.at) + ": slot " + std::to_string(record.slot) +
           ", length " + std::to_string(record.length) + ", offset " +
           std::to_string(record.offset) +
           (record.inside ? ", inside the file" : ", OUTSIDE the file") +
           (record.allZero && record.length != 0 ? ", zeros only (no key)" : "") + "\n";
  }
  if (report.contentInside) {
    out += "content: " + std::to_string(report.contentLength) + " bytes from offset " +
           std::to_string(report.dataOffset) + "\n";
  } else {
    out += "content: dataOffset " + std::to_string(report.dataOffset) + " lies OUTSIDE the file\n";
  }
  out += "checksum: " + std::string(report.crcMatches ? "matches" : "DOES NOT MATCH") +
         " (stored " + Hex32(report.storedCrc) + ", computed " + Hex32(report.computedCrc) + ")\n";
  if (report.faults.empty()) {
    out += "verdict: intact\n";
  } else {
    out += "verdict: damaged:\n";
    for (const Fault& fault : report.faults) out += "  " + fault.kind + ": " + fault.detail + "\n";
  }
  if (report.layout != 0) {
    out += report.layout == 2 ? "can be opened by: " : "signed by; can be opened with the public-key file of: ";
    if (report.openers.empty()) out += "nobody";
    for (size_t i = 0; i < report.openers.size(); ++i) {
      out += (i ? ", " : "") + SlotName(report.openers[i]);
    }
    out += "\n";
  }
  out += "protection: " + report.protection + "\n";

  const InstallationReport& install = report.installation;
  if (!install.found) {
    out += "this installation: " + install.problem + "\n";
  } else if (report.layout != 0) {
    out += "this installation (" + Display(install.folder) + ")";
    if (report.layout == 2) out += ", current id " + install.currentId;
    out += ":\n";
    for (const Requirement& requirement : install.requirements) {
      out += std::string("  ") + (requirement.present ? "has " : "LACKS ") + requirement.what;
      if (!requirement.path.empty()) out += ": " + requirement.path;
      out += "\n";
    }
    out += install.holds ? "  it holds what opening the file takes\n"
                         : "  it does not hold what opening the file takes\n";
  }
  return out;
}

std::string InspectionJson(const ContainerReport& report, const std::string& shown) {
  JsonWriter json;
  json.BeginObject();
  json.Key("file").String(platform::Utf8ToWide(shown));
  json.Key("readable").Bool(report.readable);
  if (!report.readable) {
    json.Key("error").Ascii(report.readProblem);
    json.EndObject();
    return json.Text() + "\n";
  }
  json.Key("size").Number(report.size);
  json.Key("container").Bool(report.IsContainer());
  if (report.hasHeader) {
    json.Key("header").BeginObject();
    json.Key("magic").Number(report.magic);
    json.Key("version").Number(report.version);
    json.Key("reserved").Number(report.reserved);
    json.Key("dataOffset").Number(report.dataOffset);
    json.Key("crc").Number(report.storedCrc);
    json.EndObject();
  }
  if (report.IsContainer()) {
    json.Key("layout").Number(static_cast<uint64_t>(report.layout));
    json.Key("records").BeginArray();
    for (const RecordReport& record : report.records) {
      json.BeginObject();
      json.Key("at").Number(record.at);
      json.Key("slot").Number(record.slot);
      json.Key("length").Number(record.length);
      json.Key("offset").Number(record.offset);
      json.Key("inside").Bool(record.inside);
      json.Key("zerosOnly").Bool(record.allZero && record.length != 0);
      json.EndObject();
    }
    json.EndArray();
    json.Key("content").BeginObject();
    json.Key("offset").Number(report.dataOffset);
    json.Key("inside").Bool(report.contentInside);
    json.Key("length").Number(report.contentLength);
    json.EndObject();
    json.Key("checksum").BeginObject();
    json.Key("stored").Number(report.storedCrc);
    json.Key("computed").Number(report.computedCrc);
    json.Key("matches").Bool(report.crcMatches);
    json.EndObject();
  }
  json.Key("intact").Bool(report.Intact());
  json.Key("faults").BeginArray();
  for (const Fault& fault : report.faults) {
    json.BeginObject().Key("kind").Ascii(fault.kind).Key("detail").Ascii(fault.detail).EndObject();
  }
  json.EndArray();
  if (report.IsContainer()) {
    json.Key("openers").BeginArray();
    for (int slot : report.openers) json.Number(static_cast<uint64_t>(slot));
    json.EndArray();
    json.Key("protection").Ascii(report.protection);
    const InstallationReport& install = report.installation;
    json.Key("installation").BeginObject();
    json.Key("found").Bool(install.found);
    if (!install.found) {
      json.Key("problem").String(platform::Utf8ToWide(install.problem));
    } else {
      json.Key("folder").String(install.folder.u16string());
      if (report.layout == 2) json.Key("currentId").String(platform::Utf8ToWide(install.currentId));
      json.Key("requirements").BeginArray();
      for (const Requirement& requirement : install.requirements) {
        json.BeginObject().Key("what").Ascii(requirement.what);
        if (!requirement.path.empty()) json.Key("path").String(platform::Utf8ToWide(requirement.path));
        json.Key("present").Bool(requirement.present).EndObject();
      }
      json.EndArray();
      json.Key("holds").Bool(install.holds);
    }
    json.EndObject();
  }
  json.EndObject();
  return json.Text() + "\n";
}

}  // namespace tavelin::cli
