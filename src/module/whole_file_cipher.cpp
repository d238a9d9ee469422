#include "module/whole_file_cipher.h"

#include "interfaces/key_device.h"
#include "module/log_channel.h"
#include "platform/platform.h"

namespace tavelin {
namespace {

constexpr char kAlgorithm[] = "AES-128-ECB";

}  // namespace

bool OpenSourceToEncrypt(const char16_t* source, platform::File* file, uint32_t* size) {
  *file = platform::File::OpenForRead(source);
  if (!file->IsOpen()) {
    TAVELIN_LOG_W(LOG_LEVEL_DETAIL, L"FileEn - 源文件打开失败[%u]", platform::LastError());
    return false;
  }
  // The cipher takes 32-bit lengths, and its output is 100 bytes longer than its input:
  // a larger source is refused whole rather than encrypted in part.
  uint64_t fullSize = 0;
  if (!file->Size64(&fullSize)) {
    TAVELIN_LOG_W(LOG_LEVEL_DETAIL, L"FileEn - 文件长度获取失败[%u]", platform::LastError());
    return false;
  }
  if (fullSize > UINT32_MAX - kCipherGrowth) {
    TAVELIN_LOG_W(LOG_LEVEL_DETAIL, L"FileEn - 文件太大, 不能超过4GB");
    return false;
  }
  *size = static_cast<uint32_t>(fullSize);
  return true;
}

bool EncryptFileToBuffer(const char16_t* source, const uint8_t key[kFileKeySize],
                         SecureBuffer* ciphertext, uint32_t* cipherLength) {
  platform::File file;
  uint32_t size = 0;
  if (!OpenSourceToEncrypt(source, &file, &size)) return false;

  SecureBuffer input = SecureBuffer::Allocate(size);
  SecureBuffer output = SecureBuffer::Allocate(size + kCipherGrowth, Wipe::kNo);
  if (!input.IsAllocated() || !output.IsAllocated()) {
    TAVELIN_LOG_W(LOG_LEVEL_DETAIL, L"FileEn - 内存申请失败");
    return false;
  }
  uint32_t got = 0;
  if (!file.Read(input.Data(), size, &got)) return false;
  if (got < size) {
    TAVELIN_LOG_W(LOG_LEVEL_DETAIL, L"FileEn - 文件读取长度错误");
    return false;
  }

  uint32_t outputLength = size + kCipherGrowth;
  const int32_t r = Sym_Encrypt(kAlgorithm, input.Data(), size, key, kFileKeySize,
                                output.Data(), &outputLength);
  TAVELIN_LOG_W(LOG_LEVEL_DETAIL, L"FileEn - Sym_Encrypt[%d]", r);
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
    TAVELIN_LOG_W(LOG_LEVEL_DETAIL, L"FileDe - 文件打开失败");
    return false;
  }
  SecureBuffer plain = SecureBuffer::Allocate(cipherLength);
  if (!plain.IsAllocated()) return false;

  uint32_t plainLength = cipherLength;
  const int32_t r = Sym_Decrypt(kAlgorithm, ciphertext, cipherLength, key, kFileKeySize,
                                plain.Data(), &plainLength);
  TAVELIN_LOG_W(LOG_LEVEL_DETAIL, L"FileDe - Sym_Decrypt[%d]", r);
  if (r != 0 || plainLength > cipherLength) return false;

  if (!out.Write(plain.Data(), plainLength) || !out.Commit()) {
    TAVELIN_LOG_W(LOG_LEVEL_DETAIL, L"FileDe - 文件写入失败");
    return false;
  }
  return true;
}

}  // namespace tavelin
