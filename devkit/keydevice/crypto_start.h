// What libgcrypt's start needs of the process, asked before it is started.
#pragma once

namespace ipk2qzt {

// False where libgcrypt's start would end the process rather than fail: it opens
// /proc/sys/crypto/fips_enabled and calls abort() when that fails for any reason but a
// missing file or a denied access (and /proc/version exists), so a process out of file
// descriptors must not start it.
bool CryptoCanStart();

}  // namespace ipk2qzt
