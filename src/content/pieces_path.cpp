// The block path: the source read, encrypted and written piece by piece, the container
// read through in pieces and opened from the file again. Reading and writing overlap with
// the cipher and the checksum (PiecePipeline).
#include <algorithm>
#include <cstring>
#include <new>

#include "content/content_path.h"
#include "content/piece_pipeline.h"
#include "content/piecewise_cipher.h"
#include "format/container_crc.h"
#include "format/container_layout.h"
#include "platform/platform.h"

namespace tavelin {
namespace {

static_assert(kCipherPieceSize >= format::kExportMinimumSize,
              "the first piece holds the fixed part");

// Copies what of a record's block (`out` sized for it, empty when the block is not inside
// the file) lies in the piece of the file at [at, at + size).
void Capture(const format::RecordInFile& record, uint64_t at, const uint8_t* piece,
             uint32_t size, std::vector<uint8_t>& out) {
  const uint64_t start = record.fields.offset, end = start + out.size();
  const uint64_t from = std::max(start, at), to = std::min(end, at + size);
  if (from >= to) return;
  std::memcpy(out.data() + (from - start), piece + (from - at), to - from);
}

// The open container, for the second pass.
class ContainerFile final : public ContainerContent {
 public:
  explicit ContainerFile(platform::File file) : file_(std::move(file)) {}
  ContentDecryption DecryptInto(const ContainerSource& source, const format::ContainerCheck& check,
                                const uint8_t key[kFileKeySize],
                                const char16_t* target) override {
    return DecryptFileInPieces(file_, check, key, target, source.identity);
  }

 private:
  platform::File file_;
};

class Pieces final : public ContentPath {
 public:
  // The target is opened first so the pieces can go straight into it; a target that cannot
  // be written is reported only after the content, as the whole-file steps report it.
  Sealing Seal(const char16_t* source, const uint8_t key[kFileKeySize],
               std::vector<uint8_t> prefix, const char16_t* target) const override {
    platform::TargetWriter out = platform::TargetWriter::Open(target, {});
    const bool opened = out.IsOpen();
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

  // The reader thread reads ahead while this thread carries the checksum and picks out the
  // blocks the records name.
  SourceReadFault ReadContainer(const char16_t* source, format::Layout layout,
                                ContainerSource* out) const override {
    platform::File file;
    const SourceReadFault opened = OpenContainerSource(source, layout, &file, out);
    if (opened != SourceReadFault::kNone) return opened;
    PiecePipeline pipeline(kCipherPieceSize, Wipe::kNo, 0, Wipe::kNo);  // a container
    if (!pipeline.IsAllocated()) return SourceReadFault::kMemory;

    const uint32_t count = (out->size - 1) / kCipherPieceSize + 1;  // the size is not 0
    bool readFailed = false;
    uint32_t crc = 0;
    PieceStages stages;
    stages.read = [&](PieceSlot& slot) {
      const uint32_t at = slot.index * kCipherPieceSize;
      const uint32_t size = std::min(out->size - at, kCipherPieceSize);
      uint32_t got = 0;
      if (!file.Read(slot.input.Data(), size, &got) || got != size) {
        readFailed = true;
        return false;
      }
      slot.inputSize = size;
      return true;
    };
    stages.transform = [&](PieceSlot& slot) {
      const uint8_t* piece = slot.input.Data();
      const uint32_t size = slot.inputSize;
      const uint64_t at = uint64_t{slot.index} * kCipherPieceSize;
      if (slot.index == 0) {
        std::memcpy(out->fixedPart, piece, std::min<size_t>(size, sizeof out->fixedPart));
        TakeRecords(*out);
      }
      for (size_t i = 0; i < out->recordCount; ++i) {
        Capture(out->records[i], at, piece, size, out->blocks[i]);
      }
      const uint32_t skip = slot.index == 0 ? static_cast<uint32_t>(format::kCrcStart) : 0;
      crc = ContainerCrc(crc, piece + skip, size - skip);
      return PieceOutcome::kSkip;
    };
    stages.write = [](PieceSlot&) { return true; };
    pipeline.Run(count, stages);
    if (readFailed) return SourceReadFault::kRead;
    out->checksum = crc;
    out->content.reset(new (std::nothrow) ContainerFile(std::move(file)));
    return out->content ? SourceReadFault::kNone : SourceReadFault::kMemory;
  }
};

}  // namespace

const ContentPath& PiecesPath() {
  static const Pieces path;
  return path;
}

}  // namespace tavelin
