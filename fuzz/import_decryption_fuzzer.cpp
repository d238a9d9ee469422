// DataDecrypt_Import end to end: the signer is the slot its record names, and the
// installation holds both slots' public-key files. Bit 0 of the first input byte repairs
// the container checksum after mutation, so the signature and content steps behind it are
// reached; the rest of the input is the source file.
#include <cstddef>
#include <cstdint>

#include "decryption_run.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tavelin::fuzzing::PrepareInstallation();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavelin::fuzzing::RunDecryptionOfInput(tavelin::testing::Operation::kImportDecrypt, data, size);
  return 0;
}
