// A target written through a temporary file in its folder and put in the target's place
// only when every byte was written, so a failed operation never leaves a partial target
// and never destroys an existing file at the target path.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "platform/platform.h"

namespace tavelin {

class TargetFile {
 public:
  // Creates the temporary file; IsOpen() tells whether that worked.
  explicit TargetFile(const char16_t* targetPath);
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;
  // Removes the temporary file unless Commit() put it in place.
  ~TargetFile();

  bool IsOpen() const { return file_.IsOpen(); }

  // False if this or any earlier write failed or was short.
  bool Write(const void* data, uint32_t size);

  // Closes the file and puts it in place of the target. False (and the target untouched)
  // if a write, the close or the replacement failed.
  bool Commit();

 private:
  std::u16string targetPath_;
  std::u16string tempPath_;
  platform::File file_;
  bool writesFailed_ = false;
  bool committed_ = false;
};

enum class TargetWrite {
  kDone,        // the target holds every piece
  kNotCreated,  // no temporary file could be created beside the target
  kNotWritten,  // a write, the close or the replacement failed; the target is untouched
};

// Writes the pieces, in order, as the whole new content of the target.
TargetWrite WriteTargetFile(const char16_t* targetPath,
                            std::initializer_list<std::span<const uint8_t>> pieces);

}  // namespace tavelin
