// Windows: the start can always go ahead. libgcrypt looks for /proc/sys/crypto/fips_enabled
// here too, but ends the process on a failed open only where /proc/version exists (what was
// tried: README.md, "Figures behind the code's choices").
#include "crypto_start.h"

namespace ipk2qzt {

bool CryptoCanStart() { return true; }

}  // namespace ipk2qzt
