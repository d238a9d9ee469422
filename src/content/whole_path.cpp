// The whole-file path: the source and its ciphertext in memory at once, one call of the
// key device's cipher for the whole content; a container read into memory once, and its
// content opened from there.
#include <algorithm>
#include <cstring>
#include <new>

#include "content/content_path.h"
#include "format/container_crc.h"
#include "format/container_layout.h"
#include "platform/files.h"
#include "platform/target_writer.h"

namespace tavelin {
namespace {

// All of the container's bytes, for the second step.
class ContainerBytes final : public ContainerContent {
 public:
  explicit ContainerBytes(AlignedBuffer bytes) : bytes_(std::move(bytes)) {}
  ContentDecryption DecryptInto(const ContainerSource& source, const format::ContainerCheck& check,
                                const uint8_t key[kFileKeySize],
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

class Whole final : public ContentPath {
 public:
  Sealing Seal(const char16_t* source, const uint8_t key[kFileKeySize],
               std::vector<uint8_t> prefix, const char16_t* target) const override {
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

  SourceReadFault ReadContainer(const char16_t* source, format::Layout layout,
                                ContainerSource* out) const override {
    platform::File file;
    const SourceReadFault opened = OpenContainerSource(source, layout, &file, out);
    if (opened != SourceReadFault::kNone) return opened;
    AlignedBuffer buffer = AlignedBuffer::Allocate(out->size, Wipe::kNo);  // a container
    if (!buffer.IsAllocated()) return SourceReadFault::kMemory;
    uint32_t got = 0;
    if (!file.Read(buffer.Data(), out->size, &got) || got != out->size) {
      return SourceReadFault::kRead;
    }
    std::memcpy(out->fixedPart, buffer.Data(),
                std::min<size_t>(out->size, sizeof out->fixedPart));
    TakeRecords(*out);
    for (size_t i = 0; i < out->recordCount; ++i) {
      if (out->blocks[i].empty()) continue;  // outside the file, or of no bytes
      std::memcpy(out->blocks[i].data(), buffer.Data() + out->records[i].fields.offset,
                  out->blocks[i].size());
    }
    out->checksum =
        ContainerCrc(0, buffer.Data() + format::kCrcStart, out->size - format::kCrcStart);
    out->content.reset(new (std::nothrow) ContainerBytes(std::move(buffer)));
    return out->content ? SourceReadFault::kNone : SourceReadFault::kMemory;
  }
};

}  // namespace

const ContentPath& WholePath() {
  static const Whole path;
  return path;
}

}  // namespace tavelin
