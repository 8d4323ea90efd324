#include "platform/parallel/range2d.h"
#include <algorithm>
#include <atomic>
#include "platform/errors.h"

namespace kzp {

u64_t cut_2d(u64_t lo, u64_t hi, u64_t tlo, u64_t thi, u64_t index_starts[17], u64_t slot_starts[17]) {
  u64_t I = hi - lo, T = thi - tlo;
  u64_t m = std::min(I, T);
  u64_t K = m <= 7 ? m : m <= 15 ? 8 : 16;

  // The smaller dimension (the indices on a tie) is cut evenly; each part of the
  // larger one is proportional to its partner, the remainder spread over the
  // first parts.
  bool slots_smaller = T < I;
  u64_t S = slots_smaller ? T : I;
  u64_t L = slots_smaller ? I : T;
  u64_t q = L / S, r = L % S;
  u64_t* small_starts = slots_smaller ? slot_starts : index_starts;
  u64_t* large_starts = slots_smaller ? index_starts : slot_starts;
  small_starts[0] = slots_smaller ? tlo : lo;
  large_starts[0] = slots_smaller ? lo : tlo;
  for (u64_t k = 0; k < K; k++) {
    u64_t s_k = S / K + (k < S % K ? 1 : 0);
    u64_t l_k = q * s_k + r / K + (k < r % K ? 1 : 0);
    small_starts[k + 1] = small_starts[k] + s_k;
    large_starts[k + 1] = large_starts[k] + l_k;
  }
  return K;
}

namespace {

class PieceTask : public BasicAction {
 public:
  PieceTask(BasicParallelizer& framework, RangeAction2D& action) : framework_(framework), action_(action) {}
  void run(u64_t k) override {
    run_in_parallel_2d(framework_, action_, index_starts[k], index_starts[k + 1], slot_starts[k], slot_starts[k + 1]);
  }
  u64_t index_starts[17];
  u64_t slot_starts[17];

 private:
  BasicParallelizer& framework_;
  RangeAction2D& action_;
};

// Slot tlo + k takes chunks until the counter passes the end. The counter only
// hands indices out; the framework's join makes the slots' stores visible.
class DynamicTask : public BasicAction {
 public:
  DynamicTask(RangeAction2D& action, u64_t lo, u64_t hi, u64_t tlo, u64_t chunk)
      : action_(action), next_(lo), hi_(hi), tlo_(tlo), chunk_(chunk) {}
  void run(u64_t k) override {
    for (;;) {
      const u64_t i = next_.fetch_add(chunk_, std::memory_order_relaxed);
      if (i >= hi_) return;
      action_.run_indices(i, std::min(i + chunk_, hi_), tlo_ + k);
    }
  }

 private:
  RangeAction2D& action_;
  std::atomic<u64_t> next_;
  const u64_t hi_, tlo_, chunk_;
};

}  // namespace

u64_t dynamic_chunk_2d(u64_t I, u64_t T) {
  const u64_t c = I / (8 * T);
  return c == 0 ? 1 : c;
}

void run_dynamic_2d(BasicParallelizer& framework, RangeAction2D& action, u64_t lo, u64_t hi, u64_t tlo, u64_t thi) {
  if (tlo >= thi) assertion_failure("Invalid Function Parameters:   ", "", "");
  if (lo >= hi) return;
  const u64_t I = hi - lo, T = thi - tlo;
  if (I < T || T == 1) {
    run_in_parallel_2d(framework, action, lo, hi, tlo, thi);
    return;
  }
  // The counter cannot wrap: hi + T*chunk stays far below 2^64 for any index range
  // a transform has.
  DynamicTask task(action, lo, hi, tlo, dynamic_chunk_2d(I, T));
  framework.run_shared_range(task, 0, T);
}

void run_in_parallel_2d(BasicParallelizer& framework, RangeAction2D& action, u64_t lo, u64_t hi, u64_t tlo, u64_t thi) {
  if (tlo >= thi) assertion_failure("Invalid Function Parameters:   ", "", "");
  if (lo >= hi) return;
  if (hi - lo == 1) {
    action.run_slots(lo, tlo, thi);
    return;
  }
  if (thi - tlo == 1) {
    action.run_indices(lo, hi, tlo);
    return;
  }
  PieceTask pieces(framework, action);
  u64_t K = cut_2d(lo, hi, tlo, thi, pieces.index_starts, pieces.slot_starts);
  framework.run_range(pieces, 0, K);
}

}  // namespace kzp
