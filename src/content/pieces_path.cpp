// The block path: the source read, encrypted and written piece by piece, the container
// read through in ranges and opened from the file again. Reading and writing overlap with
// the cipher (PiecePipeline); a large container is read by several threads at once
// (first_pass.h).
#include <new>

#include "content/content_path.h"
#include "content/first_pass.h"
#include "content/piecewise_cipher.h"
#include "format/container_crc.h"
#include "format/container_layout.h"
#include "platform/files.h"
#include "platform/target_writer.h"

namespace tavelin {
namespace {

// What the content of `source` takes sealed; 0 when its size cannot be had now (the
// encryption then reports why).
uint64_t SealedContentSize(const char16_t* source) {
  platform::File file = platform::File::OpenForRead(source);
  uint64_t size = 0;
  if (!file.IsOpen() || !file.Size64(&size)) return 0;
  return EncryptedSize(size);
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
  SourceReadFault ReadContainer(const char16_t* source, format::Layout layout,
                                ContainerSource* out) const override {
    platform::File file;
    const SourceReadFault opened = OpenContainerSource(source, layout, &file, out);
    if (opened != SourceReadFault::kNone) return opened;
    const SourceReadFault read = ReadContainerInRanges(file, FirstPassHelpers(out->size), out);
    if (read != SourceReadFault::kNone) return read;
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
