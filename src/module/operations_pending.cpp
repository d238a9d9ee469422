// Operation bodies that have not been built yet: each fails after the entry checks, so a
// host sees RESULT_FAILED rather than a false success.
#include "tavelin.h"
#include "module/operations.h"

namespace tavelin {

int32_t RunImportEncryption(const char16_t*, const char16_t*) { return RESULT_FAILED; }
int32_t RunImportDecryption(const char16_t*, const char16_t*) { return RESULT_FAILED; }

}  // namespace tavelin
