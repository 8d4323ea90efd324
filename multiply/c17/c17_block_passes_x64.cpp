// The block passes of the out-of-core 48-bit NTT.
#include "multiply/c17/c17_block_passes.h"
#include <immintrin.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include "platform/errors.h"

namespace kzp {

namespace {

u64_t round64(u64_t x) { return (x + 63) & ~(u64_t)63; }

class FnAction final : public BasicAction {
 public:
  explicit FnAction(const std::function<void(u64_t)>& f) : fn(f) {}
  void run(u64_t i) override { fn(i); }
  const std::function<void(u64_t)>& fn;
};

// fn(item, slot) for the items [0, count), spread over at most `tasks` slots.
template <class Fn>
void run_slots(BasicParallelizer& framework, u64_t tasks, u64_t count, const Fn& fn) {
  const u64_t T = std::min<u64_t>(std::max<u64_t>(tasks, 1), count);
  if (T <= 1) {
    for (u64_t i = 0; i < count; i++) fn(i, 0);
    return;
  }
  const std::function<void(u64_t)> body = [&](u64_t t) {
    for (u64_t i = t * count / T; i < (t + 1) * count / T; i++) fn(i, t);
  };
  FnAction action(body);
  framework.run_range(action, 0, T);
}

// The pipeline hands a batch's buffers to the calling thread after the thread
// that ran an operation is joined; streaming stores are not ordered by that.
inline void fence() { _mm_sfence(); }

}  // namespace

C17_BlockPasses::C17_BlockPasses(const C17_Entry* e, u32_t k_)
    : entry(e), columns(&c17_block_kernels()), kernels(&c17_kernels()), k(k_) {
  if (e == nullptr || !e->built()) assertion_failure("Invalid Function Parameters:   ", "C17_BlockPasses", "");
  groups = e->groups;
  points = c17_row_points(e->m);
}

u64_t C17_BlockPasses::rows_slot_bytes(u32_t m, u32_t a, u32_t g) {
  const u32_t cb = std::min(a, C17_BLOCK_DEPTH);
  return round64(std::max<u64_t>((u64_t)2 * 32 * c17_row_points(m) << cb, (u64_t)32 * 8 << g));
}

u64_t C17_BlockPasses::twist_slot_bytes(u32_t g) { return round64(sizeof(C17_TwistRow) << g); }

void C17_BlockPasses::column_pass(bool inverse, u32_t g, u64_t L, u64_t* data, u64_t row_step, u32_t b, u64_t c0,
                                  bool nega, u64_t count, u64_t region_step, BasicParallelizer& framework, u64_t tasks,
                                  const C17_PassScratch& s) const {
  const u64_t unit = 4 * groups * points;  // u64 words of a row
  const u64_t chunks = std::min<u64_t>(L, std::max<u64_t>(tasks, 1));
  const u32_t level = b + 4 + (nega ? 1 : 0);
  const u64_t order = (u64_t)entry->m << level;
  run_slots(framework, tasks, count * groups * chunks, [&](u64_t item, u64_t slot) {
    const u64_t h = item % chunks, gr = (item / chunks) % groups, q = item / chunks / groups;
    const u64_t lo = h * L / chunks, hi = (h + 1) * L / chunks;
    if (lo == hi) return;
    const C17_GroupTables* t = entry->tables + gr;
    C17_TwistRow* tw = (C17_TwistRow*)(s.twist + slot * s.twist_slot);
    u64_t* work = (u64_t*)(s.rows + slot * s.rows_slot);
    columns->twist_rows(t, g, inverse ? t->root_inv[level] : t->root[level], order, nega, (c0 + lo) * points, tw);
    u64_t* region = data + q * region_step * unit;
    for (u64_t c = lo; c < hi; c++) {
      u64_t* x = region + c * unit + 4 * gr * points;
      if (inverse)
        columns->inverse(t, x, row_step * groups * points, g, points, nega, tw, work);
      else
        columns->forward(t, x, row_step * groups * points, g, points, nega, tw, work);
    }
  });
}

void C17_BlockPasses::cache_blocks(u32_t shift, u64_t count, u64_t* a, u64_t* b, bool forward_only,
                                   BasicParallelizer& framework, u64_t tasks, const C17_PassScratch& s) const {
  const u32_t cb = std::min(shift, C17_BLOCK_DEPTH);
  const u64_t rows = (u64_t)1 << cb, blocks = count << (shift - cb);
  const u64_t unit = 4 * groups * points, bytes = 32 * points;
  const u32_t n = cb + 4;
  run_slots(framework, tasks, blocks * groups, [&](u64_t item, u64_t slot) {
    const u64_t gr = item % groups, j = item / groups;
    const C17_GroupTables* t = entry->tables + gr;
    u64_t* x = (u64_t*)(s.rows + slot * s.rows_slot);
    u64_t* y = x + 4 * (points << cb);
    auto gather = [&](u64_t* to, const u64_t* from) {
      for (u64_t r = 0; r < rows; r++)
        std::memcpy(to + 4 * r * points, from + (j * rows + r) * unit + 4 * gr * points, bytes);
    };
    if (b != nullptr) {
      gather(y, b);
      kernels->fwd_block(t, entry->m, n, y, nullptr, nullptr);
    }
    gather(x, a);
    kernels->fwd_block(t, entry->m, n, x, nullptr, nullptr);
    if (!forward_only) kernels->inv_block(t, entry->m, n, x, b != nullptr ? y : nullptr, nullptr, nullptr);
    for (u64_t r = 0; r < rows; r++)
      std::memcpy(a + (j * rows + r) * unit + 4 * gr * points, x + 4 * r * points, bytes);
  });
}

void C17_BlockPasses::square_block(u32_t shift, u64_t count, void* buffer, void*, BasicParallelizer& framework,
                                   u64_t tasks, void* context) {
  const C17_PassScratch& s = *(const C17_PassScratch*)context;
  u64_t* x = (u64_t*)buffer;
  const u64_t cols = (u64_t)1 << C17_BLOCK_DEPTH, region = (u64_t)1 << shift;
  if (shift > C17_BLOCK_DEPTH) {
    const u32_t g = shift - C17_BLOCK_DEPTH;
    column_pass(false, g, cols, x, cols, shift, 0, false, count, region, framework, tasks, s);
    cache_blocks(shift, count, x, nullptr, false, framework, tasks, s);
    column_pass(true, g, cols, x, cols, shift, 0, false, count, region, framework, tasks, s);
  } else {
    cache_blocks(shift, count, x, nullptr, false, framework, tasks, s);
  }
  fence();
}

void C17_BlockPasses::forward_blocks(u32_t shift, u64_t count, void* buffer, BasicParallelizer& framework, u64_t tasks,
                                     const C17_PassScratch& s) {
  u64_t* x = (u64_t*)buffer;
  const u64_t cols = (u64_t)1 << C17_BLOCK_DEPTH, region = (u64_t)1 << shift;
  if (shift > C17_BLOCK_DEPTH)
    column_pass(false, shift - C17_BLOCK_DEPTH, cols, x, cols, shift, 0, false, count, region, framework, tasks, s);
  cache_blocks(shift, count, x, nullptr, true, framework, tasks, s);
}

void C17_BlockPasses::multiply_block(u32_t shift, u64_t count, void* a, void* b, void*, BasicParallelizer& framework,
                                     u64_t tasks, void* context) {
  const C17_PassScratch& s = *(const C17_PassScratch*)context;
  u64_t* x = (u64_t*)a;
  u64_t* y = (u64_t*)b;
  const u64_t cols = (u64_t)1 << C17_BLOCK_DEPTH, region = (u64_t)1 << shift;
  if (shift > C17_BLOCK_DEPTH) {
    const u32_t g = shift - C17_BLOCK_DEPTH;
    column_pass(false, g, cols, y, cols, shift, 0, false, count, region, framework, tasks, s);
    column_pass(false, g, cols, x, cols, shift, 0, false, count, region, framework, tasks, s);
    cache_blocks(shift, count, x, y, false, framework, tasks, s);
    column_pass(true, g, cols, x, cols, shift, 0, false, count, region, framework, tasks, s);
  } else {
    cache_blocks(shift, count, x, y, false, framework, tasks, s);
  }
  fence();
}

void C17_BlockPasses::forward_pass(u32_t g, u64_t L, void* buffer, u32_t b, u64_t c0, void*,
                                   BasicParallelizer& framework, u64_t tasks, void* context) {
  column_pass(false, g, L, (u64_t*)buffer, L, b, c0, false, 1, 0, framework, tasks, *(const C17_PassScratch*)context);
  fence();
}

void C17_BlockPasses::inverse_pass(u32_t g, u64_t L, void* buffer, u32_t b, u64_t c0, void*,
                                   BasicParallelizer& framework, u64_t tasks, void* context) {
  column_pass(true, g, L, (u64_t*)buffer, L, b, c0, false, 1, 0, framework, tasks, *(const C17_PassScratch*)context);
  fence();
}

void C17_BlockPasses::forward_input(u32_t d, u64_t L, const void* input, void* units, u32_t kk, u64_t c0, void*,
                                    BasicParallelizer& framework, u64_t tasks, void* context) {
  const C17_PassScratch& s = *(const C17_PassScratch*)context;
  // The stage points at the batch before any task runs.
  const C17_SwapInputStage& stage = s.input->bind_rows((const u32_t*)input, L << d);
  u64_t* x = (u64_t*)units;
  const u64_t unit = 4 * groups * points;
  run_slots(framework, tasks, L << d,
            [&](u64_t u, u64_t slot) { stage.load_row(x + u * unit, u, s.stage + slot * s.stage_slot); });
  column_pass(false, d, L, x, L, kk, c0, s.cyclic == 0, 1, 0, framework, tasks, s);
  fence();
}

u64_t C17_BlockPasses::inverse_output(u32_t d, u64_t L, void* output, void* units, u32_t kk, u64_t c0, void*,
                                      BasicParallelizer& framework, u64_t tasks, void* context) {
  const C17_PassScratch& s = *(const C17_PassScratch*)context;
  u64_t* x = (u64_t*)units;
  column_pass(true, d, L, x, L, kk, c0, s.cyclic == 0, 1, 0, framework, tasks, s);
  s.output->bind_rows((u32_t*)output, L, c0);
  const u64_t unit = 4 * groups * points;
  std::atomic<u64_t> top{0};
  run_slots(framework, tasks, (u64_t)1 << d, [&](u64_t r, u64_t slot) {
    const u64_t t = s.output->finish_chunk(r, x + r * L * unit, s.stage + slot * s.stage_slot);
    if (t != 0) top.fetch_or(t, std::memory_order_relaxed);
  });
  fence();
  return top.load();
}

}  // namespace kzp
