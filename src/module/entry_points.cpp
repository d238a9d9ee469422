// The four exported operations: the checks every call makes before its body runs, and the
// one place where outcomes become result codes. No exception crosses this boundary.
#include "tavelin.h"
#include "module/log_channel.h"
#include "module/messages.h"
#include "module/operations.h"
#include "module/protection_check.h"
#include "platform/platform.h"

namespace tavelin {
namespace {

using Body = int32_t (*)(const char16_t*, const char16_t*);

bool PathsUsable(const char16_t* source, const char16_t* target) {
  return source != nullptr && target != nullptr && platform::PathExists(source);
}

// An exception from a body (an allocation that failed deep inside a library call) is a
// failure like any other.
int32_t RunGuarded(Body body, const char16_t* source, const char16_t* target) {
  try {
    return body(source, target);
  } catch (...) {
    return RESULT_FAILED;
  }
}

int32_t EnterEncryption(Body body, const char* alreadyProtectedLine, const char16_t* source,
                        const char16_t* target) {
  if (DataIsEncrypt(source)) {
    TAVELIN_LOG_A(LOG_LEVEL_ERROR, alreadyProtectedLine);
    return RESULT_ALREADY_PROTECTED;
  }
  if (!PathsUsable(source, target)) return RESULT_FAILED;
  return RunGuarded(body, source, target);
}

int32_t EnterDecryption(Body body, const char* notProtectedLine, const char16_t* source,
                        const char16_t* target) {
  if (!DataIsEncrypt(source)) {
    TAVELIN_LOG_A(LOG_LEVEL_ERROR, notProtectedLine);
    return RESULT_NOT_PROTECTED;
  }
  if (!PathsUsable(source, target)) return RESULT_FAILED;
  return RunGuarded(body, source, target);
}

}  // namespace
}  // namespace tavelin

using namespace tavelin;

extern "C" {

TAVELIN_API int32_t TAVELIN_CALL DataEncrypt_Export(const char16_t* source,
                                                    const char16_t* target) try {
  return EnterEncryption(RunExportEncryption, messages::kExportEncryptAlreadyProtected, source,
                         target);
} catch (...) {
  return RESULT_FAILED;
}

TAVELIN_API int32_t TAVELIN_CALL DataDecrypt_Export(const char16_t* source,
                                                    const char16_t* target) try {
  return EnterDecryption(RunExportDecryption, messages::kExportDecryptNotProtected, source,
                         target);
} catch (...) {
  return RESULT_FAILED;
}

TAVELIN_API int32_t TAVELIN_CALL DataEncrypt_Import(const char16_t* source,
                                                    const char16_t* target) try {
  return EnterEncryption(RunImportEncryption, messages::kImportEncryptAlreadyProtected, source,
                         target);
} catch (...) {
  return RESULT_FAILED;
}

TAVELIN_API int32_t TAVELIN_CALL DataDecrypt_Import(const char16_t* source,
                                                    const char16_t* target) try {
  return EnterDecryption(RunImportDecryption, messages::kImportDecryptNotProtected, source,
                         target);
} catch (...) {
  return RESULT_FAILED;
}

}  // extern "C"
