// The whole-file path: the source and its ciphertext in memory at once, one call of the key
// device's cipher for the whole content; a container read into memory once, and its content
// opened from there. It serves a key device that the known-answer probe did not find to be
// plain AES-128-ECB with PKCS#7 padding. Every line goes to the log at the detail level.
#pragma once

#include <cstdint>

#include "content/content_path.h"
#include "crypto/aligned_buffer.h"
#include "platform/files.h"

namespace tavelin {

class WholePath final : public ContentPath {
 public:
  Sealing Seal(const char16_t* source, const uint8_t key[kFileKeySize],
               std::vector<uint8_t> prefix, const char16_t* target) const override;

 private:
  std::unique_ptr<OpenedContainer> ReadOpened(platform::File file, ContainerSource& source,
                                              ContainerReadFault* fault) const override;
};

// Reads the source and encrypts it. On success *ciphertext owns the ciphertext, whose
// length is *cipherLength; on failure neither is touched. `prefixSize` is the size of the
// container in front of the content (OpenSourceToEncrypt).
bool EncryptFileToBuffer(const char16_t* source, uint32_t prefixSize,
                         const uint8_t key[kFileKeySize], AlignedBuffer* ciphertext,
                         uint32_t* cipherLength);

// Decrypts `ciphertext` into the target, which takes its new content only once everything
// was written: a failure leaves no new target and never touches an existing one. A target
// that cannot be written, or that is the container itself (`source`, by any name), is
// refused before anything is decrypted; a plaintext buffer that cannot be had logs the
// memory line.
bool DecryptBufferToFile(const char16_t* target, uint32_t cipherLength,
                         const uint8_t key[kFileKeySize], const uint8_t* ciphertext,
                         const platform::FileIdentity& source);

}  // namespace tavelin
