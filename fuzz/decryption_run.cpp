#include "decryption_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "container_checksum.h"
#include "format/container_check.h"
#include "format/container_crc.h"
#include "fuzz_property.h"
#include "platform/secrets.h"

namespace tavelin::fuzzing {
namespace {
namespace fs = std::filesystem;
using testing::Installation;
using testing::Operation;

struct Run {
  std::unique_ptr<Installation> install;
  fs::path source, target;
  std::set<fs::path> names;  // what the folder holds between calls
};

Run* run = nullptr;

std::set<fs::path> Names(const fs::path& folder) {
  std::set<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  names.erase(run->install->LogFile().filename());
  return names;
}

void Clean() {
  std::error_code ignored;
  fs::remove(run->source, ignored);
  fs::remove(run->target, ignored);
  fs::remove(run->install->LogFile(), ignored);
}

[[noreturn]] void Unusable(const std::string& why) {
  std::fprintf(stderr,
               "the fuzzing installation is unusable: %s\n"
               "(its key files are fuzz/installation/cer; fuzz/make_corpus.py makes them anew)\n",
               why.c_str());
  std::exit(1);
}

// The fixture's keys seal and open a file both ways, or fuzzing would only ever meet
// containers that no key opens.
void CheckRoundTrips() {
  const std::string plain = "a file the installation's keys must open";
  const fs::path plainFile = run->source.parent_path() / "plain.txt";
  testing::WriteFile(plainFile, plain);
  const std::pair<Operation, Operation> ways[] = {
      {Operation::kExportEncrypt, Operation::kExportDecrypt},
      {Operation::kImportEncrypt, Operation::kImportDecrypt}};
  for (const auto& [seal, open] : ways) {
    if (run->install->Call(seal, plainFile, run->source) != RESULT_OK ||
        run->install->Call(open, run->source, run->target) != RESULT_OK ||
        testing::ReadFile(run->target) != plain) {
      Unusable("a file sealed with its keys does not open again");
    }
    Clean();
  }
  fs::remove(plainFile);
}

// Whether the container check leaves the file to the operation: the record of the current
// enterprise (slot 0) in version 2; in version 1 the one record, of a known slot.
bool ReaderAccepts(Operation operation, const uint8_t* file, size_t size) {
  if (size < format::kCrcStart) return false;
  const format::Bytes fixedPart(file, std::min(size, format::kExportMinimumSize));
  const uint32_t checksum = ContainerCrc(0, file + format::kCrcStart, size - format::kCrcStart);
  const bool isExport = operation == Operation::kExportDecrypt;
  const format::ContainerCheck check = format::CheckContainer(
      fixedPart, size, checksum, isExport ? format::Layout::kExport : format::Layout::kImport);
  return check.RefusalFor(isExport ? format::ExportRecordOffset(0)
                                   : format::kImportRecordOffset) == nullptr;
}

}  // namespace

void PrepareInstallation() {
  if (run != nullptr) return;
  run = new Run;
  const fs::path folder = testing::MakeScratchFolder("fuzz-installation");
  run->install = std::make_unique<Installation>(Installation::Options{true, folder});
  std::error_code error;
  fs::copy(FUZZ_INSTALLATION_KEYS, folder / "cer", fs::copy_options::recursive, error);
  if (error) Unusable("its key files could not be copied: " + error.message());
  // Git keeps no owner-only mode, and the PIN setting is refused without it.
  fs::permissions(folder / "cer" / platform::ProtectedSecretFileName("pin"),
                  fs::perms::owner_read | fs::perms::owner_write, error);
  if (error || !run->install->Load()) Unusable("the system library does not load from it");
  run->source = folder / "source.tvl";
  run->target = folder / "target.bin";
  CheckRoundTrips();
  run->names = Names(folder);
}

void RunDecryption(Operation operation, const uint8_t* source, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(source), size);
  testing::WriteFile(run->source, bytes);
  const int32_t result = run->install->Call(operation, run->source, run->target);
  const std::vector<std::string> lines = testing::Messages(*run->install);

  Require(result == RESULT_OK || result == RESULT_FAILED || result == RESULT_NOT_PROTECTED,
          "a decryption answers 0, 1 or 3");
  const bool container = size >= format::kHeaderSize && source[0] == format::kMagic;
  Require((result == RESULT_NOT_PROTECTED) == !container,
          "3 is the answer for a file that is no container, and only for one");
  std::set<fs::path> expected = run->names;
  expected.insert(run->source.filename());
  if (result == RESULT_OK) expected.insert(run->target.filename());
  Require(Names(run->source.parent_path()) == expected,
          "a target only on success, and nothing else left in the folder");
  Require(testing::ReadFile(run->source) == bytes, "the source is left as it was");
  Require(result == RESULT_OK || !lines.empty(), "no failure without a log line");
  const std::string contentError = operation == Operation::kExportDecrypt
                                       ? "DataDecrypt_Export 文件内容错误"
                                       : "DataDecrypt_Import 文件内容错误";
  if (ReaderAccepts(operation, source, size)) {
    Require(std::find(lines.begin(), lines.end(), contentError) == lines.end(),
            "no content error for a container the format's reader accepts");
  }
  Clean();
}

void RunDecryptionOfInput(Operation operation, const uint8_t* data, size_t size) {
  if (size == 0) return;
  std::vector<uint8_t> source(data + 1, data + size);
  if (data[0] & 1) RepairChecksum(source.data(), source.size());
  RunDecryption(operation, source.data(), source.size());
}

}  // namespace tavelin::fuzzing
