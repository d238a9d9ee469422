// One budget for the content buffers of every call in progress in the process: the piece
// rings and the first passes' read buffers. A call takes all it needs at once, as one block
// of pages, and gives it back when it ends; so the process's memory for them stays within
// kContentBudget however many calls run, instead of growing with each call in progress.
//
// A call whose block does not fit now waits for it, first come first served: calls that
// came before it are served first, and no later one overtakes it. A call never holds a block
// while it waits for another, so the waiting always ends. Where waiting cannot help (the
// block is larger than the whole budget, or the OS gives no pages although no other call
// holds any) the call gets none at once.
//
// Blocks given back are kept for the next call of the same size (up to a quarter of the
// budget, within it), so that a host making many calls does not fault fresh pages in for
// each; the rest goes back to the OS at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavelin {

// Enough rings in flight to keep the processors busy (a ring is 8 MiB at most), and a small
// share of a 32-bit process's 2 GiB of address space.
inline constexpr size_t kContentBudget = (sizeof(void*) == 4 ? size_t{64} : size_t{128}) << 20;

// A block of the budget, given back when it goes. Its bytes are not zero-filled (a block
// may have served another call); whoever wrote plaintext into it wipes what it wrote
// before the block goes. Move-only.
class BudgetBlock {
 public:
  BudgetBlock() = default;
  BudgetBlock(BudgetBlock&& other) noexcept { *this = static_cast<BudgetBlock&&>(other); }
  BudgetBlock& operator=(BudgetBlock&& other) noexcept;
  BudgetBlock(const BudgetBlock&) = delete;
  BudgetBlock& operator=(const BudgetBlock&) = delete;
  ~BudgetBlock() { GiveBack(); }

  // Waits until `size` bytes of the budget are this call's (see above), or gives an empty
  // block when they cannot be had. Starts no thread.
  static BudgetBlock Take(size_t size);

  bool IsHeld() const { return data_ != nullptr; }
  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

  void GiveBack();

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;  // whole pages
};

// For tests: the bytes of the budget that calls hold now, the bytes that lie kept for the
// next, and the calls that wait in Take.
size_t BudgetHeld();
size_t BudgetKept();
size_t BudgetWaiting();

}  // namespace tavelin
