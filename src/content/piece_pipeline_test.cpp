// The overlapped stages on their own: pieces reach the transform and the writer in order,
// the transform runs on the calling thread, and a stage that ends at the first, a middle or
// the last piece ends the others with nothing handed on after it, with helper threads or,
// where none can start, without. The ring takes from the process's budget what its pieces
// need, and a slot of plaintext goes back wiped.
#include "content/piece_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/threads.h"

namespace tavelin {
namespace {

constexpr uint32_t kPieces = 9;
constexpr uint32_t kNever = UINT32_MAX;

struct Failures {
  const char* name;
  uint32_t readFailsAt = kNever;       // the read of this piece fails
  uint32_t transformStopsAt = kNever;  // the transform stops at this piece
  uint32_t transformSkips = kNever;    // the transform drops this piece and goes on
  uint32_t writeFailsAt = kNever;      // the write of this piece fails
};

// What each stage saw, in order.
struct Seen {
  std::vector<uint32_t> read, transformed, written;
  std::set<std::thread::id> readers, writers;
  bool transformOnCaller = true;
  bool writeFailedSeen = false;
};

// Thread starts refused for as long as it lives.
struct NoThreads {
  NoThreads() { platform::RefuseThreadStarts(true); }
  ~NoThreads() { platform::RefuseThreadStarts(false); }
};

Seen RunWith(const Failures& failures) {
  PiecePipeline pipeline(kPieces, 16, Wipe::kYes, 16, Wipe::kNo);
  EXPECT_TRUE(pipeline.IsAllocated());
  Seen seen;
  const std::thread::id caller = std::this_thread::get_id();
  PieceStages stages;
  stages.read = [&](PieceSlot& slot) {
    seen.readers.insert(std::this_thread::get_id());
    if (slot.index == failures.readFailsAt) return false;
    seen.read.push_back(slot.index);
    slot.input.Use(1)[0] = static_cast<uint8_t>(slot.index);
    slot.inputSize = 1;
    return true;
  };
  stages.transform = [&](PieceSlot& slot) {
    if (std::this_thread::get_id() != caller) seen.transformOnCaller = false;
    if (pipeline.WriteFailed()) {
      seen.writeFailedSeen = true;
      return PieceOutcome::kStop;
    }
    seen.transformed.push_back(slot.index);
    EXPECT_EQ(slot.input.Data()[0], slot.index);  // the slot holds its own piece
    if (slot.index == failures.transformStopsAt) return PieceOutcome::kStop;
    if (slot.index == failures.transformSkips) return PieceOutcome::kSkip;
    slot.output.Use(1)[0] = static_cast<uint8_t>(slot.index + 100);
    slot.outputSize = 1;
    return PieceOutcome::kWrite;
  };
  stages.write = [&](PieceSlot& slot) {
    seen.writers.insert(std::this_thread::get_id());
    EXPECT_EQ(slot.output.Data()[0], slot.index + 100);
    if (slot.index == failures.writeFailsAt) return false;
    seen.written.push_back(slot.index);
    return true;
  };
  pipeline.Run(stages);
  EXPECT_EQ(pipeline.WriteFailed(), failures.writeFailsAt != kNever);
  return seen;
}

std::vector<uint32_t> Range(uint32_t from, uint32_t to) {
  std::vector<uint32_t> pieces;
  for (uint32_t i = from; i < to; ++i) pieces.push_back(i);
  return pieces;
}

std::vector<uint32_t> Without(std::vector<uint32_t> pieces, uint32_t piece) {
  std::erase(pieces, piece);
  return pieces;
}

TEST(PiecePipeline, EveryPieceGoesThroughInOrderWithTheTransformOnTheCallingThread) {
  const Seen seen = RunWith({.name = "none"});
  EXPECT_EQ(seen.read, Range(0, kPieces));
  EXPECT_EQ(seen.transformed, Range(0, kPieces));
  EXPECT_EQ(seen.written, Range(0, kPieces));
  EXPECT_TRUE(seen.transformOnCaller);
  // One reader and one writer: each stage stays on one thread for the whole run.
  EXPECT_EQ(seen.readers.size(), 1u);
  EXPECT_EQ(seen.writers.size(), 1u);
}

// Where no helper thread starts, every stage runs on the calling thread, piece by piece:
// the same pieces in the same order, each failure ending the run where it does with threads.
TEST(PiecePipeline, WithoutThreadsEveryStageRunsOnTheCallerInTheSameOrder) {
  const NoThreads refused;
  const std::vector<uint32_t> all = Range(0, kPieces);
  const struct {
    Failures failures;
    std::vector<uint32_t> read, transformed, written;
  } table[] = {
      {{.name = "none"}, all, all, all},
      {{.name = "read", .readFailsAt = 4}, Range(0, 4), Range(0, 4), Range(0, 4)},
      {{.name = "transform", .transformStopsAt = 4}, Range(0, 5), Range(0, 5), Range(0, 4)},
      {{.name = "skip", .transformSkips = 4}, all, all, Without(all, 4)},
      // The next piece is read before the transform learns of the failed write and stops.
      {{.name = "write", .writeFailsAt = 4}, Range(0, 6), Range(0, 5), Range(0, 4)},
  };
  const std::set<std::thread::id> caller{std::this_thread::get_id()};
  for (const auto& row : table) {
    SCOPED_TRACE(row.failures.name);
    const Seen seen = RunWith(row.failures);
    EXPECT_EQ(seen.read, row.read);
    EXPECT_EQ(seen.transformed, row.transformed);
    EXPECT_EQ(seen.written, row.written);
    EXPECT_EQ(seen.readers, caller);
    EXPECT_EQ(seen.writers, caller);
    EXPECT_TRUE(seen.transformOnCaller);
  }
}

// A ring for a content smaller than a piece holds one slot of what that content needs, and
// takes only that from the budget while it lives. A slot of plaintext goes back wiped over
// the bytes it held: the next block of that size (the one just given back, kept for reuse)
// holds no byte of it.
TEST(PiecePipeline, ASmallRingTakesWhatItNeedsAndGoesBackWiped) {
  constexpr uint32_t kContent = 4096;
  const size_t heldBefore = BudgetHeld();
  {
    PiecePipeline pipeline(1, kContent, Wipe::kYes, kContent + 16, Wipe::kYes);
    ASSERT_TRUE(pipeline.IsAllocated());
    EXPECT_EQ(BudgetHeld() - heldBefore, size_t{3} * 4096);  // 4096 and 4112 bytes, in pages
    PieceStages stages;
    stages.read = [](PieceSlot& slot) {
      std::fill_n(slot.input.Use(kContent), kContent, uint8_t{0xA5});
      slot.inputSize = kContent;
      return true;
    };
    stages.transform = [](PieceSlot& slot) {
      std::fill_n(slot.output.Use(100), 100, uint8_t{0x5A});
      slot.outputSize = 100;
      return PieceOutcome::kWrite;
    };
    stages.write = [](PieceSlot&) { return true; };
    pipeline.Run(stages);
  }
  EXPECT_EQ(BudgetHeld(), heldBefore);
  const BudgetBlock again = BudgetBlock::Take(size_t{3} * 4096);
  ASSERT_TRUE(again.IsHeld());
  // The block may hold bytes an earlier call of this process left in slots it did not
  // wipe (a source's, no secret), so a stray 0xA5 proves nothing: a leftover of this
  // content would be a long run of it.
  const auto longestRun = [&](uint8_t value) {
    size_t longest = 0;
    for (size_t i = 0, run = 0; i < again.Size(); ++i) {
      run = again.Data()[i] == value ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    return longest;
  };
  EXPECT_LT(longestRun(0xA5), 16u);
  EXPECT_LT(longestRun(0x5A), 16u);
}

TEST(PiecePipeline, AReadThatFailsEndsThePiecesThere) {
  for (uint32_t at : {0u, kPieces / 2, kPieces - 1}) {
    SCOPED_TRACE(at);
    const Seen seen = RunWith({.name = "read", .readFailsAt = at});
    EXPECT_EQ(seen.read, Range(0, at));
    EXPECT_EQ(seen.transformed, Range(0, at));
    EXPECT_EQ(seen.written, Range(0, at));
  }
}

TEST(PiecePipeline, ATransformThatStopsEndsEveryStageAndWritesNothingAfterIt) {
  for (uint32_t at : {0u, kPieces / 2, kPieces - 1}) {
    SCOPED_TRACE(at);
    const Seen seen = RunWith({.name = "transform", .transformStopsAt = at});
    EXPECT_EQ(seen.transformed, Range(0, at + 1));
    // Pieces before the stop may or may not have been written yet; none after it.
    for (uint32_t piece : seen.written) EXPECT_LT(piece, at);
    EXPECT_LE(seen.read.size(), at + 1 + PiecePipeline::kSlots);
  }
}

TEST(PiecePipeline, ASkippedPieceIsNotWrittenAndTheRestGoOn) {
  for (uint32_t at : {0u, kPieces / 2, kPieces - 1}) {
    SCOPED_TRACE(at);
    const Seen seen = RunWith({.name = "skip", .transformSkips = at});
    EXPECT_EQ(seen.transformed, Range(0, kPieces));
    EXPECT_EQ(seen.written, Without(Range(0, kPieces), at));
  }
}

TEST(PiecePipeline, AWriteThatFailsEndsTheWritingAndTheTransformLearnsIt) {
  for (uint32_t at : {0u, kPieces / 2, kPieces - 1}) {
    SCOPED_TRACE(at);
    const Seen seen = RunWith({.name = "write", .writeFailsAt = at});
    EXPECT_EQ(seen.written, Range(0, at));
    // The transform may have gone ahead by the slots in flight, never further.
    EXPECT_LE(seen.transformed.size(), at + PiecePipeline::kSlots + 1);
    if (at + 1 < kPieces && seen.transformed.size() < kPieces) {
      EXPECT_TRUE(seen.writeFailedSeen);
    }
  }
}

}  // namespace
}  // namespace tavelin
