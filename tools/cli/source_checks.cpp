#include "source_checks.h"

#include <string_view>

#include "container_file.h"
#include "format/container.h"
#include "paths.h"
#include "platform/files.h"
#include "platform/host_services.h"

namespace tavelin::cli {
namespace {

// The system answers a source that is no file the way its entry check does: the container
// test finds no container, which an encrypting operation goes on with and then fails on
// (1), and which a decrypting operation answers as not protected (3).
int32_t ResultForNoFile(const OperationInfo& operation) {
  return operation.encrypting ? RESULT_FAILED : RESULT_NOT_PROTECTED;
}

// The export operations write and read version 2, the import operations version 1.
uint8_t VersionOf(const OperationInfo& operation) {
  return std::string_view(operation.command).starts_with("export-") ? format::kExportVersion
                                                                    : format::kImportVersion;
}

const OperationInfo& OperationFor(uint8_t version, bool encrypting) {
  for (const OperationInfo& operation : kOperations) {
    if (VersionOf(operation) == version && operation.encrypting == encrypting) return operation;
  }
  return kOperations[0];
}

// "-" means standard input or output to many programs; this one reads and writes files only.
bool IsStandardStream(const std::string& shown) { return shown == "-"; }

// What stands at `source` when it is no file and no folder: the system refuses to open it
// as a source (an encrypting operation fails, a decrypting one's container test finds no
// container), and reading it here could wait for ever (a FIFO without a writer).
const char* NotAFileKind(const fs::path& source) {
  std::error_code error;
  switch (fs::status(source, error).type()) {
    case fs::file_type::fifo: return "a pipe";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    default: return nullptr;
  }
}

// The header of the source, as the system's container test reads it: false for a file
// that cannot be read or holds fewer bytes than a header, which the system reports itself.
bool ReadHeader(const fs::path& source, format::ContainerHeader* header) {
  ContainerFile file;
  uint32_t systemError = 0;
  uint8_t bytes[format::kHeaderSize] = {};
  if (!file.Open(source, &systemError) || file.Size() < sizeof bytes || !file.ReadAt(0, bytes)) {
    return false;
  }
  *header = format::DecodeHeader(bytes);
  return true;
}

}  // namespace

std::optional<Refusal> CheckSource(const OperationInfo& operation, const std::string& shown) {
  if (IsStandardStream(shown)) {
    return Refusal{ResultForNoFile(operation),
                   "standard input is not supported as a source: name a file (./- for a "
                   "file called -)"};
  }
  const fs::path source = ArgumentPath(shown);
  if (!platform::PathExists(source.u16string())) {
    return Refusal{ResultForNoFile(operation), "it does not exist"};
  }
  std::error_code error;
  if (fs::is_directory(source, error)) {
    return Refusal{ResultForNoFile(operation), "it is a folder, not a file"};
  }
  if (const char* kind = NotAFileKind(source)) {
    return Refusal{ResultForNoFile(operation), std::string("it is ") + kind + ", not a file"};
  }

  format::ContainerHeader header;
  if (!ReadHeader(source, &header) || header.magic != format::kMagic) return std::nullopt;
  const std::string version = std::to_string(header.version);
  if (operation.encrypting) {
    if (header.version != format::kExportVersion && header.version != format::kImportVersion) {
      // The system's test looks at the first byte alone: any text that starts with a
      // capital V ("Version 3 of the plan") is a container to it.
      return Refusal{RESULT_ALREADY_PROTECTED, kBeginsWithTheMark};
    }
    return Refusal{RESULT_ALREADY_PROTECTED,
                   "it already is a protected container (version " + version + ")"};
  }
  // The readers do not look at the version byte; a container of the other version fails
  // deep inside this command (a key device code, a signature that does not match), so it
  // is named here with the command that opens it.
  const uint8_t read = VersionOf(operation);
  const uint8_t other =
      read == format::kExportVersion ? format::kImportVersion : format::kExportVersion;
  if (header.version == other) {
    return Refusal{RESULT_FAILED, "it is a version-" + version + " container (made by " +
                                      OperationFor(other, true).command + "): open it with " +
                                      OperationFor(other, false).command};
  }
  return std::nullopt;
}

std::optional<Refusal> CheckTarget(const std::string& shown) {
  if (IsStandardStream(shown)) {
    return Refusal{RESULT_FAILED,
                   "its target - would be standard output, which is not supported: name a "
                   "file (./- for a file called -)"};
  }
  return CheckTargetPath(ArgumentPath(shown));
}

std::optional<Refusal> CheckTargetPath(const fs::path& target) {
  std::error_code error;
  // A folder is never replaced, so --force would not help either.
  if (fs::is_directory(target, error)) {
    return Refusal{RESULT_FAILED, "its target " + Display(target) + " is a folder; name a file"};
  }
  const fs::path folder = TargetFolder(target);
  if (!fs::exists(folder, error)) {
    return Refusal{RESULT_FAILED, "its target's folder " + Display(folder) + " does not exist"};
  }
  if (!fs::is_directory(folder, error)) {
    return Refusal{RESULT_FAILED, "its target's folder " + Display(folder) + " is not a folder"};
  }
  if (!platform::MayWrite(folder.u16string())) {
    return Refusal{RESULT_FAILED,
                   "its target's folder " + Display(folder) + " exists, but you may not write in it"};
  }
  if (fs::is_regular_file(target, error) && !platform::MayWrite(target.u16string())) {
    return Refusal{RESULT_FAILED, "its target " + Display(target) +
                                      " exists, but you may not write it (it is read-only to you)"};
  }
  return std::nullopt;
}

fs::path TargetFolder(const fs::path& target) {
  const fs::path folder = target.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

bool PassesContainerTest(const fs::path& source) {
  format::ContainerHeader header;
  return ReadHeader(source, &header) && header.magic == format::kMagic;
}

std::optional<Refusal> CheckCall(const OperationInfo& operation, const std::string& source,
                                 const std::string& target) {
  if (std::optional<Refusal> refusal = CheckSource(operation, source)) return refusal;
  // A decrypting operation answers a source that is no container (3) before it looks at
  // the target, so the target's checks apply only when the source is one.
  if (IsStandardStream(target) || operation.encrypting || PassesContainerTest(ArgumentPath(source))) {
    return CheckTarget(target);
  }
  return std::nullopt;
}

std::string RefusalLine(const OperationInfo& operation, const std::string& source,
                        const Refusal& refusal) {
  return std::string("tavelin ") + operation.command + ": " + source + ": result " +
         std::to_string(refusal.result) + ": " + refusal.reason + "; not started\n";
}

}  // namespace tavelin::cli
