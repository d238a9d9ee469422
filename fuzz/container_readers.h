// Both ways the system reads a container: the checks over a file's first bytes, size and
// checksum (a file read in pieces, module/container_source) and the reader over a whole
// file in memory. Each target hands them one file and one record to take.
#pragma once

#include <cstddef>

#include "format/container.h"

namespace tavelin::fuzzing {

enum class ContainerVersion { kImport, kExport };

// Reads `file` both ways, taking the record at `recordOffset` (the import reader has only
// the one at kImportRecordOffset), and stops the program if the two disagree, hand out a
// range outside the file, or refuse or accept what the format says otherwise. A file laid
// out exactly as the writer lays it out must come out of the writer byte for byte.
void CheckContainerReaders(format::Bytes file, ContainerVersion version, size_t recordOffset);

}  // namespace tavelin::fuzzing
