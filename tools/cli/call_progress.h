// How far one call of an operation has come, drawn on standard error while it runs (see
// progress_output.h for where and how). The measure is the bytes the process has read (the
// OS's count of its reads, so the system library's reads inside the call are seen without
// its help) against what the call reads, the source's size times the passes it makes over
// it. Where that count does not move (Wine counts no reads, the OS may not tell), it is the
// bytes written so far to the target's temporary file against the source's size, and before
// anything is written the time so far: never a percentage that cannot move. Redrawn a few
// times a second; a call that ends within a tenth of a second shows nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "progress_output.h"

namespace tavelin::cli {

class CallProgress {
 public:
  // `passes`: how often the call reads its source (a decryption checks the whole
  // container before it decrypts it, so it reads it twice). `targetFolder`: the folder the
  // target is written in.
  CallProgress(const std::string& command, uint64_t sourceSize, unsigned passes,
               const std::u16string& targetFolder, ProgressOutput::Mode mode);
  ~CallProgress();  // stops drawing and clears the line
  CallProgress(const CallProgress&) = delete;
  CallProgress& operator=(const CallProgress&) = delete;

  // The line for `read` of `total` bytes, e.g. "export-encrypt: 37%, 142.1 MiB of 384.0 MiB
  // read"; `passes` above 1 adds how often the source is read.
  static std::string Line(const std::string& command, uint64_t read, uint64_t total,
                          unsigned passes);
  // The line for `written` bytes of a target about `expected` long, e.g. "export-encrypt:
  // 37%, 142.1 MiB of about 384.0 MiB written".
  static std::string WrittenLine(const std::string& command, uint64_t written,
                                 uint64_t expected);
  // The line before anything can be measured, e.g. "export-decrypt: 12 s, nothing written
  // yet".
  static std::string TimeLine(const std::string& command, std::chrono::seconds elapsed);

 private:
  std::string Measure();

  const std::string command_;
  const uint64_t sourceSize_;
  const uint64_t total_;
  const unsigned passes_;
  const std::u16string targetFolder_;
  ProgressOutput output_;
  bool readsCounted_ = false;
  uint64_t start_ = 0;  // the process's count of bytes read when the call began
  std::chrono::steady_clock::time_point began_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread drawer_;
};

// How often the decrypting operations read their source, the encrypting ones once.
inline unsigned PassesOf(bool encrypting) { return encrypting ? 1 : 2; }

}  // namespace tavelin::cli
