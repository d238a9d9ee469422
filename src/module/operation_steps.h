// The steps the four operations share: reading a container, and writing the target from a
// source or from a container's content. Each logs the operation's own line for each way it
// can fail, so an operation's body holds its own steps and nothing else.
#pragma once

#include <cstdint>
#include <vector>

#include "format/container_check.h"
#include "content/container_source.h"
#include "log/operation_lines.h"
#include "content/whole_file_cipher.h"

namespace tavelin {

// Reads a decrypting operation's source through once with the operation's layout, on the
// process's content path (ChosenContentPath). False after the line of what went wrong.
bool ReadContainer(const OperationLines& lines, const char16_t* source, format::Layout layout,
                   ContainerSource* container);

// The line of the first fault of the check that refuses the container to an operation that
// takes the record at `recordOffset`, or null when none does: the length line for a file
// too short for its layout (which the reading refused already), the content line for any
// other. The operation logs it, so that the log names the operation's own place.
const LogLine* RefusalLine(const OperationLines& lines, const format::ContainerCheck& check,
                           size_t recordOffset);

// Encrypts the source under `key` into the target behind `prefix`, on the process's
// content path.
// RESULT_OK, or RESULT_FAILED after the line of what went wrong.
int32_t SealIntoTarget(const OperationLines& lines, const char16_t* source,
                       const uint8_t key[kFileKeySize], std::vector<uint8_t> prefix,
                       const char16_t* target);

// Decrypts a checked container's content under `key` into the target
// (DecryptContainerContent). RESULT_OK, or RESULT_FAILED: after the cipher's own lines, or
// after the content line when the container changed since it was checked.
int32_t OpenIntoTarget(const OperationLines& lines, ContainerSource& container,
                       const format::ContainerCheck& check, const uint8_t key[kFileKeySize],
                       const char16_t* target);

}  // namespace tavelin
