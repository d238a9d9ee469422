// The content step's two ways, one of which serves the whole process: in pieces (the block
// path, for a key device that the known-answer probe found to be plain AES-128-ECB with
// PKCS#7 padding) or whole (the file and its result in memory at once, for any other
// device). Each owns its own reading and writing: sealing a source into a container,
// reading a container through once before any key is touched, and keeping for the second
// step what it needs to open the content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "content/container_source.h"
#include "content/whole_file_cipher.h"

namespace tavelin {

enum class Sealing {
  kDone,
  kContentFailed,     // the FileEn lines say why
  kTargetNotCreated,  // the target cannot be written
  kTargetNotWritten,  // a write or the replacement failed; the target is as it was
};

class ContentPath {
 public:
  virtual ~ContentPath() = default;

  // Encrypts the source under `key` into the target behind `prefix`, the container in
  // front of its content laid out for an empty content: its checksum is carried on over
  // the ciphertext. Whatever fails, the failures come in the order of the whole-file steps:
  // the content's before the target's.
  virtual Sealing Seal(const char16_t* source, const uint8_t key[kFileKeySize],
                       std::vector<uint8_t> prefix, const char16_t* target) const = 0;

  // Reads a decrypting operation's source through once: its size, its fixed part, the
  // checksum of everything after the header and the blocks the records of `layout` name.
  // On success `out->content` holds what DecryptContainerContent needs.
  virtual SourceReadFault ReadContainer(const char16_t* source, format::Layout layout,
                                        ContainerSource* out) const = 0;
};

const ContentPath& PiecesPath();
const ContentPath& WholePath();

// The path of this process: chosen once, by the probe's answer (KeyDeviceCipherIsBlockwise).
const ContentPath& ChosenContentPath();

// ---- For the content paths ----------------------------------------------------------------

// The checksum a prefix was laid out with (that of its bytes behind the header), and the
// header's checksum field set to the checksum over the whole container.
uint32_t PrefixChecksum(const std::vector<uint8_t>& prefix);
// The bytes in front of the content, which bound the largest source (LargestSource).
uint32_t PrefixSize(const std::vector<uint8_t>& prefix);
void StoreChecksum(std::vector<uint8_t>& prefix, uint32_t crc);

}  // namespace tavelin
