#include "call_progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/host_services.h"
#include "platform/platform.h"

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

}  // namespace

std::string CallProgress::Line(const std::string& command, uint64_t read, uint64_t total,
                               unsigned passes) {
  // The process reads a little beside the source (the configuration, the keys).
  read = std::min(read, total);
  const uint64_t percent = total == 0 ? 100 : read * 100 / total;
  std::string line = command + ": " + std::to_string(percent) + "%, " + Mebibytes(read) +
                     " of " + Mebibytes(total) + " read";
  if (passes == 2) line += " (the container twice: checked, then decrypted)";
  return line;
}

CallProgress::CallProgress(const std::string& command, uint64_t sourceSize, unsigned passes,
                           ProgressOutput::Mode mode)
    : command_(command), total_(sourceSize * passes), passes_(passes), output_(mode) {
  if (!output_.On() || !platform::ProcessBytesRead(&start_)) return;
  drawer_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(mutex_);
    auto next = std::chrono::steady_clock::now() + kFirstDraw;
    while (!stop_.wait_until(lock, next, [this] { return stopping_; })) {
      Draw();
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

void CallProgress::Draw() {
  uint64_t now = 0;
  if (!platform::ProcessBytesRead(&now)) return;
  output_.Draw(Line(command_, now - std::min(now, start_), total_, passes_));
}

}  // namespace tavelin::cli
