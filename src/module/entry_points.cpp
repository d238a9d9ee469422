// The four exported operations: the checks every call makes before its body runs, and the
// one place where outcomes become result codes. No exception crosses this boundary.
#include "log/operation_lines.h"
#include "module/operations.h"
#include "module/protection_check.h"
#include "platform/files.h"
#include "tavelin.h"

namespace tavelin {
namespace {

struct Operation {
  int32_t (*body)(const char16_t* source, const char16_t* target);
  bool encrypting;  // its source must not be a container yet; a decrypting one's must
  const OperationLines& lines;
};

constexpr Operation kExportEncryption{RunExportEncryption, true, kExportEncryptionLines};
constexpr Operation kExportDecryption{RunExportDecryption, false, kExportDecryptionLines};
constexpr Operation kImportEncryption{RunImportEncryption, true, kImportEncryptionLines};
constexpr Operation kImportDecryption{RunImportDecryption, false, kImportDecryptionLines};

// An exception from anywhere in a call (an allocation that failed deep inside a library
// call) is a failure like any other.
int32_t Enter(const Operation& operation, const char16_t* source,
              const char16_t* target) noexcept try {
  if (DataIsEncrypt(source) == operation.encrypting) {
    Log(operation.lines.wrongSource);
    return operation.encrypting ? RESULT_ALREADY_PROTECTED : RESULT_NOT_PROTECTED;
  }
  if (source == nullptr || target == nullptr || !platform::PathExists(source)) {
    return RESULT_FAILED;
  }
  return operation.body(source, target);
} catch (...) {
  return RESULT_FAILED;
}

}  // namespace
}  // namespace tavelin

using namespace tavelin;

extern "C" {

TAVELIN_API int32_t TAVELIN_CALL DataEncrypt_Export(const char16_t* source,
                                                    const char16_t* target) {
  return Enter(kExportEncryption, source, target);
}

TAVELIN_API int32_t TAVELIN_CALL DataDecrypt_Export(const char16_t* source,
                                                    const char16_t* target) {
  return Enter(kExportDecryption, source, target);
}

TAVELIN_API int32_t TAVELIN_CALL DataEncrypt_Import(const char16_t* source,
                                                    const char16_t* target) {
  return Enter(kImportEncryption, source, target);
}

TAVELIN_API int32_t TAVELIN_CALL DataDecrypt_Import(const char16_t* source,
                                                    const char16_t* target) {
  return Enter(kImportDecryption, source, target);
}

}  // extern "C"
