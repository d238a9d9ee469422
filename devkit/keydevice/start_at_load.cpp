// libgcrypt is started as the device's library loads, while the process has just opened
// this file and so had a descriptor free, rather than at the first call, which may come
// when the host has none left (libgcrypt's start needs one; see crypto_start.h). Should it
// fail here, the first call that needs it tries again.
#include "secure_bytes.h"

namespace ipk2qzt {
namespace {

[[maybe_unused]] const bool startedAtLoad = EnsureCryptoReady();

}  // namespace
}  // namespace ipk2qzt
