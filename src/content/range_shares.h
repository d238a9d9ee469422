// The ranges of a file cut into one contiguous share per thread, each share taken from its
// front, for the threads of a decryption's first pass.
//
// On a file that is not in the page cache, each thread then reads one stretch of the file
// in order, which the system's read-ahead follows. Threads that take the next range of the
// whole file in turns read it at as many scattered places at once, and a cold 1 GiB
// container took about a tenth longer that way (the first pass alone, four threads). A
// thread whose own share is done takes the next range of the share with the most left, so
// that a thread that starts late, runs slowly or does not start at all leaves its work to
// the others; every range is taken exactly once.
#pragma once

#include <atomic>
#include <cstdint>

namespace tavelin {

template <uint32_t kMostShares>
class RangeShares {
 public:
  // Cuts ranges [0, rangeCount) into `count` (1 to kMostShares) shares of nearly equal
  // length, before any thread takes from them.
  void Cut(uint32_t rangeCount, uint32_t count) {
    count_ = count;
    for (uint32_t i = 0; i < count; ++i) {
      shares_[i].next.store(static_cast<uint32_t>(uint64_t{rangeCount} * i / count),
                            std::memory_order_relaxed);
      shares_[i].end = static_cast<uint32_t>(uint64_t{rangeCount} * (i + 1) / count);
    }
  }

  // The next range for the thread of share `own`, from its own share while that lasts;
  // false when no range is left anywhere. Safe from several threads at once.
  bool Take(uint32_t own, uint32_t* index) {
    for (;;) {
      Share* from = &shares_[own];
      if (from->Left() == 0) {
        for (uint32_t i = 0; i < count_; ++i) {
          if (shares_[i].Left() > from->Left()) from = &shares_[i];
        }
        if (from->Left() == 0) return false;
      }
      // Another thread may have taken that share's last range meanwhile: then look again.
      *index = from->next.fetch_add(1, std::memory_order_relaxed);
      if (*index < from->end) return true;
    }
  }

 private:
  struct Share {
    std::atomic<uint32_t> next{0};  // the first range of the share nobody has taken
    uint32_t end = 0;

    uint32_t Left() const {
      const uint32_t taken = next.load(std::memory_order_relaxed);
      return taken < end ? end - taken : 0;
    }
  };

  Share shares_[kMostShares];
  uint32_t count_ = 0;
};

}  // namespace tavelin
