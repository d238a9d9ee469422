#include "content/whole_path.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "format/container_crc.h"
#include "format/container_layout.h"
#include "interfaces/key_device.h"
#include "log/log_texts.h"
#include "platform/files.h"
#include "platform/target_writer.h"

namespace tavelin {
namespace {

// All of the container's bytes, for the second step.
class ContainerInMemory final : public OpenedContainer {
 public:
  explicit ContainerInMemory(AlignedBuffer bytes) : bytes_(std::move(bytes)) {}
  ContentDecryption DecryptContent(const uint8_t key[kFileKeySize],
                                   const char16_t* target) override {
    const uint32_t dataOffset = check.header.dataOffset;
    return DecryptBufferToFile(target, source.size - dataOffset, key, bytes_.Data() + dataOffset,
                               source.identity)
               ? ContentDecryption::kDone
               : ContentDecryption::kFailed;
  }

 private:
  AlignedBuffer bytes_;
};

}  // namespace

Sealing WholePath::Seal(const char16_t* source, const uint8_t key[kFileKeySize],
                        std::vector<uint8_t> prefix, const char16_t* target) const {
  AlignedBuffer ciphertext;
  uint32_t cipherLength = 0;
  if (!EncryptFileToBuffer(source, PrefixSize(prefix), key, &ciphertext, &cipherLength)) {
    return Sealing::kContentFailed;
  }
  StoreChecksum(prefix, ContainerCrc(PrefixChecksum(prefix), ciphertext.Data(), cipherLength));
  platform::TargetWriter out = platform::TargetWriter::Open(target, {});
  if (!out.IsOpen()) return Sealing::kTargetNotCreated;
  const bool written = out.Write(prefix.data(), static_cast<uint32_t>(prefix.size())) &&
                       out.Write(ciphertext.Data(), cipherLength) && out.Commit();
  return written ? Sealing::kDone : Sealing::kTargetNotWritten;
}

std::unique_ptr<OpenedContainer> WholePath::ReadOpened(platform::File file,
                                                       ContainerSource& source,
                                                       ContainerReadFault* fault) const {
  AlignedBuffer buffer = AlignedBuffer::Allocate(source.size, Wipe::kNo);  // a container
  if (!buffer.IsAllocated()) {
    *fault = ContainerReadFault::kMemory;
    return nullptr;
  }
  uint32_t got = 0;
  if (!file.ReadAt(0, buffer.Data(), source.size, &got) || got != source.size) {
    *fault = ContainerReadFault::kRead;
    return nullptr;
  }
  for (size_t i = 0; i < source.recordCount; ++i) {
    if (source.blocks[i].empty()) continue;  // outside the file, or of no bytes
    std::memcpy(source.blocks[i].data(), buffer.Data() + source.records[i].fields.offset,
                source.blocks[i].size());
  }
  source.checksum =
      ContainerCrc(0, buffer.Data() + format::kCrcStart, source.size - format::kCrcStart);
  std::unique_ptr<OpenedContainer> opened(new (std::nothrow) ContainerInMemory(std::move(buffer)));
  if (opened == nullptr) {
    *fault = ContainerReadFault::kMemory;
    return nullptr;
  }
  opened->source = std::move(source);
  return opened;
}

bool EncryptFileToBuffer(const char16_t* source, uint32_t prefixSize,
                         const uint8_t key[kFileKeySize], AlignedBuffer* ciphertext,
                         uint32_t* cipherLength) {
  platform::File file;
  uint32_t size = 0;
  if (!OpenSourceToEncrypt(source, prefixSize, &file, &size)) return false;

  AlignedBuffer input = AlignedBuffer::Allocate(size, Wipe::kYes);
  AlignedBuffer output = AlignedBuffer::Allocate(size + kCipherGrowth, Wipe::kNo);
  if (!input.IsAllocated() || !output.IsAllocated()) {
    Log(log_text::kEncryptNoMemory);
    return false;
  }
  if (!ReportPlaintextRead(ReadPlaintextPiece(file, input.Data(), size, /*last=*/true))) {
    return false;
  }

  uint32_t outputLength = size + kCipherGrowth;
  const int32_t r = Sym_Encrypt(key_device::kCipherName, input.Data(), size, key, kFileKeySize,
                                output.Data(), &outputLength);
  Log(log_text::kEncryptCipherResult, r);
  input.Release();
  file.Close();
  if (r != 0 || outputLength > size + kCipherGrowth) return false;

  *ciphertext = std::move(output);
  *cipherLength = outputLength;
  return true;
}

bool DecryptBufferToFile(const char16_t* target, uint32_t cipherLength,
                         const uint8_t key[kFileKeySize], const uint8_t* ciphertext,
                         const platform::FileIdentity& source) {
  // A decryption never writes over its own container.
  platform::TargetWriter out = platform::TargetWriter::Open(target, {.notOver = &source});
  if (!out.IsOpen()) {
    Log(log_text::kDecryptTargetNotOpened);
    return false;
  }
  AlignedBuffer plain = AlignedBuffer::Allocate(cipherLength, Wipe::kYes);
  if (!plain.IsAllocated()) {
    Log(log_text::kDecryptNoMemory);
    return false;
  }

  uint32_t plainLength = cipherLength;
  const int32_t r = Sym_Decrypt(key_device::kCipherName, ciphertext, cipherLength, key,
                                kFileKeySize, plain.Data(), &plainLength);
  Log(log_text::kDecryptCipherResult, r);
  if (r != 0 || plainLength > cipherLength) return false;

  if (!out.Write(plain.Data(), plainLength) || !out.Commit()) {
    Log(log_text::kDecryptTargetNotWritten);
    return false;
  }
  return true;
}

}  // namespace tavelin
