#include "content/piece_pipeline.h"

#include <algorithm>

#include "platform/secure_wipe.h"
#include "platform/threads.h"

namespace tavelin {
namespace {

// The monitor's condition each stage waits on.
enum Waiter : unsigned { kReader, kCipher, kWriter };

// Slot buffers start at a cache line of their own.
constexpr uint32_t kSlotAlignment = 64;
constexpr size_t Aligned(size_t size) {
  return (size + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment;
}

}  // namespace

uint8_t* SlotBuffer::Use(uint32_t size) {
  if (size > used_) used_ = size;
  return data_;
}

const uint8_t* SlotBuffer::Data() const { return data_; }

uint32_t SlotBuffer::Capacity() const { return capacity_; }

// How far each stage has come. Piece i lives in slot i % slotCount_ from its read until the
// writer is done with it, so the reader waits for the writer to be that many pieces behind.
struct PiecePipeline::Progress {
  platform::Monitor monitor;  // guards what follows
  uint32_t read = 0;          // pieces read
  bool readEnded = false;     // the reader will read no more
  uint32_t decided = 0;       // pieces the transform is done with
  bool write[kSlots] = {};    // for those: whether the writer takes it
  bool transformEnded = false;
  uint32_t written = 0;  // pieces the writer is done with: their slots are free again
  bool stopped = false;  // a stage asked every stage to stop
  bool waiting[3] = {};  // which stages wait on their condition now

  // With the lock held: wakes `stage` if it waits.
  void Wake(Waiter stage) {
    if (waiting[stage]) monitor.NotifyAll(stage);
  }
  // With the lock held: waits on this stage's condition once.
  void WaitAs(Waiter stage) {
    waiting[stage] = true;
    monitor.Wait(stage);
    waiting[stage] = false;
  }
  // With the lock held: every stage stops.
  void Stop() {
    stopped = true;
    Wake(kReader);
    Wake(kCipher);
    Wake(kWriter);
  }
};

// What a helper thread runs.
struct PiecePipeline::Stage {
  PiecePipeline* pipeline;
  const PieceStages* stages;
  Progress* progress;
};

PiecePipeline::PiecePipeline(uint32_t count, uint32_t inputCapacity, Wipe inputWipe,
                             uint32_t outputCapacity, Wipe outputWipe)
    : count_(count),
      slotCount_(std::clamp<uint32_t>(count, 1, kSlots)),
      inputWipe_(inputWipe),
      outputWipe_(outputWipe) {
  const size_t slotBytes = Aligned(inputCapacity) + Aligned(outputCapacity);
  ring_ = BudgetBlock::Take(slotBytes * slotCount_);
  if (!ring_.IsHeld()) return;
  uint8_t* at = ring_.Data();
  for (uint32_t i = 0; i < slotCount_; ++i) {
    slots_[i].input.data_ = at;
    slots_[i].input.capacity_ = inputCapacity;
    at += Aligned(inputCapacity);
    slots_[i].output.data_ = at;
    slots_[i].output.capacity_ = outputCapacity;
    at += Aligned(outputCapacity);
  }
}

PiecePipeline::~PiecePipeline() {
  for (PieceSlot& slot : slots_) {
    if (inputWipe_ == Wipe::kYes) SecureWipe(slot.input.data_, slot.input.used_);
    if (outputWipe_ == Wipe::kYes) SecureWipe(slot.output.data_, slot.output.used_);
  }
}

void PiecePipeline::RunSerially(const PieceStages& stages) {
  PieceSlot& slot = slots_[0];
  for (uint32_t i = 0; i < count_; ++i) {
    slot.index = i;
    if (!stages.read(slot)) return;
    const PieceOutcome outcome = stages.transform(slot);
    if (outcome == PieceOutcome::kStop) return;
    if (outcome == PieceOutcome::kWrite && !WriteFailed() && !stages.write(slot)) {
      writeFailed_.store(true, std::memory_order_release);
    }
  }
}

void PiecePipeline::ReadAhead(const PieceStages& stages, Progress& progress) {
  for (uint32_t i = 0; i < count_; ++i) {
    {
      platform::Monitor::Held held(progress.monitor);
      while (!progress.stopped && i - progress.written >= slotCount_) progress.WaitAs(kReader);
      if (progress.stopped) break;
    }
    PieceSlot& slot = SlotOf(i);
    slot.index = i;
    if (!stages.read(slot)) break;
    platform::Monitor::Held held(progress.monitor);
    progress.read = i + 1;
    progress.Wake(kCipher);
  }
  platform::Monitor::Held held(progress.monitor);
  progress.readEnded = true;
  progress.Wake(kCipher);
}

void PiecePipeline::WriteBehind(const PieceStages& stages, Progress& progress) {
  for (uint32_t i = 0;; ++i) {
    bool write = false;
    {
      platform::Monitor::Held held(progress.monitor);
      while (!progress.stopped && !progress.transformEnded && progress.decided <= i) {
        progress.WaitAs(kWriter);
      }
      if (progress.stopped || progress.decided <= i) break;
      write = progress.write[i % slotCount_];
    }
    if (write && !WriteFailed() && !stages.write(SlotOf(i))) {
      writeFailed_.store(true, std::memory_order_release);
    }
    platform::Monitor::Held held(progress.monitor);
    progress.written = i + 1;
    progress.Wake(kReader);
  }
}

void PiecePipeline::RunReader(void* stage) {
  const auto& what = *static_cast<Stage*>(stage);
  what.pipeline->ReadAhead(*what.stages, *what.progress);
}

void PiecePipeline::RunWriter(void* stage) {
  const auto& what = *static_cast<Stage*>(stage);
  what.pipeline->WriteBehind(*what.stages, *what.progress);
}

void PiecePipeline::Run(const PieceStages& stages) {
  writeFailed_.store(false, std::memory_order_release);
  // A single piece has nothing to overlap with.
  if (count_ <= 1) {
    RunSerially(stages);
    return;
  }
  Progress progress;
  Stage stage{this, &stages, &progress};
  // The writer first: until the transform hands it a piece it touches nothing, so a reader
  // that cannot start leaves nothing to undo before the serial loop takes over. Declared
  // after what they use, so that both are joined before it goes.
  platform::Thread writer, reader;
  if (!writer.Start(&RunWriter, &stage) || !reader.Start(&RunReader, &stage)) {
    {
      platform::Monitor::Held held(progress.monitor);
      progress.Stop();
    }
    writer.Join();
    RunSerially(stages);
    return;
  }

  for (uint32_t i = 0; i < count_; ++i) {
    {
      platform::Monitor::Held held(progress.monitor);
      while (!progress.readEnded && progress.read <= i) progress.WaitAs(kCipher);
      if (progress.read <= i) break;
    }
    const PieceOutcome outcome = stages.transform(SlotOf(i));
    platform::Monitor::Held held(progress.monitor);
    if (outcome == PieceOutcome::kStop) {
      progress.Stop();
      break;
    }
    progress.write[i % slotCount_] = outcome == PieceOutcome::kWrite;
    progress.decided = i + 1;
    progress.Wake(kWriter);
  }
  {
    platform::Monitor::Held held(progress.monitor);
    progress.transformEnded = true;
    progress.Wake(kWriter);
  }
  reader.Join();
  writer.Join();
}

}  // namespace tavelin
