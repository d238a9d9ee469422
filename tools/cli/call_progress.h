// How far one call of an operation has come, drawn on standard error while it runs (see
// progress_output.h for where and how): the bytes the process has read (the OS's count of its reads, so the system
// library's reads inside the call are seen without its help) against what the call reads,
// the source's size times the passes it makes over it. Redrawn a few times a second and
// cleared when the call returns; nothing at all when the OS does not count reads.
#pragma once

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
  // container before it decrypts it, so it reads it twice).
  CallProgress(const std::string& command, uint64_t sourceSize, unsigned passes,
               ProgressOutput::Mode mode);
  ~CallProgress();  // stops drawing and clears the line
  CallProgress(const CallProgress&) = delete;
  CallProgress& operator=(const CallProgress&) = delete;

  // The line for `read` of `total` bytes, e.g. "export-encrypt: 37%, 142.1 MiB of 384.0 MiB
  // read"; `passes` above 1 adds how often the source is read.
  static std::string Line(const std::string& command, uint64_t read, uint64_t total,
                          unsigned passes);

 private:
  void Draw();

  const std::string command_;
  const uint64_t total_;
  const unsigned passes_;
  ProgressOutput output_;
  uint64_t start_ = 0;  // the process's count of bytes read when the call began
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread drawer_;
};

// How often the decrypting operations read their source, the encrypting ones once.
inline unsigned PassesOf(bool encrypting) { return encrypting ? 1 : 2; }

}  // namespace tavelin::cli
