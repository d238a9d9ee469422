#include "container_file.h"

#include <algorithm>
#include <vector>

#include "format/container_crc.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace tavelin::cli {

bool ContainerFile::Open(const fs::path& path, uint32_t* systemError) {
  file_ = platform::File::OpenForRead(path.u16string());
  if (!file_.IsOpen() || !file_.Size64(&size_)) {
    *systemError = platform::LastError();
    return false;
  }
  return true;
}

bool ContainerFile::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  if (!file_.Seek(offset)) return false;
  size_t filled = 0;
  while (filled < out.size()) {
    uint32_t got = 0;
    if (!file_.Read(out.data() + filled, static_cast<uint32_t>(out.size() - filled), &got) ||
        got == 0) {
      return false;
    }
    filled += got;
  }
  return true;
}

bool ContainerFile::ChecksumFrom(uint64_t offset, uint32_t* crc) {
  std::vector<uint8_t> buffer(1 << 20);
  uint64_t at = offset;
  uint32_t value = 0;
  if (!file_.Seek(at)) return false;
  while (at < size_) {
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(buffer.size(), size_ - at));
    uint32_t got = 0;
    if (!file_.Read(buffer.data(), want, &got) || got == 0) return false;
    value = ContainerCrc(value, buffer.data(), got);
    at += got;
  }
  *crc = value;
  return true;
}

}  // namespace tavelin::cli
