#include "content/buffer_budget.h"

#include "platform/memory.h"
#include "platform/threads.h"

namespace tavelin {
namespace {

constexpr size_t kPage = 4096;
constexpr size_t kKeptMost = kContentBudget / 4;

// A block kept for the next call: its first bytes hold the link.
struct KeptBlock {
  KeptBlock* next;
  size_t size;
};

// The process's budget. Every field under the monitor.
struct Budget {
  platform::Monitor monitor;  // notified whenever a block comes back or a turn passes
  size_t held = 0;            // bytes of the blocks calls hold
  size_t kept = 0;            // bytes of the blocks in `keptBlocks`
  KeptBlock* keptBlocks = nullptr;
  uint64_t nextTicket = 0;  // the turn the next caller of Take gets
  uint64_t serving = 0;     // the turn being served: only its caller may take pages

  ~Budget() { FreeKept(); }  // a library unloaded leaves no pages behind

  // A kept block of exactly `size` bytes, taken out of the list; null when none is kept.
  uint8_t* TakeKept(size_t size) {
    for (KeptBlock** link = &keptBlocks; *link != nullptr; link = &(*link)->next) {
      KeptBlock* block = *link;
      if (block->size != size) continue;
      *link = block->next;
      kept -= size;
      return reinterpret_cast<uint8_t*>(block);
    }
    return nullptr;
  }

  // Gives kept blocks back to the OS until `room` more bytes fit in the budget beside what
  // is held and kept; every kept block without a `room`.
  void FreeKept(size_t room = kContentBudget + 1) {
    while (keptBlocks != nullptr && held + kept + room > kContentBudget) {
      KeptBlock* block = keptBlocks;
      keptBlocks = block->next;
      kept -= block->size;
      platform::FreePages(block, block->size);
    }
  }

  // New pages for `size` bytes, making room among the kept blocks first; null when the OS
  // gives none even with every kept block gone.
  uint8_t* AllocateFresh(size_t size) {
    FreeKept(size);
    void* pages = platform::AllocatePages(size);
    if (pages == nullptr && keptBlocks != nullptr) {
      FreeKept();
      pages = platform::AllocatePages(size);
    }
    return static_cast<uint8_t*>(pages);
  }

  void EndTurn() {
    ++serving;
    monitor.NotifyAll();
  }
};

Budget& TheBudget() {
  static Budget budget;
  return budget;
}

}  // namespace

BudgetBlock& BudgetBlock::operator=(BudgetBlock&& other) noexcept {
  if (this != &other) {
    GiveBack();
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

BudgetBlock BudgetBlock::Take(size_t size) {
  BudgetBlock block;
  const size_t pages = (size == 0 ? 1 : (size + kPage - 1) / kPage) * kPage;
  if (pages > kContentBudget) return block;
  // A request the test seam refuses stands for the OS refusing pages, once.
  bool refused = !platform::LargeAllocationGoesAhead();
  Budget& budget = TheBudget();
  platform::Monitor::Held held(budget.monitor);
  const uint64_t ticket = budget.nextTicket++;
  for (;;) {
    if (budget.serving == ticket && budget.held + pages <= kContentBudget) {
      uint8_t* data = nullptr;
      if (!refused) {
        data = budget.TakeKept(pages);
        if (data == nullptr) data = budget.AllocateFresh(pages);
      }
      refused = false;
      if (data != nullptr) {
        budget.held += pages;
        block.data_ = data;
        block.size_ = pages;
        budget.EndTurn();
        return block;
      }
      // The OS gives nothing: only pages another call gives back can help.
      if (budget.held == 0) {
        budget.EndTurn();
        return block;
      }
    }
    budget.monitor.Wait();
  }
}

void BudgetBlock::GiveBack() {
  if (data_ == nullptr) return;
  Budget& budget = TheBudget();
  {
    platform::Monitor::Held held(budget.monitor);
    budget.held -= size_;
    if (budget.kept + size_ <= kKeptMost) {
      auto* kept = reinterpret_cast<KeptBlock*>(data_);
      *kept = {budget.keptBlocks, size_};
      budget.keptBlocks = kept;
      budget.kept += size_;
      data_ = nullptr;
    }
    budget.monitor.NotifyAll();
  }
  if (data_ != nullptr) platform::FreePages(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

size_t BudgetHeld() {
  platform::Monitor::Held held(TheBudget().monitor);
  return TheBudget().held;
}

size_t BudgetKept() {
  platform::Monitor::Held held(TheBudget().monitor);
  return TheBudget().kept;
}

size_t BudgetWaiting() {
  platform::Monitor::Held held(TheBudget().monitor);
  return static_cast<size_t>(TheBudget().nextTicket - TheBudget().serving);
}

}  // namespace tavelin
