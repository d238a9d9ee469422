// Windows: libgcrypt's start looks for /proc/sys/crypto/fips_enabled too, but ends the
// process on a failed open only where /proc/version exists. Tried with the DLL's C runtime
// out of descriptors (2045 opened under Wine 8): the start returns normally. Nothing to wait
// for.
#include "crypto_start.h"

namespace ipk2qzt {

bool CryptoCanStart() { return true; }

}  // namespace ipk2qzt
