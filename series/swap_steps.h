// What the swap engines share: numbers computed in memory written to swap
// floats, objects saved to and taken back from a checkpoint frame, the
// refusal of a frame step that no run writes, and the checkpointed steps of
// the binary splitting and partial-sum recursions.
#pragma once
#include <array>
#include <memory>
#include <string>
#include "numbers/swap_float.h"
#include "numbers/swap_run_context.h"
#include "platform/console/log_file.h"
#include "platform/console/status_line.h"
#include "series/plan.h"
#include "storage/checkpoint/checkpoint_file.h"

namespace tarnex {

using namespace kzp;

inline constexpr u64_t round64(u64_t x) { return (x + 63) & ~u64_t(63); }

// A swap float (default name unless one is given) holding a number computed
// in memory; the file keeps a few words of room above it.
inline SwapFloatO store_swap(const SwapRunContext& ctx, const std::string& name, const u64_t* T, upL_t L, s64_t exp,
                             u8_t sign) {
  BigFloat<u64_t> x;
  x.T = x.base = const_cast<u64_t*>(T);
  x.L = L;
  x.exp = L == 0 ? 0 : exp;
  x.sign = L == 0 ? 1 : sign;
  x.AL = L + SWAPFLOAT_MALLOC_EXTRA;
  return SwapFloatO(*ctx.swap, name, x);
}

inline SwapFloatO* saved_float(Checkpointing::Checkpointable* object) { return static_cast<SwapFloatO*>(object); }

// Saves x under the name (running) or loads it (replaying).
inline SwapFloatO* save_float(StackFrame& frame, const SwapRunContext& ctx, const char* name, u64_t number,
                              SwapFloatO& x) {
  return saved_float(frame.process_GFP(*ctx.swap, name, number, x));
}

// An object of an earlier step of the frame: kept (running) or loaded.
inline SwapFloatO* keep_float(StackFrame& frame, SwapDescriptor& swap, u64_t number, SwapFloatO* x) {
  if (x != nullptr) return saved_float(frame.process_checkpointable(swap, number, x));
  return saved_float(frame.process_checkpointable(swap, number, std::make_unique<SwapFloatO>()));
}
inline SwapFloatO* keep_float(StackFrame& frame, const SwapRunContext& ctx, u64_t number, SwapFloatO* x) {
  return keep_float(frame, *ctx.swap, number, x);
}

// A frame's step beyond its last one is no checkpoint of this program.
inline void check_frame_step(u64_t step, u64_t last, const char* frame) {
  if (step > last) refuse_checkpoint(std::string(frame) + " at step " + std::to_string(step));
}

inline void push_block_labels(StatusScope& scope, u64_t terms, u64_t end, upL_t index) {
  scope.push_percent((s64_t)(terms - end), (s64_t)terms, 'G', 1);
  scope.push("  ", 'P', 1);
  scope.push_count(index, 'P', 1);
  scope.push(" ", 'P', 1);
}

// The checkpoint frame of one swap step: pushed when made (and popped when
// destroyed), its step read back from a resumed checkpoint and refused when
// it lies beyond the last one the frame writes. Floats are recorded between
// start and commit: save records a float made since the last step, keep one
// recorded at an earlier step (null when the frame replays, then loaded).
class SwapFrame {
 public:
  SwapFrame(const SwapRunContext& ctx, const char* label, u64_t last)
      : ctx_(ctx), frame_(ctx.checkpoint->push_frame(label)), step_(frame_->get_step()) {
    check_frame_step(step_, last, label);
  }
  u64_t step() const { return step_; }
  StackFrame& frame() { return *frame_; }
  void start(u64_t step) { frame_->start_step(step); }
  SwapFloatO* save(const char* name, u64_t number, SwapFloatO& x) { return save_float(*frame_, ctx_, name, number, x); }
  SwapFloatO* keep(u64_t number, SwapFloatO* x) { return keep_float(*frame_, ctx_, number, x); }
  void commit() { frame_->commit(); }

  // Records the floats under their letters followed by digit ('0' or '1').
  template <size_t L>
  std::array<SwapFloatO*, L - 1> save_all(const char (&letters)[L], char digit, u64_t number,
                                          const std::array<SwapFloatO*, L - 1>& x) {
    std::array<SwapFloatO*, L - 1> saved{};
    for (size_t i = 0; i + 1 < L; i++) {
      const char name[3] = {letters[i], digit, 0};
      saved[i] = save(name, number, *x[i]);
    }
    return saved;
  }
  template <size_t N>
  void keep_all(u64_t number, std::array<SwapFloatO*, N>& x) {
    for (SwapFloatO*& f : x) f = keep(number, f);
  }

