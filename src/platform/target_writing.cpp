// Writing a target's new content: the same on every OS, since only opening and committing
// it differ.
#include "platform/files.h"
#include "platform/target_writer.h"

namespace tavelin::platform {

TargetWriter::TargetWriter() = default;
TargetWriter::TargetWriter(StatePointer state, File file)
    : state_(std::move(state)), file_(std::move(file)) {}
TargetWriter::TargetWriter(TargetWriter&& other) noexcept = default;
TargetWriter::~TargetWriter() = default;

// The file this writer holds is closed before its state cleans up its name.
TargetWriter& TargetWriter::operator=(TargetWriter&& other) noexcept {
  if (this != &other) {
    file_.Close();
    state_ = std::move(other.state_);
    file_ = std::move(other.file_);
    writesFailed_ = other.writesFailed_;
  }
  return *this;
}

bool TargetWriter::IsOpen() const { return state_ != nullptr && file_.IsOpen(); }

bool TargetWriter::Write(const void* data, uint32_t size) {
  if (!IsOpen() || writesFailed_) return false;
  if (size != 0 && !file_.Write(data, size)) writesFailed_ = true;
  return !writesFailed_;
}

bool TargetWriter::Reserve(uint64_t size) { return IsOpen() && file_.Reserve(size); }

bool TargetWriter::Seek(uint64_t offset) {
  if (!IsOpen() || writesFailed_) return false;
  if (!file_.Seek(offset)) writesFailed_ = true;
  return !writesFailed_;
}

}  // namespace tavelin::platform
