// The container check with the version-1 (import) layout on any file. Bit 0 of the first input byte
// repairs the checksum after mutation, so the checks behind it are reached; the rest of the
// input is the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "container_checksum.h"
#include "container_check_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavelin;
  if (size == 0) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  if (data[0] & 1) fuzzing::RepairChecksum(file.data(), file.size());
  fuzzing::CheckContainerCheck(file, format::Layout::kImport, format::kImportRecordOffset);
  return 0;
}
