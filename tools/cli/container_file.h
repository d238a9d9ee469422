// The file an inspection looks at: opened once, read at the offsets asked for, and
// checksummed in pieces so that a large file is never held whole. It knows nothing of the
// layout; the container model decides what to read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "platform/files.h"

namespace tavelin::cli {

namespace fs = std::filesystem;

class ContainerFile {
 public:
  // Opens `path` for reading and takes its size. False, with the platform's error number,
  // when either fails.
  bool Open(const fs::path& path, uint32_t* systemError);

  uint64_t Size() const { return size_; }

  // Fills `out` with the bytes from `offset` on; false when they cannot all be read.
  bool ReadAt(uint64_t offset, std::span<uint8_t> out);

  // The container checksum of every byte from `offset` to the end of the file.
  bool ChecksumFrom(uint64_t offset, uint32_t* crc);

 private:
  platform::File file_;
  uint64_t size_ = 0;
};

}  // namespace tavelin::cli
