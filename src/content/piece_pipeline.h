// The block path's three stages over its pieces, each in piece order: a reader thread fills
// a small ring of slots ahead of the transform, the calling thread transforms each piece,
// and a writer thread takes the results. Where a helper thread cannot be started, every
// stage runs on the calling thread as one loop: the same callbacks, the same order. No
// thread outlives Run().
//
// The transform (the key device's calls) stays on the thread that called the operation,
// since a closed device may keep state per thread; only reading and writing move to helper
// threads (platform::Thread, with its small stack). Each stage is woken only when there is
// something for it: the reader when a slot comes free, the cipher when a piece was read,
// the writer when a piece was decided.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "content/buffer_budget.h"
#include "crypto/aligned_buffer.h"

namespace tavelin {

// A slot's buffer, a part of the ring's block. Whoever writes into it says how far (Use),
// so that a buffer of plaintext is wiped over the bytes it held, not its whole capacity.
class SlotBuffer {
 public:
  // The buffer, to write its first `size` bytes (at most Capacity()).
  uint8_t* Use(uint32_t size);
  const uint8_t* Data() const;
  uint32_t Capacity() const;

 private:
  friend class PiecePipeline;
  uint8_t* data_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t used_ = 0;  // the most bytes ever written into it
};

// One piece on its way: what was read, and what the transform made of it.
struct PieceSlot {
  uint32_t index = 0;  // the piece's number, from 0
  SlotBuffer input;
  uint32_t inputSize = 0;
  SlotBuffer output;
  uint32_t outputSize = 0;
};

// What the transform wants done with a piece after it.
enum class PieceOutcome {
  kWrite,  // hand it to the writer
  kSkip,   // drop it, and go on with the next piece (the reader keeps reading)
  kStop,   // drop it and stop every stage
};

struct PieceStages {
  // Reader thread: fills slot.input (and inputSize) with piece slot.index. False ends the
  // reading there; the transform sees no more pieces (the callback keeps why).
  std::function<bool(PieceSlot&)> read;
  // Calling thread, in piece order.
  std::function<PieceOutcome(PieceSlot&)> transform;
  // Writer thread, in piece order: false ends the writing (the callback keeps why); later
  // pieces are dropped, and WriteFailed() tells the transform.
  std::function<bool(PieceSlot&)> write;
};

class PiecePipeline {
 public:
  // How many pieces may be on their way at once: enough that each stage has one in hand
  // and one waiting, few enough that the memory stays a few MiB.
  static constexpr uint32_t kSlots = 4;

  // Takes the ring's memory from the process's budget (buffer_budget.h), waiting for it
  // when other calls hold the budget: a slot for each of up to kSlots of `count` pieces,
  // with inputs of `inputCapacity` bytes wiped on release as `inputWipe` says and outputs of
  // `outputCapacity` as `outputWipe` says. IsAllocated() is false when the memory cannot
  // be had.
  PiecePipeline(uint32_t count, uint32_t inputCapacity, Wipe inputWipe, uint32_t outputCapacity,
                Wipe outputWipe);
  ~PiecePipeline();
  PiecePipeline(const PiecePipeline&) = delete;
  PiecePipeline& operator=(const PiecePipeline&) = delete;
  bool IsAllocated() const { return ring_.IsHeld(); }

  // Runs the stages over pieces 0 .. count - 1 (the count it was made for) and returns
  // once every stage has ended.
  void Run(const PieceStages& stages);

  // Whether the writer has failed (so far); safe to ask from the transform.
  bool WriteFailed() const { return writeFailed_.load(std::memory_order_acquire); }

 private:
  struct Progress;
  struct Stage;
  static void RunReader(void* stage);
  static void RunWriter(void* stage);
  void RunSerially(const PieceStages& stages);
  void ReadAhead(const PieceStages& stages, Progress& progress);
  void WriteBehind(const PieceStages& stages, Progress& progress);
  PieceSlot& SlotOf(uint32_t index) { return slots_[index % slotCount_]; }

  uint32_t count_;
  uint32_t slotCount_;
  Wipe inputWipe_, outputWipe_;
  BudgetBlock ring_;
  PieceSlot slots_[kSlots];
  std::atomic<bool> writeFailed_{false};
};

}  // namespace tavelin
