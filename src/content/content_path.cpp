#include "content/content_path.h"

#include <algorithm>

#include "content/block_path.h"
#include "content/whole_path.h"
#include "crypto/cipher_probe.h"
#include "format/byte_order.h"
#include "format/container_layout.h"
#include "interfaces/key_device.h"
#include "log/log_texts.h"
#include "platform/errors.h"

namespace tavelin {
namespace {

// The file's first bytes as read: the fixed part, or all of a file shorter than it.
format::Bytes FixedPart(const ContainerSource& source) {
  return {source.fixedPart, std::min<size_t>(source.size, sizeof source.fixedPart)};
}

}  // namespace

const ContentPath& TheBlockPath() {
  static const BlockPath path;
  return path;
}

const ContentPath& TheWholePath() {
  static const WholePath path;
  return path;
}

const ContentPath& ChosenContentPath() {
  static const ContentPath& chosen =
      KeyDeviceCipherIsBlockwise() ? TheBlockPath() : TheWholePath();
  return chosen;
}

std::unique_ptr<OpenedContainer> ReadContainer(const char16_t* source, format::Layout layout,
                                               ContainerReadFault* fault) {
  return ChosenContentPath().ReadContainer(source, layout, fault);
}

std::unique_ptr<OpenedContainer> ContentPath::ReadContainer(const char16_t* source,
                                                            format::Layout layout,
                                                            ContainerReadFault* fault) const {
  platform::File file;
  ContainerSource read;
  *fault = OpenContainerSource(source, layout, &file, &read);
  if (*fault != ContainerReadFault::kNone) return nullptr;
  std::unique_ptr<OpenedContainer> opened = ReadOpened(std::move(file), read, fault);
  if (opened == nullptr) return nullptr;
  const ContainerSource& got = opened->source;
  opened->check = format::CheckContainer(FixedPart(got), got.size, got.checksum, got.layout);
  return opened;
}

ContainerReadFault OpenContainerSource(const char16_t* source, format::Layout layout,
                                       platform::File* file, ContainerSource* out) {
  out->layout = layout;
  *file = platform::File::OpenForRead(source);
  if (!file->IsOpen()) return ContainerReadFault::kOpen;
  // A container of 4 GiB or more cannot have been written by the system; its size is a
  // length error rather than a count cut to 32 bits.
  if (!file->Size32(&out->size) || out->size < format::FixedPartSize(layout)) {
    return ContainerReadFault::kTooShort;
  }
  if (!file->Identity(&out->identity)) return ContainerReadFault::kRead;
  // The fixed part first, so that the records' blocks are sized before the rest is read.
  const size_t fixedSize = std::min<size_t>(out->size, sizeof out->fixedPart);
  uint32_t got = 0;
  if (!file->ReadAt(0, out->fixedPart, static_cast<uint32_t>(fixedSize), &got) ||
      got != fixedSize) {
    return ContainerReadFault::kRead;
  }
  out->recordCount = format::ReadRecords(FixedPart(*out), out->size, layout, out->records);
  for (size_t i = 0; i < out->recordCount; ++i) {
    const format::RecordInFile& record = out->records[i];
    out->blocks[i].resize(record.inside ? record.fields.length : 0);
  }
  return ContainerReadFault::kNone;
}

uint32_t LargestSource(uint32_t prefixSize) {
  constexpr uint64_t kBlock = key_device::kCipherBlockSize;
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

PlaintextRead ReadPlaintextPiece(platform::File& file, uint8_t* buffer, uint32_t size,
                                 bool last) {
  uint32_t got = 0;
  if (!file.Read(buffer, size, &got)) return PlaintextRead::kCallFailed;
  uint8_t beyond = 0;
  uint32_t more = 0;
  if (got < size || (last && (!file.Read(&beyond, 1, &more) || more != 0))) {
    return PlaintextRead::kWrongLength;
  }
  return PlaintextRead::kDone;
}

bool ReportPlaintextRead(PlaintextRead read) {
  if (read == PlaintextRead::kWrongLength) {
    Log(log_text::kEncryptSourceWrongLength);
  }
  return read == PlaintextRead::kDone;
}

uint32_t PrefixChecksum(const std::vector<uint8_t>& prefix) {
  return format::GetUint32(prefix.data() + format::kCrcOffset);
}

uint32_t PrefixSize(const std::vector<uint8_t>& prefix) {
  return static_cast<uint32_t>(prefix.size());
}

void StoreChecksum(std::vector<uint8_t>& prefix, uint32_t crc) {
  format::PutUint32(prefix.data() + format::kCrcOffset, crc);
}

}  // namespace tavelin
