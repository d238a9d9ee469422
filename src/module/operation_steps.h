// The steps the four operations share: writing the target from a source, or from a
// container's content under the file key the operation recovers. Each logs the operation's
// own line for each way it can fail, so an operation's body holds its own steps and nothing
// else.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "content/content_path.h"
#include "format/container_check.h"
#include "log/operation_lines.h"

namespace tavelin {

// Reads a decrypting operation's source through once with the operation's layout, on the
// process's content path (ChosenContentPath), and checks it for the operation that takes
// the record at `recordOffset`; *recordBlock is then that record's block (the key device
// is handed it as the file's bytes: never at a null address, even when empty), valid as
// long as the container. Null after the line of what went wrong: the line of the reading's
// fault, or of the first fault of the check that refuses the container to that record (the
// length line for a file too short for its layout, the content line for any other).
std::unique_ptr<OpenedContainer> ReadCheckedContainer(const OperationLines& lines,
                                                      const char16_t* source,
                                                      format::Layout layout,
                                                      size_t recordOffset,
                                                      format::Bytes* recordBlock);

// Encrypts the source under `key` into the target behind `prefix`, on the process's
// content path.
// RESULT_OK, or RESULT_FAILED after the line of what went wrong.
int32_t SealIntoTarget(const OperationLines& lines, const char16_t* source,
                       const uint8_t key[kFileKeySize], std::vector<uint8_t> prefix,
                       const char16_t* target);

// How a decrypting operation recovers the file key of a checked container from the block
// of the record it takes (a key block, or the signer's signature): false after the line of
// what went wrong.
using FileKeyStep = std::function<bool(const OpenedContainer& container,
                                       format::Bytes recordBlock, uint8_t fileKey[kFileKeySize])>;

// A decrypting operation's steps in their order: ReadCheckedContainer, `fileKey`, then
// OpenIntoTarget under the key, which is wiped when the call ends. RESULT_OK, or
// RESULT_FAILED after the line of the step that failed.
int32_t DecryptIntoTarget(const OperationLines& lines, const char16_t* source,
                          format::Layout layout, size_t recordOffset, const FileKeyStep& fileKey,
                          const char16_t* target);

// Decrypts a checked container's content under `key` into the target
// (OpenedContainer::DecryptContent). RESULT_OK, or RESULT_FAILED: after the content step's
// own lines, or after the content line when the container changed since it was checked.
int32_t OpenIntoTarget(const OperationLines& lines, OpenedContainer& container,
                       const uint8_t key[kFileKeySize], const char16_t* target);

}  // namespace tavelin
