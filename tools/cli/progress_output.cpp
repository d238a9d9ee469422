#include "progress_output.h"

#include "platform/host_services.h"

namespace tavelin::cli {
namespace {

// A log gets a figure a second, not every redraw of a terminal.
constexpr auto kLineInterval = std::chrono::seconds(1);

}  // namespace

ProgressOutput::Mode ProgressOutput::Choose(bool asked) {
  if (platform::StandardErrorIsTerminal()) return Mode::kInPlace;
  return asked ? Mode::kLines : Mode::kNone;
}

void ProgressOutput::Draw(const std::string& line) {
  switch (mode_) {
    case Mode::kNone: return;
    case Mode::kLines: {
      const auto now = std::chrono::steady_clock::now();
      if (drewLine_ && now - lastLine_ < kLineInterval) return;
      drewLine_ = true;
      lastLine_ = now;
      platform::WriteStandardError(line + "\n");
      return;
    }
    case Mode::kInPlace: break;
  }
  std::string shown = line;
  // What is left of a longer line drawn before is blanked.
  if (shown.size() < drawnWidth_) shown.append(drawnWidth_ - shown.size(), ' ');
  platform::WriteStandardError("\r" + shown);
  drawnWidth_ = line.size();
}

void ProgressOutput::Clear() {
  if (mode_ != Mode::kInPlace || drawnWidth_ == 0) return;
  platform::WriteStandardError("\r" + std::string(drawnWidth_, ' ') + "\r");
  drawnWidth_ = 0;
}

}  // namespace tavelin::cli
