// Parallel loops that hand each concurrently running piece of work its own
// range of scratch slots.
#pragma once
#include "platform/parallel/parallel.h"
#include "platform/types.h"

namespace kzp {

class RangeAction2D {
 public:
  virtual ~RangeAction2D() = default;
  // Runs the indices lo .. hi - 1 one after the other with the single slot.
  virtual void run_indices(u64_t lo, u64_t hi, u64_t slot) = 0;
  // Runs the one index with the slots tlo .. thi - 1.
  virtual void run_slots(u64_t index, u64_t tlo, u64_t thi) = 0;
};

// Two actions run as one: indices [0, first_count) are the first action's,
// [first_count, first_count + second's count) the second's, from 0 again. One
// loop over both pays one start and one join where two loops pay two; a chunk
// across the boundary is one call to each, on the same slot.
class JoinedRange2D : public RangeAction2D {
 public:
  JoinedRange2D(RangeAction2D& first, u64_t first_count, RangeAction2D& second)
      : first_(first), second_(second), first_count_(first_count) {}
  void run_indices(u64_t lo, u64_t hi, u64_t slot) override {
    if (lo < first_count_) first_.run_indices(lo, hi < first_count_ ? hi : first_count_, slot);
    if (hi > first_count_)
      second_.run_indices((lo > first_count_ ? lo : first_count_) - first_count_, hi - first_count_, slot);
  }
  void run_slots(u64_t index, u64_t tlo, u64_t thi) override {
    if (index < first_count_)
      first_.run_slots(index, tlo, thi);
    else
      second_.run_slots(index - first_count_, tlo, thi);
  }

 private:
  RangeAction2D& first_;
  RangeAction2D& second_;
  u64_t first_count_;
};

// Runs the indices [lo, hi) with the slots [tlo, thi): both ranges are cut into
// the same number of consecutive pieces (at most 16 a level), paired, and the
// pairs run in parallel through the framework, recursing until a piece has one
// index or one slot. Pieces that run at the same time share no index and no slot.
// An empty slot range is an assertion failure.
void run_in_parallel_2d(BasicParallelizer& framework, RangeAction2D& action, u64_t lo, u64_t hi, u64_t tlo, u64_t thi);

// Runs the indices [lo, hi) with the slots [tlo, thi), handing the indices out
// while the slots run: one task a slot, each taking the next chunk of
// consecutive indices (about an eighth of a slot's share) until none are left,
// with run_indices. A slot whose thread starts late or shares its core takes
// fewer chunks instead of holding the others up, so the run ends when the work
// does, not when the slowest slot's fixed share does; a slot whose task has not
// started when the caller's slot finds no index left is left out (the
// framework's run_shared_range). Two chunks of one slot are two calls; no index
// runs twice and no slot runs twice at once. With fewer indices than slots it is
// run_in_parallel_2d.
void run_dynamic_2d(BasicParallelizer& framework, RangeAction2D& action, u64_t lo, u64_t hi, u64_t tlo, u64_t thi);
// The chunk of run_dynamic_2d for I indices over T slots (I >= T >= 1).
u64_t dynamic_chunk_2d(u64_t I, u64_t T);

// The cut of one level: the number of pieces K and the K + 1 starts of the index
// and slot pieces (index_starts[0] = lo, index_starts[K] = hi, likewise slots).
// Needs hi - lo >= 2 and thi - tlo >= 2.
u64_t cut_2d(u64_t lo, u64_t hi, u64_t tlo, u64_t thi, u64_t index_starts[17], u64_t slot_starts[17]);

}  // namespace kzp
