// The container check with the version-2 (export) layout on any file. The first input byte chooses:
//   bit 0  the checksum is repaired after mutation, so the checks behind it are reached;
//   bit 1  the record of slot 1 is taken instead of slot 0's.
// The rest of the input is the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "container_checksum.h"
#include "container_check_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavelin;
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> file(data + 1, data + size);
  if (mode & 1) fuzzing::RepairChecksum(file.data(), file.size());
  const size_t recordOffset = format::ExportRecordOffset((mode & 2) ? 1 : 0);
  fuzzing::CheckContainerCheck(file, format::Layout::kExport, recordOffset);
  return 0;
}
