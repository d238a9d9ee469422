// The container check on any file, as the system runs it: over a file's first bytes, its
// size and the checksum of every byte after its header. Each target hands it one file, a
// layout and the record a reader of it takes.
#pragma once

#include <cstddef>

#include "format/container_check.h"

namespace tavelin::fuzzing {

// Checks `file` with `layout` and stops the program if a fault is found that the bytes do
// not carry or one they carry is missed, if what a reader taking the record at
// `recordOffset` is left holds a range outside the file, or if a file laid out exactly as
// the writer lays it out does not come out of the writer byte for byte. The same file is
// also checked as a version the system never writes, as inspect checks one: its faults
// must be exactly those it carries as such, each refusing it to every reader.
void CheckContainerCheck(format::Bytes file, format::Layout layout, size_t recordOffset);

}  // namespace tavelin::fuzzing
