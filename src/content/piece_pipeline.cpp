#include "content/piece_pipeline.h"

#include "platform/platform.h"

namespace tavelin {
namespace {

// The monitor's condition each stage waits on.
enum Waiter : unsigned { kReader, kCipher, kWriter };

}  // namespace

// How far each stage has come. Piece i lives in slot i % kSlots from its read until the
// writer is done with it, so the reader waits for the writer to be kSlots pieces behind.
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
  uint32_t count;
  const PieceStages* stages;
  Progress* progress;
};

PiecePipeline::PiecePipeline(uint32_t inputCapacity, Wipe inputWipe, uint32_t outputCapacity,
                             Wipe outputWipe) {
  allocated_ = true;
  for (PieceSlot& slot : slots_) {
    slot.input = AlignedBuffer::Allocate(inputCapacity, inputWipe);
    slot.output = AlignedBuffer::Allocate(outputCapacity, outputWipe);
    allocated_ = allocated_ && slot.input.IsAllocated() && slot.output.IsAllocated();
  }
}

void PiecePipeline::RunSerially(uint32_t count, const PieceStages& stages) {
  PieceSlot& slot = slots_[0];
  for (uint32_t i = 0; i < count; ++i) {
    slot.index = i;
    if (!stages.read(slot)) return;
    const PieceOutcome outcome = stages.transform(slot);
    if (outcome == PieceOutcome::kStop) return;
    if (outcome == PieceOutcome::kWrite && !WriteFailed() && !stages.write(slot)) {
      writeFailed_.store(true, std::memory_order_release);
    }
  }
}

void PiecePipeline::ReadAhead(uint32_t count, const PieceStages& stages, Progress& progress) {
  for (uint32_t i = 0; i < count; ++i) {
    {
      platform::Monitor::Held held(progress.monitor);
      while (!progress.stopped && i - progress.written >= kSlots) progress.WaitAs(kReader);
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
      write = progress.write[i % kSlots];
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
  what.pipeline->ReadAhead(what.count, *what.stages, *what.progress);
}

void PiecePipeline::RunWriter(void* stage) {
  const auto& what = *static_cast<Stage*>(stage);
  what.pipeline->WriteBehind(*what.stages, *what.progress);
}

void PiecePipeline::Run(uint32_t count, const PieceStages& stages) {
  writeFailed_.store(false, std::memory_order_release);
  // A single piece has nothing to overlap with.
  if (count <= 1) {
    RunSerially(count, stages);
    return;
  }
  Progress progress;
  Stage stage{this, count, &stages, &progress};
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
    RunSerially(count, stages);
    return;
  }

  for (uint32_t i = 0; i < count; ++i) {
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
    progress.write[i % kSlots] = outcome == PieceOutcome::kWrite;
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
