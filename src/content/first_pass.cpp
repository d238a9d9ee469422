#include "content/first_pass.h"

// The file is cut into ranges of kFirstPassRangeSize bytes; the calling thread and, for
// a large file, a few helpers each read a contiguous share of them (RangeShares) and then
// take ranges left in the others' shares, each on a handle of its own (one handle would make
// Windows serialise the reads). Each range keeps its own checksum, combined in order at the
// end (ContainerCrcCombine), and copies the parts of the blocks that lie in it. The read
// buffers come from the process's budget for content buffers (buffer_budget.h); the process
// runs at most kFirstPassMostHelpers helpers at once over all its calls, and no helper
// outlives the call.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "content/buffer_budget.h"
#include "content/range_shares.h"
#include "format/container_crc.h"
#include "format/container_layout.h"
#include "platform/files.h"
#include "platform/threads.h"

namespace tavelin {
namespace {

// Helpers start from the size where they save more than starting them costs, and stop at
// three, which take a processor each from whatever else the host runs; the measurements
// these were chosen from are in bench/README.md ("first_pass_bench").
constexpr uint32_t kSplitFrom = 12u << 20;
constexpr uint32_t kBytesPerHelper = 4u << 20;  // 12 MiB: two helpers, 16 MiB and up: three

// What a thread reads at a time. A call's buffers are new, and every page of them costs a
// fault on its first touch, so they are small; a quarter of a piece also stays in a core's
// second-level cache between the read that fills it and the checksum that reads it.
constexpr uint32_t kReadSize = kFirstPassRangeSize / 4;

// The helper threads running in the process, whichever calls they read for. A host that
// calls from many threads at once keeps the processors busy already, and helpers on top
// would only take turns with its threads (bench/README.md, "first_pass_bench"). So the
// process has as many helpers as one call may, and a call takes what of them is free.
std::atomic<uint32_t> helpersRunning{0};

// Up to `wanted` of the process's helpers, given back when it goes.
class HelperPlaces {
 public:
  explicit HelperPlaces(uint32_t wanted) {
    uint32_t running = helpersRunning.load(std::memory_order_relaxed);
    do {
      count_ = std::min(wanted, kFirstPassMostHelpers - std::min(running, kFirstPassMostHelpers));
    } while (count_ != 0 && !helpersRunning.compare_exchange_weak(
                                running, running + count_, std::memory_order_relaxed));
  }
  ~HelperPlaces() { helpersRunning.fetch_sub(count_, std::memory_order_relaxed); }
  HelperPlaces(const HelperPlaces&) = delete;
  HelperPlaces& operator=(const HelperPlaces&) = delete;
  uint32_t Count() const { return count_; }

