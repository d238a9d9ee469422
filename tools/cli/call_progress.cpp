#include "call_progress.h"

#include <algorithm>
#include <cstdio>

#include "platform/host_services.h"

namespace tavelin::cli {
namespace {

// A call that ends sooner than this shows nothing; then a few redraws a second.
constexpr auto kFirstDraw = std::chrono::milliseconds(100);
constexpr auto kRedraw = std::chrono::milliseconds(250);

std::string Mebibytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

uint64_t Percent(uint64_t done, uint64_t total) { return total == 0 ? 100 : done * 100 / total; }

}  // namespace

std::string CallProgress::Line(const std::string& command, uint64_t read, uint64_t total,
                               unsigned passes) {
  // The process reads a little beside the source (the configuration, the keys).
  read = std::min(read, total);
  std::string line = command + ": " + std::to_string(Percent(read, total)) + "%, " +
                     Mebibytes(read) + " of " + Mebibytes(total) + " read";
  if (passes == 2) line += " (the container twice: checked, then decrypted)";
  return line;
}

std::string CallProgress::WrittenLine(const std::string& command, uint64_t written,
                                      uint64_t expected) {
  // A container is a little longer than its source, a content a little shorter.
  written = std::min(written, expected);
  return command + ": " + std::to_string(Percent(written, expected)) + "%, " +
         Mebibytes(written) + " of about " + Mebibytes(expected) + " written";
}

std::string CallProgress::TimeLine(const std::string& command, std::chrono::seconds elapsed) {
  return command + ": " + std::to_string(elapsed.count()) + " s, nothing written yet";
}

CallProgress::CallProgress(const std::string& command, uint64_t sourceSize, unsigned passes,
                           const std::u16string& targetFolder, ProgressOutput::Mode mode)
    : command_(command), sourceSize_(sourceSize), total_(sourceSize * passes), passes_(passes),
      targetFolder_(targetFolder), output_(mode), began_(std::chrono::steady_clock::now()) {
  if (!output_.On()) return;
  readsCounted_ = platform::ProcessBytesRead(&start_);
  drawer_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    auto next = began_ + kFirstDraw;
    while (!stop_.wait_until(lock, next, [this] { return stopping_; })) {
      output_.Draw(Measure());
      next += kRedraw;
    }
    output_.Clear();
  });
}

CallProgress::~CallProgress() {
  if (!drawer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  drawer_.join();
}

std::string CallProgress::Measure() {
  uint64_t now = 0;
  if (readsCounted_ && platform::ProcessBytesRead(&now) && now > start_) {
    return Line(command_, now - start_, total_, passes_);
  }
  uint64_t written = 0;
  if (platform::TemporaryTargetBytes(targetFolder_, &written) && written > 0) {
    return WrittenLine(command_, written, sourceSize_);
  }
  return TimeLine(command_, std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::steady_clock::now() - began_));
}

}  // namespace tavelin::cli
