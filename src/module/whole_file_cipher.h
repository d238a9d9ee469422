// The content cipher: a whole file encrypted in one piece with AES-128-ECB under a 32-byte
// file key, by the key device. Every line goes to the log at the detail level.
#pragma once

#include <cstdint>

#include "crypto/secure_buffer.h"
#include "platform/platform.h"

namespace tavelin {

inline constexpr uint32_t kFileKeySize = 32;

// The cipher's output buffer is this much larger than its input: room for the padding. A
// source must leave that room below 4 GiB, since the cipher's lengths are 32-bit.
inline constexpr uint32_t kCipherGrowth = 100;

// Opens the source to be encrypted and takes its size, logging why it cannot be: it does
// not open, its size cannot be read, or it is too large for the cipher's 32-bit lengths.
bool OpenSourceToEncrypt(const char16_t* source, platform::File* file, uint32_t* size);

// Reads the source and encrypts it. On success *ciphertext owns the ciphertext, whose
// length is *cipherLength; on failure neither is touched. Sources of 4 GiB or more are
// refused.
bool EncryptFileToBuffer(const char16_t* source, const uint8_t key[kFileKeySize],
                         SecureBuffer* ciphertext, uint32_t* cipherLength);

// Decrypts `ciphertext` into the target, which takes its new content only once everything
// was written: a failure leaves no new target and never touches an existing one. A target
// that cannot be written, or that is the container itself (`source`, by any name), is
// refused before anything is decrypted.
bool DecryptBufferToFile(const char16_t* target, uint32_t cipherLength,
                         const uint8_t key[kFileKeySize], const uint8_t* ciphertext,
                         const platform::FileIdentity& source);

}  // namespace tavelin