 private:
  uint32_t count_ = 0;
};

// What the threads of one pass share.
struct Pass {
  ContainerSource* source = nullptr;
  uint32_t rangeCount = 0;
  uint32_t* rangeCrcs = nullptr;  // each written by the thread that read its range
  RangeShares<kFirstPassMostHelpers + 1> shares;
  std::atomic<bool> failed{false};
};

// Range `index` of a file of `size` bytes: [RangeStart, RangeEnd).
uint32_t RangeStart(uint32_t index) { return index * kFirstPassRangeSize; }
uint32_t RangeEnd(uint32_t size, uint32_t index) {
  return RangeStart(index) + std::min(size - RangeStart(index), kFirstPassRangeSize);
}

// Copies what of a record's block (`out` sized for it, empty when the block is not inside
// the file) lies in the piece of the file at [at, at + size).
void Capture(const format::RecordInFile& record, uint64_t at, const uint8_t* piece,
             uint32_t size, std::vector<uint8_t>& out) {
  const uint64_t start = record.fields.offset, end = start + out.size();
  const uint64_t from = std::max(start, at), to = std::min(end, at + size);
  if (from >= to) return;
  std::memcpy(out.data() + (from - start), piece + (from - at), to - from);
}

// Reads range after range, those of share `own` first, through `file` and `buffer`
// (kReadSize bytes) until none is left or a read has failed, on this thread or another.
void TakeRanges(Pass& pass, uint32_t own, platform::File& file, uint8_t* buffer) {
  ContainerSource& source = *pass.source;
  for (uint32_t index = 0; pass.shares.Take(own, &index);) {
    if (pass.failed.load(std::memory_order_relaxed)) return;
    const uint32_t to = RangeEnd(source.size, index);
    uint32_t crc = 0;
    for (uint32_t at = RangeStart(index); at < to;) {
      const uint32_t size = std::min(to - at, kReadSize);
      uint32_t got = 0;
      if (!file.ReadAt(at, buffer, size, &got) || got != size) {
        pass.failed.store(true, std::memory_order_relaxed);
        return;
      }
      for (size_t i = 0; i < source.recordCount; ++i) {
        Capture(source.records[i], at, buffer, size, source.blocks[i]);
      }
      const uint32_t skip =
          at < format::kCrcStart ? std::min(static_cast<uint32_t>(format::kCrcStart) - at, size)
                                 : 0;
      crc = ContainerCrc(crc, buffer + skip, size - skip);
      at += size;
    }
    pass.rangeCrcs[index] = crc;
  }
}

// The bytes of range `index` that the checksum covers: those at or after the header's end.
uint32_t ChecksummedSize(uint32_t fileSize, uint32_t index) {
  const uint32_t start = std::max(RangeStart(index), static_cast<uint32_t>(format::kCrcStart));
  const uint32_t end = RangeEnd(fileSize, index);
  return end > start ? end - start : 0;
}

// A helper thread and what it reads with.
struct Helper {
  Pass* pass = nullptr;
  uint32_t share = 0;
  platform::File file;
  uint8_t* buffer = nullptr;
  platform::Thread thread;  // last, so that it is joined before the rest goes
};

void RunHelper(void* helper) {
  auto& self = *static_cast<Helper*>(helper);
  TakeRanges(*self.pass, self.share, self.file, self.buffer);
}

}  // namespace

uint32_t FirstPassHelpers(uint32_t size) {
  if (size < kSplitFrom) return 0;
  return std::min(size / kBytesPerHelper - 1, kFirstPassMostHelpers);
}

ContainerReadFault ReadContainerInRanges(platform::File& file, uint32_t helpers,
                                         ContainerSource* out) {
  const uint32_t rangeCount = (out->size - 1) / kFirstPassRangeSize + 1;  // the size is not 0
  std::unique_ptr<uint32_t[]> rangeCrcs(new (std::nothrow) uint32_t[rangeCount]);
  if (!rangeCrcs) return ContainerReadFault::kMemory;

  Pass pass;
  pass.source = out;
  pass.rangeCount = rangeCount;
  pass.rangeCrcs = rangeCrcs.get();
  // A read buffer for each thread, from the process's budget (a container's bytes, no
  // secret), taken before the helpers' places: a call that waits for it holds no place and
  // has started no thread. The places and the buffers are declared after the pass, so that
  // every helper has been joined before they go.
  const uint32_t wanted = std::min({helpers, kFirstPassMostHelpers, rangeCount - 1});
  const BudgetBlock buffers = BudgetBlock::Take(size_t{kReadSize} * (wanted + 1));
  if (!buffers.IsHeld()) return ContainerReadFault::kMemory;
  const HelperPlaces places(wanted);
  pass.shares.Cut(rangeCount, places.Count() + 1);  // the calling thread's is share 0
  Helper helperThreads[kFirstPassMostHelpers];
  for (uint32_t i = 0; i < places.Count(); ++i) {
    Helper& helper = helperThreads[i];
    helper.pass = &pass;
    helper.share = i + 1;
    helper.file = file.OpenAgainForRead();
    helper.buffer = buffers.Data() + size_t{kReadSize} * (i + 1);
    if (helper.file.IsOpen()) helper.thread.Start(&RunHelper, &helper);
  }
  TakeRanges(pass, 0, file, buffers.Data());
  for (Helper& helper : helperThreads) helper.thread.Join();
  if (pass.failed.load(std::memory_order_relaxed)) return ContainerReadFault::kRead;

  uint32_t crc = 0;
  for (uint32_t i = 0; i < rangeCount; ++i) {
    crc = ContainerCrcCombine(crc, rangeCrcs[i], ChecksummedSize(out->size, i));
  }
  out->checksum = crc;
  return ContainerReadFault::kNone;
}

}  // namespace tavelin
