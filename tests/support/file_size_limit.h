// A cap on the size of files this process may write, to make a write fail on purpose.
#pragma once

#include <cstdint>

namespace tavelin::testing {

// While alive, writes that would make any file of this process larger than `bytes` fail.
// Available() tells whether this OS offers such a cap.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  static bool Available();

 private:
  uint64_t saved_[2] = {};
};

}  // namespace tavelin::testing
