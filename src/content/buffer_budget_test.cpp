// The process's budget for content buffers: blocks within it are granted, kept for the next
// call of their size and given back; a block that does not fit waits, first come first
// served; one that can never fit is refused at once.
#include "content/buffer_budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/memory.h"

namespace tavelin {
namespace {

constexpr size_t kPage = 4096;

// Waits (a while at most) until `count` calls wait in Take.
void AwaitWaiting(size_t count) {
  for (int i = 0; i < 2000 && BudgetWaiting() != count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(BudgetWaiting(), count);
}

TEST(BufferBudget, ABlockIsWholePagesAndIsKeptForTheNextOfItsSize) {
  const size_t held = BudgetHeld();
  uint8_t* first = nullptr;
  {
    BudgetBlock block = BudgetBlock::Take(kPage + 1);
    ASSERT_TRUE(block.IsHeld());
    EXPECT_EQ(block.Size(), 2 * kPage);
    EXPECT_EQ(BudgetHeld(), held + 2 * kPage);
    block.Data()[2 * kPage - 1] = 1;  // every byte of it is the caller's
    first = block.Data();
  }
  EXPECT_EQ(BudgetHeld(), held);
  EXPECT_GE(BudgetKept(), 2 * kPage);
  const BudgetBlock again = BudgetBlock::Take(2 * kPage);
  EXPECT_EQ(again.Data(), first);  // the kept block, with no fresh pages to fault in
  const BudgetBlock empty = BudgetBlock::Take(0);
  EXPECT_EQ(empty.Size(), kPage);
}

TEST(BufferBudget, ABlockLargerThanTheBudgetIsRefusedAtOnce) {
  const BudgetBlock block = BudgetBlock::Take(kContentBudget + 1);
  EXPECT_FALSE(block.IsHeld());
  EXPECT_EQ(BudgetWaiting(), 0u);
}

// Pages the OS refuses (here the test seam) while no call holds a block: waiting cannot
// help, and the call gets none at once. While another call holds one, it waits for that
// to come back and then tries again.
TEST(BufferBudget, RefusedPagesFailAtOnceOnlyWhenNothingIsHeld) {
  ASSERT_EQ(BudgetHeld(), 0u);
  platform::FailLargeAllocation(0);
  EXPECT_FALSE(BudgetBlock::Take(kPage).IsHeld());

  BudgetBlock other = BudgetBlock::Take(kPage);
  ASSERT_TRUE(other.IsHeld());
  platform::FailLargeAllocation(0);
  bool got = false;
  std::thread waiter([&] { got = BudgetBlock::Take(kPage).IsHeld(); });
  AwaitWaiting(1);
  other.GiveBack();
  waiter.join();
  platform::FailLargeAllocation(-1);
  EXPECT_TRUE(got);
}

// With the budget all but full, a large block waits; a small one asked for after it, which
// would fit, waits behind it instead of overtaking it; both are granted once the budget is
// given back.
TEST(BufferBudget, CallsThatDoNotFitWaitAndAreServedInTurn) {
  ASSERT_EQ(BudgetHeld(), 0u);
  BudgetBlock full = BudgetBlock::Take(kContentBudget - kPage);
  ASSERT_TRUE(full.IsHeld());
  std::mutex mutex;
  std::vector<char> served;
  std::thread large([&] {
    const BudgetBlock block = BudgetBlock::Take(2 * kPage);
    EXPECT_TRUE(block.IsHeld());
    std::lock_guard lock(mutex);
    served.push_back('L');
  });
  AwaitWaiting(1);
  std::thread small([&] {
    const BudgetBlock block = BudgetBlock::Take(kPage);
    EXPECT_TRUE(block.IsHeld());
    std::lock_guard lock(mutex);
    served.push_back('S');
  });
  AwaitWaiting(2);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  {
    std::lock_guard lock(mutex);
    EXPECT_TRUE(served.empty());  // the small one fits, but its turn has not come
  }
  full.GiveBack();
  large.join();
  small.join();
  EXPECT_EQ(served.size(), 2u);
  EXPECT_EQ(BudgetWaiting(), 0u);
  EXPECT_LE(BudgetHeld() + BudgetKept(), kContentBudget);
}

}  // namespace
}  // namespace tavelin
