// Where a progress line goes. On a terminal it is redrawn in place and blanked when the work
// ends. Asked for (--progress) where standard error is no terminal, a pipe or a log file,
// each figure is a line of its own, at most one a second, and nothing is blanked.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace tavelin::cli {

class ProgressOutput {
 public:
  enum class Mode { kNone, kInPlace, kLines };

  // kInPlace when standard error is a terminal; else kLines when `asked`, else kNone.
  static Mode Choose(bool asked);

  explicit ProgressOutput(Mode mode) : mode_(mode) {}
  bool On() const { return mode_ != Mode::kNone; }
  void Draw(const std::string& line);
  // Blanks a line drawn in place, before other text or at the end.
  void Clear();

 private:
  Mode mode_;
  size_t drawnWidth_ = 0;
  bool drewLine_ = false;
  std::chrono::steady_clock::time_point lastLine_;
};

}  // namespace tavelin::cli
