// The content cipher: a whole file encrypted in one piece with AES-128-ECB under a 32-byte
// file key, by the key device. Every line goes to the log at the detail level.
#pragma once

#include <cstdint>

#include "crypto/aligned_buffer.h"
#include "platform/files.h"

namespace tavelin {

inline constexpr uint32_t kFileKeySize = 32;

// The cipher's output buffer is this much larger than its input: room for the padding. A
// source must leave that room below 4 GiB, since the cipher's lengths are 32-bit.
inline constexpr uint32_t kCipherGrowth = 100;

// The largest source whose container a reader can still open: the container's 32-bit
// lengths must hold `prefixSize` bytes in front of the content and the content with its
// PKCS#7 padding (1 to 16 bytes, up to the next whole block), and the source must leave the
// whole-file cipher its room (kCipherGrowth).
uint32_t LargestSource(uint32_t prefixSize);

// Opens the source to be encrypted and takes its size, logging why it cannot be: it does
// not open (or is no regular file), its size cannot be read, or it is larger than
// LargestSource(prefixSize).
bool OpenSourceToEncrypt(const char16_t* source, uint32_t prefixSize, platform::File* file,
                         uint32_t* size);

// How reading a piece of a source being encrypted went.
enum class SourceRead {
  kDone,
  kCallFailed,   // the read call itself failed: no line of its own
  kWrongLength,  // fewer bytes came, or more after the last: the read-length line
};

// Reads the next `size` bytes of a source being encrypted; `last` when they are meant to be
// its end. A source that does not end where its size said (it was cut or grew while it was
// read, or it is a file whose size says nothing, as procfs's) is never sealed. Logs
// nothing, so that the block path's reader thread may call it: ReportSourceRead logs.
SourceRead ReadSourcePiece(platform::File& file, uint8_t* buffer, uint32_t size, bool last);

// Logs the read-length line for kWrongLength; true for kDone.
bool ReportSourceRead(SourceRead read);

// Reads the source and encrypts it. On success *ciphertext owns the ciphertext, whose
// length is *cipherLength; on failure neither is touched. `prefixSize` is the size of the
// container in front of the content (OpenSourceToEncrypt).
bool EncryptFileToBuffer(const char16_t* source, uint32_t prefixSize,
                         const uint8_t key[kFileKeySize], AlignedBuffer* ciphertext,
                         uint32_t* cipherLength);

// Decrypts `ciphertext` into the target, which takes its new content only once everything
// was written: a failure leaves no new target and never touches an existing one. A target
// that cannot be written, or that is the container itself (`source`, by any name), is
// refused before anything is decrypted.
bool DecryptBufferToFile(const char16_t* target, uint32_t cipherLength,
                         const uint8_t key[kFileKeySize], const uint8_t* ciphertext,
                         const platform::FileIdentity& source);

}  // namespace tavelin
