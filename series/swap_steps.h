// What the swap engines share: numbers computed in memory written to swap
// floats, objects saved to and taken back from a checkpoint frame, and the
// refusal of a frame step that no run writes.
#pragma once
#include <memory>
#include <string>
#include "numbers/swap_float.h"
#include "numbers/swap_run_context.h"
#include "platform/console/status_line.h"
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
inline SwapFloatO* keep_float(StackFrame& frame, const SwapRunContext& ctx, u64_t number, SwapFloatO* x) {
  if (x != nullptr) return saved_float(frame.process_checkpointable(*ctx.swap, number, x));
  return saved_float(frame.process_checkpointable(*ctx.swap, number, std::make_unique<SwapFloatO>()));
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

}  // namespace tarnex
