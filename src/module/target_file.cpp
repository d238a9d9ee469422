#include "module/target_file.h"

namespace tavelin {

TargetFile::TargetFile(const char16_t* targetPath) : targetPath_(targetPath) {
  file_ = platform::File::CreateTemporaryBeside(targetPath_, &tempPath_);
}

TargetFile::~TargetFile() {
  if (committed_ || tempPath_.empty()) return;
  file_.Close();
  platform::RemoveFile(tempPath_);
}

bool TargetFile::Write(const void* data, uint32_t size) {
  if (writesFailed_ || !file_.IsOpen()) return false;
  if (size != 0 && !file_.Write(data, size)) writesFailed_ = true;
  return !writesFailed_;
}

bool TargetFile::Commit() {
  if (writesFailed_ || !file_.IsOpen()) return false;
  if (!file_.Close()) return false;
  if (!platform::ReplaceFileWith(tempPath_, targetPath_)) return false;
  committed_ = true;
  return true;
}

TargetWrite WriteTargetFile(const char16_t* targetPath,
                            std::initializer_list<std::span<const uint8_t>> pieces) {
  TargetFile out(targetPath);
  if (!out.IsOpen()) return TargetWrite::kNotCreated;
  for (const auto& piece : pieces) {
    if (!out.Write(piece.data(), static_cast<uint32_t>(piece.size()))) {
      return TargetWrite::kNotWritten;
    }
  }
  return out.Commit() ? TargetWrite::kDone : TargetWrite::kNotWritten;
}

}  // namespace tavelin
