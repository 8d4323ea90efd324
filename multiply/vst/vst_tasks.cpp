/*
 * Runs the stages of the VST drivers as work items on thread slots. A range operation handles
 * items lo..hi-1 on one slot, using that slot's work, twiddle and row slices. A single-item
 * operation gives one item a range of slots but uses only the first slot's slices. Levels and
 * recurse tasks either call the level routines column by column, or build one twiddle state and
 * stream the columns through the block kernels. The two parallel split routines cut an n-level
 * split into an outer levels stage and per-block inner splits: outer then inner going forward,
 * inner then outer going inverse.
 */
#include "multiply/vst/vst_tasks.h"
#include "platform/errors.h"

namespace kzp {

namespace {
// Reports through assertion_failure; being noreturn, callers need no path after it.
[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }
}  // namespace

void VST_FwdLevelsTask::run_indices(u64_t lo, u64_t hi, u64_t slot) {
  const VST_Kernels& K = entry->kernel_set();
  double* w = vst_slot_work(entry, work, slot);
  void* tw = vst_slot_twiddles(entry, area, slot);
  u8_t* d = vst_row(entry, data, lo * step);
  // Item i has block index index + i*2^W, e.g. index 8, W 2, lo 3 gives 20.
  u64_t idx = index + (lo << W);
  // More levels than the block kernels take: each column goes through the level routine with its
  // own block index.
  if (L > entry->max_depth) {
    for (u64_t i = lo; i < hi; i++, d = vst_row(entry, d, step), idx += (u64_t)1 << W) {
      if (inverse)
        VST_inv_levels(entry, L, w, d, stride, level, idx, tw);
      else
        VST_fwd_levels(entry, L, w, d, stride, level, idx, tw);
    }
  } else {
    VST_TwiddleState st;
    // One twiddle state serves the whole run of columns, built from the first item's index; W
    // nonzero asks for the rebasing kind.
    K.twiddles(&st, tw, entry, level, L, idx, W, W != 0 ? VST_TW_REBASE : VST_TW_PLAIN, inverse ? 1 : 0);
    for (u64_t i = lo; i < hi; i++, d = vst_row(entry, d, step)) {
      if (inverse)
        K.inv_block(entry, L, w, d, stride, &st);
      else
        K.fwd_block(entry, L, w, d, stride, &st);
      // The kernel raises st.flag when the state must be rebased before the next column.
      if (st.flag) K.rebase(&st, entry);
    }
  }
  K.fence();
}

// Only slot tlo's slices are used; the routine is called with no slot count, so it runs on one
// thread.
void VST_FwdLevelsTask::run_slots(u64_t i, u64_t tlo, u64_t) {
  double* w = vst_slot_work(entry, work, tlo);
  void* tw = vst_slot_twiddles(entry, area, tlo);
  u8_t* d = vst_row(entry, data, i * step);
  if (inverse)
    VST_inv_levels(entry, L, w, d, stride, level, index + (i << W), tw);
  else
    VST_fwd_levels(entry, L, w, d, stride, level, index + (i << W), tw);
  entry->kernel_set().fence();
}

void VST_FwdRecurseTask::run_indices(u64_t lo, u64_t hi, u64_t slot) {
  const VST_Kernels& K = entry->kernel_set();
  double* w = vst_slot_work(entry, work, slot);
  void* tw = vst_slot_twiddles(entry, area, slot);
  void* row = vst_slot_row(entry, rows, slot);
  u8_t* d = vst_row(entry, data, lo * step);
  u64_t pos = position + lo * step;
  u64_t idx = index + (lo << W);
  // Beyond outer_levels each column recurses on its own, also getting its stage position and the
  // slot's row buffer.
  if (n > entry->outer_levels) {
    for (u64_t i = lo; i < hi; i++, d = vst_row(entry, d, step), pos += step, idx += (u64_t)1 << W)
      VST_fwd_recurse(entry, flag, stage, pos, n, w, d, stride, level, idx, tw, row);
  } else {
    VST_TwiddleState st;
    // W picks rebasing or plain, flag picks full or half, e.g. W 0 and flag 0 give VST_TW_HALF.
    const int kind = W != 0 ? (flag ? VST_TW_REBASE : VST_TW_HALF_REBASE) : (flag ? VST_TW_PLAIN : VST_TW_HALF);
    K.twiddles(&st, tw, entry, level, n, idx, W, kind, 0);
    for (u64_t i = lo; i < hi; i++, d = vst_row(entry, d, step), pos += step) {
      K.fwd_tile(entry, flag, stage, pos, n, w, d, stride, &st, row);
      if (st.flag) K.rebase(&st, entry);
    }
  }
  K.fence();
}

void VST_FwdRecurseTask::run_slots(u64_t i, u64_t tlo, u64_t) {
  VST_fwd_recurse(entry, flag, stage, position + i * step, n, vst_slot_work(entry, work, tlo),
                  vst_row(entry, data, i * step), stride, level, index + (i << W), vst_slot_twiddles(entry, area, tlo),
                  vst_slot_row(entry, rows, tlo));
  entry->kernel_set().fence();
}

void VST_SplitTask::run_indices(u64_t lo, u64_t hi, u64_t slot) {
  double* w = vst_slot_work(entry, work, slot);
  void* tw = vst_slot_twiddles(entry, area, slot);
  for (u64_t i = lo; i < hi; i++) {
    // Block i starts at row i*2^L, e.g. L 5, i 3 gives row 96.
    const u64_t at = i << L;
    if (inverse)
      VST_inverse_split(entry, L, w, vst_row(entry, data, at), data2 ? vst_row(entry, data2, at) : nullptr, tw);
    else
      VST_forward_split(entry, L, w, vst_row(entry, data, at), tw);
  }
  entry->kernel_set().fence();
}

void VST_SplitTask::run_slots(u64_t i, u64_t tlo, u64_t thi) {
  double* w = vst_slot_work(entry, work, tlo);
  void* tw = vst_slot_twiddles(entry, area, tlo);
  const u64_t at = i << L;
  if (inverse)
    VST_inverse_split_par(entry, L, w, vst_row(entry, data, at), data2 ? vst_row(entry, data2, at) : nullptr, tw,
                          framework, thi - tlo);
  else
    VST_forward_split_par(entry, L, w, vst_row(entry, data, at), tw, framework, thi - tlo);
  entry->kernel_set().fence();
}

void VST_ProductSplitTask::run_indices(u64_t lo, u64_t hi, u64_t slot) {
  double* w = vst_slot_work(entry, work, slot);
  void* tw = vst_slot_twiddles(entry, area, slot);
  for (u64_t i = lo; i < hi; i++) {
    u8_t* a = vst_row(entry, data, i << L);
    u8_t* b = data2 ? vst_row(entry, data2, i << L) : nullptr;
    // A second operand takes the pair split; a square passes no second block.
    if (b)
      VST_product_pair_split(entry, L, w, a, b, tw);
    else
      VST_product_split(entry, L, w, a, nullptr, tw);
  }
  entry->kernel_set().fence();
}

// Each step of the block on the whole slot range; a step's tasks fence their
// streaming stores before the next step reads them.
void VST_ProductSplitTask::run_slots(u64_t i, u64_t tlo, u64_t thi) {
  double* w = vst_slot_work(entry, work, tlo);
  void* tw = vst_slot_twiddles(entry, area, tlo);
  u8_t* a = vst_row(entry, data, i << L);
  u8_t* b = data2 ? vst_row(entry, data2, i << L) : nullptr;
  VST_forward_split_par(entry, L, w, a, tw, framework, thi - tlo);
  if (b) VST_forward_split_par(entry, L, w, b, tw, framework, thi - tlo);
  VST_inverse_split_par(entry, L, w, a, b, tw, framework, thi - tlo);
  entry->kernel_set().fence();
}

void VST_ProductPrimeTask::run_indices(u64_t lo, u64_t hi, u64_t slot) {
  double* w = vst_slot_work(entry, work, slot);
  const u32_t f = entry->f;
  for (u64_t i = lo; i < hi; i++) {
    // Items run f per block, i = block*f + j, e.g. f 6, i 14 gives block 2, prime 2.
    const u64_t block = i / f;
    const u32_t j = (u32_t)(i % f);
    u8_t* a = vst_row(entry, data, block << L);
    u8_t* b = data2 ? vst_row(entry, data2, block << L) : nullptr;
    if (b)
      VST_pair_in_table_prime(entry, L, w, a, b, j);
    else
      VST_product_in_table_prime(entry, L, w, a, b, j);
  }
  entry->kernel_set().fence();
}

// Only with fewer items than slots: the item on one slot.
void VST_ProductPrimeTask::run_slots(u64_t i, u64_t tlo, u64_t) { run_indices(i, i + 1, tlo); }

void VST_InvOuterTask::run() {
  result = VST_inverse_outer(entry, flag, stage, b, g, d, work, T, stride, step, L, x, W, area, rows, framework, tasks);
  // The recursive levels store packed rows before their tiles read them back.
  entry->kernel_set().fence();
}

void VST_InvColumnsTask::run_indices(u64_t lo, u64_t hi, u64_t slot) {
  double* w = vst_slot_work(entry, work, slot);
  void* row = vst_slot_row(entry, rows, slot);
  // The overflow words of all this slot's groups are ORed locally, so the shared atomic is touched
  // once per call.
  u64_t value = 0;
  for (u64_t q = lo; q < hi; q++) {
    const u64_t b = q * width;
    // Each group runs as one task with step 1, using this slot's own twiddle-state slice at states
    // + slot*state_bytes.
    value |= VST_inverse_outer(entry, flag, stage, b, g, width, w, vst_row(entry, T, b), stride, 1, L, b, 0,
                               states + slot * state_bytes, row, framework, 1);
  }
  // Relaxed order suffices for an OR whose only use is the combined value.
  result.fetch_or(value, std::memory_order_relaxed);
  entry->kernel_set().fence();
}

// Only with fewer groups than slots, which VST_inverse_tasks never makes: the
// group on one slot.
void VST_InvColumnsTask::run_slots(u64_t q, u64_t tlo, u64_t) { run_indices(q, q + 1, tlo); }

void VST_forward_split_par(const VST_TableEntry* e, u32_t n, double* work, u8_t* data, void* area,
                           BasicParallelizer* framework, u64_t slots) {
  const u32_t D = e->max_depth;
  // With one slot, or with a depth the block kernels handle whole, the serial split runs instead.
  if (slots <= 1 || n <= D) {
    VST_forward_split(e, n, work, data, area);
    return;
  }
  if (n < 4) invalid_parameters();
  // P is capped at n - 2, so the inner split keeps at least 2 levels. For example, n 12 and D 8
  // give P 8 and Q 4: the outer stage covers 16 columns whose rows are 16 apart, then 256 inner
  // blocks of 16 rows each.
  const u32_t P = n - 2 < D ? n - 2 : D, Q = n - P;
  VST_FwdLevelsTask outer;
  outer.entry = e;
  outer.L = P;
  outer.work = work;
  outer.data = data;
  outer.stride = (u64_t)1 << Q;
  outer.step = 1;
  outer.level = n;
  outer.index = 0;
  outer.W = 0;
  outer.area = area;
  // The outer levels go first, then each 2^Q-row block is split on its own.
  run_dynamic_2d(*framework, outer, 0, (u64_t)1 << Q, 0, slots);
  VST_FwdSplitTask inner;
  inner.entry = e;
  inner.L = Q;
  inner.work = work;
  inner.data = data;
  inner.area = area;
  inner.framework = framework;
  // Inner items are the 2^P blocks, each of 2^Q rows.
  run_dynamic_2d(*framework, inner, 0, (u64_t)1 << P, 0, slots);
}

void VST_inverse_split_par(const VST_TableEntry* e, u32_t n, double* work, u8_t* TA, const u8_t* TB, void* area,
                           BasicParallelizer* framework, u64_t slots) {
  const u32_t D = e->max_depth;
  if (slots <= 1 || n <= D) {
    VST_inverse_split(e, n, work, TA, TB, area);
    return;
  }
  if (n < 4) invalid_parameters();
  // The same P and Q as the forward split, so the stages invert it in reverse order.
  const u32_t P = n - 2 < D ? n - 2 : D, Q = n - P;
  VST_SplitTask inner;
  inner.entry = e;
  inner.L = Q;
  inner.work = work;
  inner.data = TA;
  inner.data2 = TB;
  inner.area = area;
  inner.framework = framework;
  inner.inverse = true;
  // The per-block inverse splits combine TA with TB (null for a square) into TA.
  run_dynamic_2d(*framework, inner, 0, (u64_t)1 << P, 0, slots);
  VST_InvLevelsTask outer;
  outer.entry = e;
  outer.L = P;
  outer.work = work;
  outer.data = TA;
  outer.stride = (u64_t)1 << Q;
  outer.step = 1;
  outer.level = n;
  outer.index = 0;
  outer.W = 0;
  outer.area = area;
  // The outer inverse levels then run over TA alone.
  run_dynamic_2d(*framework, outer, 0, (u64_t)1 << Q, 0, slots);
}

}  // namespace kzp
