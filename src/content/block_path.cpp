#include "content/block_path.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "content/first_pass.h"
#include "content/piece_pipeline.h"
#include "crypto/aligned_buffer.h"
#include "format/container_crc.h"
#include "format/container_layout.h"
#include "interfaces/key_device.h"
#include "log/log_texts.h"
#include "platform/files.h"
#include "platform/target_writer.h"

namespace tavelin {
namespace {

constexpr uint32_t kBlockSize = key_device::kCipherBlockSize;
static_assert(kCipherPieceSize % kBlockSize == 0, "a piece is a whole number of blocks");

// What the device gives for `length` bytes of plaintext: the whole blocks and one more.
constexpr uint32_t PaddedLength(uint32_t length) {
  return length - length % kBlockSize + kBlockSize;
}

// How a content of `length` bytes is cut into pieces: all of kCipherPieceSize but the last,
// which holds the rest (a whole piece when the length divides evenly, nothing when the
// length is 0).
class PiecePlan {
 public:
  explicit PiecePlan(uint32_t length) : length_(length) {}
  uint32_t Count() const { return length_ == 0 ? 1 : (length_ - 1) / kCipherPieceSize + 1; }
  bool IsLast(uint32_t index) const { return index + 1 == Count(); }
  uint32_t Size(uint32_t index) const {
    return IsLast(index) ? length_ - index * kCipherPieceSize : kCipherPieceSize;
  }

