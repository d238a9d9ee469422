// Windows: libgcrypt's start opens no file it depends on (the FIPS switch it looks for
// under /proc does not exist there, which it takes for "off"), so nothing can end it.
#include "crypto_start.h"

namespace ipk2qzt {

bool CryptoCanStart() { return true; }

}  // namespace ipk2qzt
