// The bodies of the four operations. The entry layer has already checked both paths and
// the source's existence; a body returns RESULT_OK or RESULT_FAILED and logs each failure
// where it is detected.
#pragma once

#include <cstdint>

namespace tavelin {

int32_t RunExportEncryption(const char16_t* source, const char16_t* target);
int32_t RunExportDecryption(const char16_t* source, const char16_t* target);
int32_t RunImportEncryption(const char16_t* source, const char16_t* target);
int32_t RunImportDecryption(const char16_t* source, const char16_t* target);

}  // namespace tavelin
