// The two short conversations with an enterprise's key container: open it, present the
// PIN, do one thing, close it. The private key never leaves the key device.
//
// The key device holds one open container per process, so one process-wide lock is held
// from opening to closing: calls from several host threads wait for each other here
// instead of interleaving on the device. Once opened, the container is closed on every
// path, so a failure never leaves it open for the next call.
#pragma once

#include <cstdint>
#include <string>

#include "config/cert_profile.h"
#include "content/content_path.h"

namespace tavelin {

// Both steps read the PIN setting of the installation in `moduleDirectory` (the system
// library's folder, PinSettingPath) and present it to the profile's key container.

// Recovers the file key of a version-2 container from the profile's key block. `fileKey`
// is zero-filled by the caller; on success it holds the 32 bytes the device produced.
bool DecryptKeyBlock(const std::string& moduleDirectory, const CertProfile& profile,
                     const uint8_t* keyBlock, uint32_t keyBlockLength,
                     uint8_t fileKey[kFileKeySize]);

// Signs a fingerprint. *signatureLength holds the buffer's size on entry and the
// signature's length on success.
bool SignDigest(const std::string& moduleDirectory, const CertProfile& profile,
                const uint8_t fingerprint[32], uint8_t* signature, uint32_t* signatureLength);

}  // namespace tavelin