 private:
  uint32_t length_;
};

// The bytes a slot holds for `length` bytes of content: a piece at most, or the whole
// content when it is smaller.
uint32_t SlotSize(uint64_t length) {
  return static_cast<uint32_t>(std::min<uint64_t>(length, kCipherPieceSize));
}

// Seeks to `readStart` and carries the checksum over the container's bytes from its start
// to the content, through `buffer`. False when the container no longer holds them.
bool ChecksumInFront(platform::File& source, uint32_t dataOffset, uint32_t readStart,
                     SlotBuffer& buffer, uint32_t* crc) {
  if (!source.Seek(readStart)) return false;
  for (uint32_t at = format::kCrcStart; at < dataOffset;) {
    const uint32_t size = std::min(dataOffset - at, buffer.Capacity());
    uint32_t got = 0;
    if (!source.Read(buffer.Use(size), size, &got) || got < size) return false;
    *crc = ContainerCrc(*crc, buffer.Data(), size);
    at += size;
  }
  return true;
}

// Decrypts the content of the open container `source`, checked as `check` (from dataOffset
// to the end of the file), into the target, reading the container once more and putting the
// target in place only if its checksum is still the one it was checked with. The target is
// refused as DecryptBufferToFile refuses it (never the container itself).
ContentDecryption DecryptFileInPieces(platform::File& source, const format::ContainerCheck& check,
                                      const uint8_t key[kFileKeySize], const char16_t* target,
                                      const platform::FileIdentity& sourceIdentity) {
  platform::TargetWriter out =
      platform::TargetWriter::Open(target, {.notOver = &sourceIdentity});
  if (!out.IsOpen()) {
    Log(log_text::kDecryptTargetNotOpened);
    return ContentDecryption::kFailed;
  }
  // The plain content is 1 to 16 bytes shorter than the encrypted one (the padding comes
  // off): room for all but the last block's bytes is never more than it takes, so no block
  // is left allocated past its end.
  if (check.contentLength > kBlockSize) out.Reserve(check.contentLength - kBlockSize);
  const uint32_t dataOffset = check.header.dataOffset;
  const PiecePlan pieces(static_cast<uint32_t>(check.contentLength));
  // The first slot also carries the container's bytes in front of the content, for the
  // checksum; a piece before the last is followed by a padding block.
  const uint32_t crcStart = static_cast<uint32_t>(format::kCrcStart);
  const uint32_t inFront = dataOffset > crcStart ? dataOffset - crcStart : 0;
  PiecePipeline pipeline(pieces.Count(),
                         SlotSize(std::max<uint64_t>(check.contentLength, inFront)) + kBlockSize,
                         Wipe::kNo, SlotSize(check.contentLength) + kBlockSize, Wipe::kYes);
  if (!pipeline.IsAllocated()) {
    Log(log_text::kDecryptNoMemory);
    return ContentDecryption::kFailed;
  }

  // A piece before the last is followed by a padding block alone, encrypted under the key:
  // made once, before the first piece. A device that cannot make it fails the decryption
  // with its own code, as a whole call would have failed.
  uint8_t padding[kBlockSize] = {};
  if (pieces.Count() > 1) {
    uint32_t paddingLength = kBlockSize;
    const int32_t r = Sym_Encrypt(key_device::kCipherName, padding, 0, key, kFileKeySize, padding,
                                  &paddingLength);
    if (r != 0 || paddingLength != kBlockSize) {
      Log(log_text::kDecryptCipherResult, r);
      return ContentDecryption::kFailed;
    }
  }

  // The checksum anew, from its start: the bytes in front of the content first. A content
  // that starts inside the header (the format allows any dataOffset up to the end) is read
  // from its own start, and its first bytes, in front of the checksum's start, stay out of
  // the checksum. The reader carries it; the calling thread reads it once the reader ended.
  const uint32_t readStart = std::min<uint32_t>(format::kCrcStart, dataOffset);
  uint32_t outsideChecksum = static_cast<uint32_t>(format::kCrcStart) - readStart;
  uint32_t crc = 0;
  bool sourceChanged = false;
  // Once the cipher has refused a piece, the rest is still read for the checksum: a
  // container that changed since it was checked is a content error, whatever the cipher said.
  int32_t r = 0;
  bool unexpectedLength = false;

  PieceStages stages;
  stages.read = [&](PieceSlot& slot) {
    if (slot.index == 0 && !ChecksumInFront(source, dataOffset, readStart, slot.input, &crc)) {
      sourceChanged = true;
      return false;
    }
    const uint32_t size = pieces.Size(slot.index);
    uint32_t got = 0;
    if (!source.Read(slot.input.Use(size), size, &got) || got < size) {
      sourceChanged = true;
      return false;
    }
    const uint32_t skip = std::min(outsideChecksum, size);
    crc = ContainerCrc(crc, slot.input.Data() + skip, size - skip);
    outsideChecksum -= skip;
    slot.inputSize = size;
    return true;
  };
  stages.transform = [&](PieceSlot& slot) {
    // After a failure the pieces still pass, for the reader's checksum.
    if (r != 0 || unexpectedLength || pipeline.WriteFailed()) return PieceOutcome::kSkip;
    const bool last = pieces.IsLast(slot.index);
    uint32_t inputLength = slot.inputSize;
    if (!last) {
      std::memcpy(slot.input.Use(inputLength + kBlockSize) + inputLength, padding, kBlockSize);
      inputLength += kBlockSize;
    }
    uint32_t plainLength = inputLength;
    r = Sym_Decrypt(key_device::kCipherName, slot.input.Data(), inputLength, key, kFileKeySize,
                    slot.output.Use(plainLength), &plainLength);
    if (r != 0) return PieceOutcome::kSkip;
    if (last ? plainLength > slot.inputSize : plainLength != slot.inputSize) {
      unexpectedLength = true;
      return PieceOutcome::kSkip;
    }
    slot.outputSize = plainLength;
    return PieceOutcome::kWrite;
  };
  // A failed write is remembered by the writer; the cipher stops, the checksum goes on.
  stages.write = [&](PieceSlot& slot) { return out.Write(slot.output.Data(), slot.outputSize); };
  pipeline.Run(stages);

  if (sourceChanged || crc != check.checksum) return ContentDecryption::kSourceChanged;
  Log(log_text::kDecryptCipherResult, r);
  if (r != 0 || unexpectedLength) return ContentDecryption::kFailed;
  if (!out.Commit()) {
    Log(log_text::kDecryptTargetNotWritten);
    return ContentDecryption::kFailed;
  }
  return ContentDecryption::kDone;
}

// What the content of `source` takes sealed; 0 when its size cannot be had now (the
// encryption then reports why).
uint64_t SealedContentSize(const char16_t* source) {
  platform::File file = platform::File::OpenForRead(source);
  uint64_t size = 0;
  if (!file.IsOpen() || !file.Size64(&size)) return 0;
  return EncryptedSize(size);
}

// The container still open after its first pass, for the second.
class ContainerOnDisk final : public OpenedContainer {
 public:
  explicit ContainerOnDisk(platform::File file) : file_(std::move(file)) {}
  ContentDecryption DecryptContent(const uint8_t key[kFileKeySize],
                                   const char16_t* target) override {
    return DecryptFileInPieces(file_, check, key, target, source.identity);
  }

