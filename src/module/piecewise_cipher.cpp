#include "module/piecewise_cipher.h"

#include <algorithm>
#include <cstring>

#include "crypto/secure_buffer.h"
#include "format/container_crc.h"
#include "interfaces/key_device.h"
#include "module/log_channel.h"

namespace tavelin {
namespace {

constexpr char kAlgorithm[] = "AES-128-ECB";
constexpr uint32_t kBlockSize = 16;
static_assert(kCipherPieceSize % kBlockSize == 0, "a piece is a whole number of blocks");

// What the device gives for `length` bytes of plaintext: the whole blocks and one more.
constexpr uint32_t PaddedLength(uint32_t length) {
  return length - length % kBlockSize + kBlockSize;
}

// The pieces of `length` bytes: all of kCipherPieceSize but the last, which holds the rest
// (a whole piece when the length divides evenly, nothing when the length is 0).
class Pieces {
 public:
  explicit Pieces(uint32_t length) : left_(length) {}
  uint32_t Next() const { return std::min(left_, kCipherPieceSize); }
  bool NextIsLast() const { return left_ <= kCipherPieceSize; }
  // Moves past the next piece; false once the last one was taken.
  bool Advance() {
    const bool more = !NextIsLast();
    left_ -= Next();
    return more;
  }

 private:
  uint32_t left_;
};

}  // namespace

bool EncryptFileInPieces(const char16_t* source, uint32_t prefixSize,
                         const uint8_t key[kFileKeySize], const CiphertextSink& sink) {
  platform::File file;
  uint32_t size = 0;
  if (!OpenSourceToEncrypt(source, prefixSize, &file, &size)) return false;

  SecureBuffer plain = SecureBuffer::Allocate(kCipherPieceSize);
  SecureBuffer cipher = SecureBuffer::Allocate(kCipherPieceSize + kBlockSize, Wipe::kNo);
  if (!plain.IsAllocated() || !cipher.IsAllocated()) {
    TAVELIN_LOG_W(LOG_LEVEL_DETAIL, L"FileEn - 内存申请失败");
    return false;
  }

  int32_t r = 0;
  bool unexpectedLength = false;
  Pieces pieces(size);
  do {
    const uint32_t pieceSize = pieces.Next();
    if (!ReadSourcePiece(file, plain.Data(), pieceSize, pieces.NextIsLast())) return false;
    uint32_t cipherLength = kCipherPieceSize + kBlockSize;
    r = Sym_Encrypt(kAlgorithm, plain.Data(), pieceSize, key, kFileKeySize, cipher.Data(),
                    &cipherLength);
    if (r != 0) break;
    if (cipherLength != PaddedLength(pieceSize)) {
      unexpectedLength = true;
      break;
    }
    // A piece before the last carries a padding block that the whole content does not.
    sink(cipher.Data(), pieces.NextIsLast() ? cipherLength : pieceSize);
  } while (pieces.Advance());
  TAVELIN_LOG_W(LOG_LEVEL_DETAIL, L"FileEn - Sym_Encrypt[%d]", r);
  return r == 0 && !unexpectedLength;
}

ContentDecryption DecryptFileInPieces(platform::File& source, const ContentRange& range,
                                      const uint8_t key[kFileKeySize], const char16_t* target,
                                      const platform::FileIdentity& sourceIdentity) {
  platform::TargetWriter out =
      platform::TargetWriter::Open(target, {.notOver = &sourceIdentity});
  if (!out.IsOpen()) {
    TAVELIN_LOG_W(LOG_LEVEL_DETAIL, L"FileDe - 文件打开失败");
    return ContentDecryption::kFailed;
  }
  SecureBuffer cipher = SecureBuffer::Allocate(kCipherPieceSize + kBlockSize, Wipe::kNo);
  SecureBuffer plain = SecureBuffer::Allocate(kCipherPieceSize + kBlockSize);
  if (!cipher.IsAllocated() || !plain.IsAllocated()) return ContentDecryption::kFailed;

  const uint32_t contentLength = range.fileSize - range.dataOffset;
  // A piece before the last is followed by a padding block alone, encrypted under the key.
  uint8_t padding[kBlockSize] = {};
  if (contentLength > kCipherPieceSize) {
    uint32_t paddingLength = kBlockSize;
    const int32_t r = Sym_Encrypt(kAlgorithm, cipher.Data(), 0, key, kFileKeySize, padding,
                                  &paddingLength);
    if (r != 0 || paddingLength != kBlockSize) {
      TAVELIN_LOG_W(LOG_LEVEL_DETAIL, L"FileDe - Sym_Decrypt[%d]", r);
      return ContentDecryption::kFailed;
    }
  }

  // The checksum anew, from its start: the bytes in front of the content first. A content
  // that starts inside the header (the format allows any dataOffset up to the end) is read
  // from its own start, and its first bytes, in front of the checksum's start, stay out of
  // the checksum.
  const uint32_t readStart = std::min(range.checksumStart, range.dataOffset);
  uint32_t outsideChecksum = range.checksumStart - readStart;
  if (!source.Seek(readStart)) return ContentDecryption::kSourceChanged;
  uint32_t crc = 0;
  for (uint32_t at = range.checksumStart; at < range.dataOffset;) {
    const uint32_t size = std::min(range.dataOffset - at, kCipherPieceSize);
    uint32_t got = 0;
    if (!source.Read(cipher.Data(), size, &got) || got < size) {
      return ContentDecryption::kSourceChanged;
    }
    crc = ContainerCrc(crc, cipher.Data(), size);
    at += size;
  }

  // Once the cipher has refused a piece, the rest is still read for the checksum: a
  // container that changed since it was checked is a content error, whatever the cipher said.
  int32_t r = 0;
  bool unexpectedLength = false;
  Pieces pieces(contentLength);
  do {
    const uint32_t size = pieces.Next();
    uint32_t got = 0;
    if (!source.Read(cipher.Data(), size, &got) || got < size) {
      return ContentDecryption::kSourceChanged;
    }
    const uint32_t skip = std::min(outsideChecksum, size);
    crc = ContainerCrc(crc, cipher.Data() + skip, size - skip);
    outsideChecksum -= skip;
    if (r != 0 || unexpectedLength) continue;
    const bool last = pieces.NextIsLast();
    uint32_t inputLength = size;
    if (!last) {
      std::memcpy(cipher.Data() + size, padding, kBlockSize);
      inputLength += kBlockSize;
    }
    uint32_t plainLength = inputLength;
    r = Sym_Decrypt(kAlgorithm, cipher.Data(), inputLength, key, kFileKeySize, plain.Data(),
                    &plainLength);
    if (r != 0) continue;
    if (last ? plainLength > size : plainLength != size) {
      unexpectedLength = true;
      continue;
    }
    // A failed write is remembered by the writer; decrypting goes on to the cipher's result.
    out.Write(plain.Data(), plainLength);
  } while (pieces.Advance());

  if (crc != range.checksum) return ContentDecryption::kSourceChanged;
  TAVELIN_LOG_W(LOG_LEVEL_DETAIL, L"FileDe - Sym_Decrypt[%d]", r);
  if (r != 0 || unexpectedLength) return ContentDecryption::kFailed;
  if (!out.Commit()) {
    TAVELIN_LOG_W(LOG_LEVEL_DETAIL, L"FileDe - 文件写入失败");
    return ContentDecryption::kFailed;
  }
  return ContentDecryption::kDone;
}

}  // namespace tavelin