 private:
  const SwapRunContext& ctx_;
  std::unique_ptr<StackFrame> frame_;
  u64_t step_;
};

// One level of a swap binary splitting of the range [a, b) at m over the
// floats x, named by letters ("PQ", "PQR", ...): step 0 sums [a, m) into x;
// step 1 records those results as P0, Q0, ... and sums [m, b) into x; step 2
// records the upper results as P1, Q1, ... beside the lower ones, and
// merge(lower, upper) forms the level's results. half(from, to, depth) sums a
// range one level deeper. A restart resumes at the last committed step.
template <size_t L, class Half, class Merge>
void swap_split_steps(const SwapRunContext& ctx, const char* label, int depth, u64_t a, u64_t m, u64_t b,
                      const char (&letters)[L], const std::array<SwapFloatO*, L - 1>& x, Half&& half, Merge&& merge) {
  constexpr size_t N = L - 1;
  SwapFrame f(ctx, label, 2);
  const u64_t d = (u64_t)depth + 1;
  if (f.step() == 0) {
    StatusScope s(ctx.status);
    s.push("0", 'G', 1);
    half(a, m, (int)d);
  }
  std::array<SwapFloatO*, N> lower{};
  if (f.step() <= 1) {
    f.start(1);
    lower = f.save_all(letters, '0', d, x);
    f.commit();
    StatusScope s(ctx.status);
    s.push("1", 'G', 1);
    half(m, b, (int)d);
  }
  f.start(2);
  f.keep_all(d, lower);
  const std::array<SwapFloatO*, N> upper = f.save_all(letters, '1', d, x);
  f.commit();
  merge(lower, upper);
}

// The swap loop of a partial-sum recursion: start() sums the blocks it can in
// memory into the running floats and answers the first block it did; every
// block before it, from the last down to v, is then summed over swap. Per
// block, step 1 records the running floats (carried, saved as <letter>1) and
// block(B) sums the block into the block's floats (made); step 2 records those
// (as <letter>0) beside the running ones, and merge(B, made, running) adds
// them into the running floats. number(k) numbers the records of block k. The
// block index read back from a checkpoint must be one the loop can be at:
// below the last block (always summed in memory), from v on.
template <size_t LC, size_t LM, class Number, class Start, class Block, class Merge>
void swap_psr_steps(const SwapRunContext& ctx, const char* label, const char* log_label, const PSRPlan& plan, upL_t v,
                    const char (&carried_letters)[LC], const std::array<SwapFloatO*, LC - 1>& carried,
                    const char (&made_letters)[LM], const std::array<SwapFloatO*, LM - 1>& made, Number&& number,
                    Start&& start, Block&& block, Merge&& merge) {
  constexpr size_t C = LC - 1, M = LM - 1;
  const upL_t N = plan.blocks.size();
  const u64_t terms = plan.terms;
  SwapFrame f(ctx, label, 2);
  u64_t step = f.step();
  s64_t k = 0;
  if (step == 0) {
    const upL_t first = start();
    if (first <= v) return;
    k = (s64_t)first - 1;
    step = 1;
  }
  auto block_index = [&] {
    f.frame().process_integer("PSR:", k);
    if (k < (s64_t)v || k >= (s64_t)N - 1) refuse_checkpoint(std::string(label) + " at block " + std::to_string(k));
    return (upL_t)k;
  };
  for (;;) {
    std::array<SwapFloatO*, C> running{};
    if (step == 1) {
      f.start(1);
      const PSRBlock& B = plan.blocks[block_index()];
      running = f.save_all(carried_letters, '1', number(k), carried);
      f.commit();
      if (ctx.log != nullptr) ctx.log->log_progress(log_label, (u64_t)k, terms - B.end, terms);
      StatusScope scope(ctx.status);
      push_block_labels(scope, terms, B.end, (upL_t)k);
      block(B);
    }
    f.start(2);
    const PSRBlock& B = plan.blocks[block_index()];
    const std::array<SwapFloatO*, M> sums = f.save_all(made_letters, '0', number(k), made);
    f.keep_all(number(k), running);
    f.commit();
    {
      StatusScope scope(ctx.status);
      push_block_labels(scope, terms, B.end, (upL_t)k);
      merge(B, sums, running);
    }
    if (k <= (s64_t)v) break;
    k--;
    step = 1;
  }
}

}  // namespace tarnex
