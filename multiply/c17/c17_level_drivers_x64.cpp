#include "multiply/c17/c17_level_drivers.h"

#include <algorithm>

#include "multiply/c17/c17_residue.h"
#include "platform/errors.h"

namespace kzp {

void C17_twiddles_jump(const C17_TwiddleState& state, const C17_TableEntry& entry) {
  const u64_t per_prime = (u64_t)1 << state.levels;
  for (u32_t j = 0; j < state.primes; j++) {
    const C17_ScalarConstants k = c17_scalar_constants(entry.prime_blocks[j].prime);
    for (u64_t r = 0; r < per_prime; r++) {
      C17_TwiddleRecord& rec = state.records[j * per_prime + r];
      for (int l = 0; l < 4; l++)
        rec.running[l] = c17s::C17_canonical(
            c17s::C17_mulmod_fixed(rec.running[l] + k.bias, rec.jump[l], rec.jump_c[l] & C17_MASK52, k), k);
    }
  }
}

namespace {

[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

u64_t row_words(const C17_TableEntry* e) { return 4 * e->packed_stride; }

// One pass of 2^count blocks of c levels, block i at data + i*step rows with
// the rows stride apart, on one state: the running twiddles move one block a
// call, a weighted state's jump after every call.
template <bool forward>
void blocks(const C17_TableEntry* e, u32_t c, u64_t* scratch, u64_t* data, u64_t step, u64_t stride, u64_t count,
            const C17_TwiddleState& state) {
  for (u64_t i = 0; i < count; i++) {
    u64_t* first = data + i * step * row_words(e);
    if (forward)
      C17_fwd_block(e, c, scratch, first, stride, state);
    else
      C17_inv_block(e, c, scratch, first, stride, state);
    if (state.weighted) C17_twiddles_jump(state, *e);
  }
}

template <bool forward>
void levels(const C17_TableEntry* e, u32_t L, u64_t* scratch, u64_t* data, u64_t stride, u32_t B, u64_t D,
            C17_TwiddleRecord* twiddles) {
  C17_TwiddleState state;
  if (L <= e->depth_b) {
    (forward ? C17_twiddles_fwd : C17_twiddles_inv)(state, twiddles, *e, B, L, D);
    return (forward ? C17_fwd_block : C17_inv_block)(e, L, scratch, data, stride, state);
  }
  if (L < 4) invalid_parameters();
  const u32_t m = std::min(L - 2, e->depth_b), n = L - m;
  const u64_t count = (u64_t)1 << n;
  // The first m levels as 2^n strided blocks: block i is block D + i of the
  // pass (plain state) or D + i*2^(B-L) (jumping state).
  const auto strided = [&] {
    (forward ? C17_twiddles_fwd_w : C17_twiddles_inv_w)(state, twiddles, *e, B, m, D, (s32_t)(B - L));
    blocks<forward>(e, m, scratch, data, stride, stride * count, count, state);
  };
  if (!forward) C17_group_levels(false, e, m, n, scratch, data, stride, B - m, D, twiddles);
  strided();
  if (forward) C17_group_levels(true, e, m, n, scratch, data, stride, B - m, D, twiddles);
}

}  // namespace

void C17_group_levels(bool forward, const C17_TableEntry* e, u32_t m, u32_t n, u64_t* scratch, u64_t* data,
                      u64_t stride, u32_t B, u64_t D, C17_TwiddleRecord* twiddles) {
  const u64_t groups = (u64_t)1 << m, count = (u64_t)1 << n;
  if (n > e->depth_b) {
    for (u64_t g = 0; g < groups; g++)
      (forward ? levels<true> : levels<false>)(e, n, scratch, data + g * count * stride * row_words(e), stride, B, D,
                                               twiddles);
    return;
  }
  // One state serves every group: its jump brings it back to block D.
  C17_TwiddleState state;
  (forward ? C17_twiddles_fwd_w : C17_twiddles_inv_w)(state, twiddles, *e, B, n, D, -1);
  if (forward)
    blocks<true>(e, n, scratch, data, count * stride, stride, groups, state);
  else
    blocks<false>(e, n, scratch, data, count * stride, stride, groups, state);
}

void C17_fwd_levels(const C17_TableEntry* e, u32_t L, u64_t* scratch, u64_t* data, u64_t stride, u32_t B, u64_t D,
                    C17_TwiddleRecord* twiddles) {
  levels<true>(e, L, scratch, data, stride, B, D, twiddles);
}
void C17_inv_levels(const C17_TableEntry* e, u32_t L, u64_t* scratch, u64_t* data, u64_t stride, u32_t B, u64_t D,
                    C17_TwiddleRecord* twiddles) {
  levels<false>(e, L, scratch, data, stride, B, D, twiddles);
}

}  // namespace kzp