 private:
  platform::File file_;
};

}  // namespace

uint64_t EncryptedSize(uint64_t plainSize) {
  return plainSize - plainSize % kBlockSize + kBlockSize;
}

bool EncryptFileInPieces(const char16_t* source, uint32_t prefixSize,
                         const uint8_t key[kFileKeySize], const CiphertextSink& sink) {
  platform::File file;
  uint32_t size = 0;
  if (!OpenSourceToEncrypt(source, prefixSize, &file, &size)) return false;

  const PiecePlan pieces(size);
  PiecePipeline pipeline(pieces.Count(), SlotSize(size), Wipe::kYes, SlotSize(size) + kBlockSize,
                         Wipe::kNo);
  if (!pipeline.IsAllocated()) {
    Log(log_text::kEncryptNoMemory);
    return false;
  }

  // What went wrong, in the order of the pieces: the transform sees only pieces that were
  // read, so a cipher failure always comes before a reading failure it may have overtaken.
  PlaintextRead read = PlaintextRead::kDone;  // the reader's last, kept until it has ended
  int32_t r = 0;
  bool unexpectedLength = false;
  PieceStages stages;
  stages.read = [&](PieceSlot& slot) {
    const uint32_t pieceSize = pieces.Size(slot.index);
    read =
        ReadPlaintextPiece(file, slot.input.Use(pieceSize), pieceSize, pieces.IsLast(slot.index));
    slot.inputSize = pieceSize;
    return read == PlaintextRead::kDone;
  };
  stages.transform = [&](PieceSlot& slot) {
    // A target that failed stops the cipher: its line comes once the pieces are done.
    if (pipeline.WriteFailed()) return PieceOutcome::kStop;
    uint32_t cipherLength = slot.output.Capacity();
    r = Sym_Encrypt(key_device::kCipherName, slot.input.Data(), slot.inputSize, key, kFileKeySize,
                    slot.output.Use(cipherLength), &cipherLength);
    if (r != 0) return PieceOutcome::kStop;
    if (cipherLength != PaddedLength(slot.inputSize)) {
      unexpectedLength = true;
      return PieceOutcome::kStop;
    }
    // A piece before the last carries a padding block that the whole content does not.
    slot.outputSize = pieces.IsLast(slot.index) ? cipherLength : slot.inputSize;
    return PieceOutcome::kWrite;
  };
  stages.write = [&](PieceSlot& slot) { return sink(slot.output.Data(), slot.outputSize); };
  pipeline.Run(stages);

  if (r == 0 && !unexpectedLength && !ReportPlaintextRead(read)) return false;
  Log(log_text::kEncryptCipherResult, r);
  return r == 0 && !unexpectedLength;
}


Sealing BlockPath::Seal(const char16_t* source, const uint8_t key[kFileKeySize],
                        std::vector<uint8_t> prefix, const char16_t* target) const {
  platform::TargetWriter out = platform::TargetWriter::Open(target, {});
  const bool opened = out.IsOpen();
  // Room for the whole container before its first byte (TargetWriter::Reserve).
  if (opened) out.Reserve(prefix.size() + SealedContentSize(source));
  out.Write(prefix.data(), static_cast<uint32_t>(prefix.size()));
  uint32_t crc = PrefixChecksum(prefix);
  // A target that was never opened still takes the pieces: the content's failures come
  // first. One that was opened and failed a write stops the pieces.
  const bool encrypted =
      EncryptFileInPieces(source, PrefixSize(prefix), key, [&](const uint8_t* data, uint32_t size) {
        crc = ContainerCrc(crc, data, size);
        return out.Write(data, size) || !opened;
      });
  if (!encrypted) return Sealing::kContentFailed;
  if (!opened) return Sealing::kTargetNotCreated;
  // The header last, now that the checksum over everything behind it is known.
  StoreChecksum(prefix, crc);
  const bool written =
      out.Seek(0) && out.Write(prefix.data(), format::kHeaderSize) && out.Commit();
  return written ? Sealing::kDone : Sealing::kTargetNotWritten;
}

// Reads through in ranges, with helper threads for a large container (first_pass.h).
std::unique_ptr<OpenedContainer> BlockPath::ReadOpened(platform::File file,
                                                       ContainerSource& source,
                                                       ContainerReadFault* fault) const {
  *fault = ReadContainerInRanges(file, FirstPassHelpers(source.size), &source);
  if (*fault != ContainerReadFault::kNone) return nullptr;
  std::unique_ptr<OpenedContainer> opened(new (std::nothrow) ContainerOnDisk(std::move(file)));
  if (opened == nullptr) {
    *fault = ContainerReadFault::kMemory;
    return nullptr;
  }
  opened->source = std::move(source);
  return opened;
}

}  // namespace tavelin
