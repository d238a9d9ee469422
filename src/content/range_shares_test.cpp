// The shares of a first pass's ranges: every range taken exactly once however many of the
// shares' threads take part, each thread's own share first and in order.
#include "content/range_shares.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace tavelin {
namespace {

constexpr uint32_t kMostShares = 4;

// Every range `takers` threads got (the threads of shares 0 to takers - 1, all at once),
// by thread, in the order each got them.
std::vector<std::vector<uint32_t>> TakeAll(uint32_t rangeCount, uint32_t shareCount,
                                           uint32_t takers) {
  RangeShares<kMostShares> shares;
  shares.Cut(rangeCount, shareCount);
  std::vector<std::vector<uint32_t>> got(takers);
  std::vector<std::thread> threads;
  for (uint32_t own = 0; own < takers; ++own) {
    threads.emplace_back([&, own] {
      for (uint32_t index = 0; shares.Take(own, &index);) got[own].push_back(index);
    });
  }
  for (std::thread& thread : threads) thread.join();
  return got;
}

TEST(RangeSharesTest, EveryRangeIsTakenOnceWhoeverTakesPart) {
  struct Case {
    uint32_t ranges, shares, takers;
  };
  // takers < shares: threads that never start, whose shares the others take.
  for (const Case c : {Case{1, 1, 1}, Case{2, 4, 4}, Case{13, 4, 4}, Case{13, 4, 1},
                       Case{13, 4, 2}, Case{1024, 4, 4}, Case{1024, 3, 1}}) {
    const auto got = TakeAll(c.ranges, c.shares, c.takers);
    std::vector<int> times(c.ranges, 0);
    for (const auto& ofThread : got) {
      for (const uint32_t index : ofThread) {
        ASSERT_LT(index, c.ranges);
        ++times[index];
      }
    }
    for (uint32_t index = 0; index < c.ranges; ++index) {
      EXPECT_EQ(times[index], 1) << "range " << index << " of " << c.ranges << ", "
                                 << c.shares << " shares, " << c.takers << " takers";
    }
  }
}

// Alone, the thread of share 1 reads its own stretch in order first, then the rest.
TEST(RangeSharesTest, AThreadTakesItsOwnShareFirstInOrder) {
  RangeShares<kMostShares> shares;
  shares.Cut(12, 4);  // shares [0,3) [3,6) [6,9) [9,12)
  std::vector<uint32_t> got;
  for (uint32_t index = 0; shares.Take(1, &index);) got.push_back(index);
  ASSERT_EQ(got.size(), 12u);
  EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.begin() + 3), (std::vector<uint32_t>{3, 4, 5}));
}

}  // namespace
}  // namespace tavelin
