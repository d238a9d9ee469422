// The decrypting operations end to end, called as a host calls them, on one installation
// made at start-up in a scratch folder: the system library and both stand-ins of this
// build, with the key files of the development installation kept in fuzz/installation.
// Those keys are fixed, so the seed containers open and a crash file does in any later
// run what it did when it was found.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/installation.h"

namespace tavelin::fuzzing {

// Makes the installation and loads the system from it, once; call it from
// LLVMFuzzerInitialize, so the libraries are instrumented modules before fuzzing starts.
// Stops the program when the key files no longer open a container they sealed.
void PrepareInstallation();

// Writes the input as the source, calls `operation` with a target beside it, stops the
// program when the call breaks its contract, and removes the source, the target and the log
// before it returns. The contract: a result of 0, 1 or 3, 3 exactly for a file that is no
// container; a target only for 0, and nothing else left in the folder; the source
// untouched; no failure without a log line; and no content error for a container the
// format's reader accepts (it never changes while it is read here).
void RunDecryption(testing::Operation operation, const uint8_t* source, size_t size);

// One fuzz input for `operation`: bit 0 of its first byte repairs the container checksum
// after mutation, so the steps behind it are reached; the rest is the source file.
void RunDecryptionOfInput(testing::Operation operation, const uint8_t* data, size_t size);

}  // namespace tavelin::fuzzing
