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

// A read fills its buffer unless the file ends (platform::File), so one read each: fewer
// bytes than asked mean the file is shorter than the model was told.
bool ContainerFile::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  if (out.size() > UINT32_MAX) return false;
  const auto size = static_cast<uint32_t>(out.size());
  uint32_t got = 0;
  return file_.ReadAt(offset, out.data(), size, &got) && got == size;
}

bool ContainerFile::ChecksumFrom(uint64_t offset, uint32_t* crc) {
  std::vector<uint8_t> buffer(1 << 20);
  uint32_t value = 0;
  for (uint64_t at = offset; at < size_;) {
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(buffer.size(), size_ - at));
    if (!ReadAt(at, std::span<uint8_t>(buffer.data(), want))) return false;
    value = ContainerCrc(value, buffer.data(), want);
    at += want;
  }
  *crc = value;
  return true;
}

}  // namespace tavelin::cli
