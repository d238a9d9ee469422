#include "content/whole_file_cipher.h"

#include <algorithm>

#include "interfaces/key_device.h"
#include "log/log_texts.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/target_writer.h"

namespace tavelin {
namespace {

constexpr char kAlgorithm[] = "AES-128-ECB";

}  // namespace

uint32_t LargestSource(uint32_t prefixSize) {
  constexpr uint64_t kBlock = 16;
  // The padded content is the source's whole blocks and one more; at most this much fits.
  const uint64_t room = uint64_t{UINT32_MAX} - prefixSize;
  if (room < kBlock) return 0;
  const uint64_t largest = (room - kBlock) / kBlock * kBlock + (kBlock - 1);
  return static_cast<uint32_t>(std::min<uint64_t>(largest, UINT32_MAX - kCipherGrowth));
}

bool OpenSourceToEncrypt(const char16_t* source, uint32_t prefixSize, platform::File* file,
                         uint32_t* size) {
  *file = platform::File::OpenForRead(source);
  if (!file->IsOpen()) {
    Log(log_text::kEncryptSourceNotOpened, platform::LastError());
    return false;
  }
  // A larger source is refused whole, before anything is read: its container could never
  // be opened again.
  uint64_t fullSize = 0;
  if (!file->Size64(&fullSize)) {
    Log(log_text::kEncryptSourceSizeUnknown, platform::LastError());
    return false;
  }
  if (fullSize > LargestSource(prefixSize)) {
    Log(log_text::kEncryptSourceTooLarge);
    return false;
  }
  *size = static_cast<uint32_t>(fullSize);
  return true;
}

SourceRead ReadSourcePiece(platform::File& file, uint8_t* buffer, uint32_t size, bool last) {
  uint32_t got = 0;
  if (!file.Read(buffer, size, &got)) return SourceRead::kCallFailed;
  uint8_t beyond = 0;
  uint32_t more = 0;
  if (got < size || (last && (!file.Read(&beyond, 1, &more) || more != 0))) {
    return SourceRead::kWrongLength;
  }
  return SourceRead::kDone;
}

bool ReportSourceRead(SourceRead read) {
  if (read == SourceRead::kWrongLength) {
    Log(log_text::kEncryptSourceWrongLength);
  }
  return read == SourceRead::kDone;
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
  if (!ReportSourceRead(ReadSourcePiece(file, input.Data(), size, /*last=*/true))) return false;

  uint32_t outputLength = size + kCipherGrowth;
  const int32_t r = Sym_Encrypt(kAlgorithm, input.Data(), size, key, kFileKeySize,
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
  const int32_t r = Sym_Decrypt(kAlgorithm, ciphertext, cipherLength, key, kFileKeySize,
                                plain.Data(), &plainLength);
  Log(log_text::kDecryptCipherResult, r);
  if (r != 0 || plainLength > cipherLength) return false;

  if (!out.Write(plain.Data(), plainLength) || !out.Commit()) {
    Log(log_text::kDecryptTargetNotWritten);
    return false;
  }
  return true;
}

}  // namespace tavelin
