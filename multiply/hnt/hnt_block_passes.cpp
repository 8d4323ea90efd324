/*
 * Implements the hybrid NTT's operations for the out-of-core pipeline and sizes its plan. Each
 * pass operation reads its HNT_PassContext through the opaque context pointer and runs the
 * recursive drivers with a copy of ctx that carries the pipeline's framework. forward_input lays v
 * input words into each point of stride words and zero-pads the rest before the first forward
 * pass. inverse_output runs the last inverse pass, then turns each point into v output words plus
 * a leftover carried in its row's slot, and keeps summaries for words below the window.
 * HNT_SwapPlan derives pass levels, thread levels, memory and disk from a length row;
 * HNT_get_memory_S takes the largest of these over the rows up to a product size.
 */
#include "multiply/hnt/hnt_block_passes.h"
#include <algorithm>
#include <cstring>
#include "multiply/hnt/hnt_drivers.h"
#include "multiply/hnt/hnt_point.h"

namespace kzp {

namespace {

const HNT_PassContext& pass_context(void* context) { return *static_cast<const HNT_PassContext*>(context); }

// The twist step of a (sub-)transform of 2^s points: 4N / 2^s.
u64_t twist_step(const HNT_Context& ctx, u32_t s) { return (128 * ctx.n) >> s; }

// Rounds up to a multiple of 64: 100 becomes 128, and 128 stays 128.
u64_t round64(u64_t x) { return (x + 63) & ~u64_t(63); }

// The smallest t with 2^t >= x: 1 gives 0, 5 gives 3, 8 gives 3.
u32_t ceil_log2(u64_t x) {
  u32_t t = 0;
  while ((u64_t(1) << t) < x) t++;
  return t;
}

}  // namespace

// Copies ctx so the stored context is left untouched while each call runs with the framework it
// was given.
HNT_Context HNT_BlockPasses::context_for(BasicParallelizer& framework) const {
  HNT_Context c = ctx;
  c.framework = &framework;
  return c;
}

// Forward and inverse work in place on the same buffer and scratch, so count blocks of 2^shift
// points are squared in one call at the member T's thread levels.
void HNT_BlockPasses::square_block(u32_t shift, u64_t count, void* buffer, void*, BasicParallelizer& framework, u64_t,
                                   void* context) {
  const HNT_Context c = context_for(framework);
  u32_t* S = pass_context(context).scratch;
  HNT_forward_blocks(c, shift, count, S, (u32_t*)buffer, T);
  HNT_sqr_inverse_blocks(c, shift, count, S, (u32_t*)buffer, T);
}

// b is transformed before a; the inverse writes the product into a and only reads b.
void HNT_BlockPasses::multiply_block(u32_t shift, u64_t count, void* a, void* b, void*, BasicParallelizer& framework,
                                     u64_t, void* context) {
  const HNT_Context c = context_for(framework);
  u32_t* S = pass_context(context).scratch;
  HNT_forward_blocks(c, shift, count, S, (u32_t*)b, T);
  HNT_forward_blocks(c, shift, count, S, (u32_t*)a, T);
  HNT_mul_inverse_blocks(c, shift, count, S, (u32_t*)a, (const u32_t*)b, T);
}

void HNT_BlockPasses::forward_pass(u32_t g, u64_t L, void* buffer, u32_t b, u64_t c0, void*,
                                   BasicParallelizer& framework, u64_t, void* context) {
  const HNT_Context c = context_for(framework);
  // The twist step of a 2^b-point transform; column c0 starts at twist c0 * e. For example, n = 8
  // and b = 4 give e = 1024 / 16 = 64, so c0 = 3 starts at 192.
  const u64_t e = twist_step(c, b);
  // L pieces of 2^g points at stride L, piece i starting at point i with twist (c0 + i) * e.
  HNT_forward_recursive(c, g, L, pass_context(context).scratch, (u32_t*)buffer, L, 1, c0 * e, e, T);
}

void HNT_BlockPasses::inverse_pass(u32_t g, u64_t L, void* buffer, u32_t b, u64_t c0, void*,
                                   BasicParallelizer& framework, u64_t, void* context) {
  const HNT_Context c = context_for(framework);
  const u64_t e = twist_step(c, b);
  HNT_inverse_recursive(c, g, L, pass_context(context).scratch, (u32_t*)buffer, L, 1, c0 * e, e, T);
}

void HNT_BlockPasses::forward_input(u32_t d, u64_t L, const void* input, void* units, u32_t k, u64_t c0, void* end,
                                    BasicParallelizer& framework, u64_t tasks, void* context) {
  const u32_t* in = (const u32_t*)input;
  u32_t* data = (u32_t*)units;
  // The step holds L * 2^d points, and point t takes input words [t*v, t*v + v), so the input must
  // hold points * v words.
  const u64_t points = L << d;
  for (u64_t t = 0; t < points; t++) {
    u32_t* p = data + t * ctx.stride;
    std::memcpy(p, in + t * v, v * sizeof(u32_t));
    // Words above v are cleared so each point holds only its v-word piece.
    std::memset(p + v, 0, (ctx.stride - v) * sizeof(u32_t));
  }
  forward_pass(d, L, units, k, c0, end, framework, tasks, context);
}

u64_t HNT_BlockPasses::inverse_output(u32_t d, u64_t L, void* output, void* units, u32_t k, u64_t c0, void* end,
                                      BasicParallelizer& framework, u64_t tasks, void* context) {
  inverse_pass(d, L, units, k, c0, end, framework, tasks, context);
  const HNT_PassContext& pc = pass_context(context);
  u32_t* data = (u32_t*)units;
  u32_t* staging = (u32_t*)output;
  u32_t failed = 0;
  for (u64_t i = 0; i < (u64_t(1) << d); i++) {
    for (u64_t j = 0; j < L; j++) {
      // Row i, column j is coefficient c0 + i*2^(k-d) + j; k = 10 and d = 3 put row 1's first
      // column at c0 + 128.
      const u64_t t = c0 + (i << (k - d)) + j;
      u32_t* words = staging + (i * L + j) * v;
      // Results are ORed so that one failure anywhere makes the pass answer 1. Row i's leftover
      // slot lies i * stride words into the leftover area.
      failed |= output_coefficient(data + (i * L + j) * ctx.stride, t, words, pc.leftover + i * ctx.stride, pc.scratch,
                                   k, pc);
      // Only coefficients that start below the window are summarized, and only when summaries are
      // kept.
      if (pc.summaries != nullptr && t * v < pc.start) summarize(words, t, i, (i << (k - d)) * v, pc);
    }
  }
  return failed;
}

void HNT_BlockPasses::summarize(const u32_t* staging, u64_t t, u64_t i, u64_t row_start,
                                const HNT_PassContext& pc) const {
  // The row's first m = n - v words are kept as they are. Any later word below start only sets the
  // flag summary[m] when it is not all ones, since only a run of all-ones words passes a carry
  // through unchanged.
  const u64_t m = ctx.n - v, at = t * v, top = std::min(at + v, pc.start);
  u32_t* summary = pc.summaries + i * (m + 1);
  for (u64_t w = at; w < top; w++) {
    // Offsets count from the row's first word. With n = 6 and v = 2 (m = 4), the word 5 past
    // row_start sets the flag unless it is all ones.
    const u64_t offset = w - row_start;
    if (offset < m)
      summary[offset] = staging[w - at];
    else if (staging[w - at] != ~u32_t(0))
      summary[m] = 1;
  }
}

u32_t HNT_BlockPasses::output_coefficient(u32_t* point, u64_t t, u32_t* staging, u32_t* slot, u32_t* scratch, u32_t k,
                                          const HNT_PassContext& pc) const {
  const u64_t n = ctx.n, at = t * v;
  // A coefficient at or above end needs no work and counts as passing.
  if (at >= pc.end) return 0;
  // The point is multiplied by the inverse root of power 2k into scratch; a nonzero word n - 1 or
  // n fails the check.
  HNT_mul_root_inv(point, n, 2 * u64_t(k), scratch);
  if (scratch[n - 1] != 0 || scratch[n] != 0) return 1;
  // staging := slot[0, v) + coefficient[0, v); slot := slot[v, n - v) +
  // coefficient[v, n - v), then coefficient[n - v, n), one carry throughout.
  u64_t carry = 0;
  for (u64_t i = 0; i < v; i++) {
    const u64_t s = u64_t(slot[i]) + scratch[i] + carry;
    staging[i] = u32_t(s);
    carry = s >> 32;
  }
  // The middle words go to slot[0, n - 2v), moving the leftover down by v words for the next
  // coefficient of the row; this needs n >= 2v.
  for (u64_t i = 0; i < n - 2 * v; i++) {
    const u64_t s = u64_t(slot[v + i]) + scratch[v + i] + carry;
    slot[i] = u32_t(s);
    carry = s >> 32;
  }
  // The top v words have no earlier leftover, so only the carry is added to them.
  for (u64_t i = n - 2 * v; i < n - v; i++) {
    const u64_t s = u64_t(scratch[v + i]) + carry;
    slot[i] = u32_t(s);
    carry = s >> 32;
  }
  return 0;
}

HNT_SwapPlan::HNT_SwapPlan(u64_t bits, u64_t io_size_, u64_t tasks)
    : HNT_SwapPlan(HNT_Length::find(bits), io_size_, tasks) {}

HNT_SwapPlan::HNT_SwapPlan(const HNT_Length& row, u64_t io_size_, u64_t tasks) : io_size(io_size_) {
  length = row;
  HNT_Pointwise pw;
  pw.setup(length.n, nullptr);
  // Task scratch is at least the pointwise scratch and at least 8n + 64 bytes, rounded up to 64. A
  // point is stride words of 4 bytes.
  task_scratch = round64(std::max<u64_t>(pw.scratch_bytes(), 8 * length.n + 64));
  pb = length.stride * 4;
  // Starts at min(k - 2, 4) block levels; plan may raise this.
  size_for(std::min<u32_t>(length.k - 2, 4), tasks);
}

void HNT_SwapPlan::size_for(u32_t L_, u64_t tasks) {
  L = L_;
  Q = L;
  while (Q > 4 && (pb << (L - Q)) / 2 < io_size) Q--;
  u32_t R = length.k - L;
  H = 1;
  // The remaining k - L levels are split into H strided passes of at most Q levels. For example, R
  // = 13 and Q = 5 give H = 3 and R = 4, so P = 4.
  if (R > Q) {
    H = (R + Q - 1) / Q;
    R = R / H;
  }
  P = std::max<u32_t>(R, 2);
  // L - P as unsigned: when P exceeds L the bound L / 2 applies.
  const u32_t spare = P > L ? ~u32_t(0) : L - P;
  // T is bounded by L - P, by L / 2 and by ceil(log2 tasks); a single task gets no thread levels.
  T = std::min({spare, L / 2, tasks <= 1 ? 0u : ceil_log2(tasks)});
  scratch_bytes = task_scratch << T;
  leftover_bytes = round64(pb << P);
  block_bytes = round64(pb << (L + 2));
  memory_bytes = scratch_bytes + leftover_bytes + block_bytes;
  // Disk covers all 2^k points with a proportional factor plus a fixed constant, rounded down to
  // 64 bytes.
  const double disk = double(pb) * double(u64_t(1) << length.k) * 1.0316849148941514;
  disk_bytes = (u64_t(disk) + 3519551) & ~u64_t(63);
}

void HNT_SwapPlan::plan(u64_t budget, u64_t tasks) {
  const u32_t k = length.k, top = std::min<u32_t>(k - 2, 5);
  size_for(top, tasks);
  u32_t chosen = std::min<u32_t>(k - 2, 4);
  // Raising L past the default 4 only starts when level 5 fits. Levels then grow one at a time
  // until the budget is exceeded, and the last level that fit is kept.
  if (top == 5 && memory_bytes <= budget) {
    chosen = 5;
    for (u32_t l = 6; l <= k - 2; l++) {
      size_for(l, tasks);
      if (memory_bytes > budget) break;
      chosen = l;
    }
  }
  // The sizes are recomputed for the chosen level, since the loop may have left them at a level
  // over budget.
  size_for(std::min<u32_t>(k - 2, chosen), tasks);
}

void HNT_get_memory_S(u64_t& memory_bytes, u64_t& disk_bytes, u64_t bits, u64_t io_size, u64_t tasks) {
  const HNT_Build& b = hnt_build();
  u64_t memory = 0, disk = 0;
  bool covered = false;
  // Walks the rows in order, keeping the largest memory and disk, and stops at the first row whose
  // capacity holds bits.
  auto walk = [&](const HNT_LengthRow* rows, u64_t count) {
    for (u64_t i = 0; i < count; i++) {
      HNT_Length l;
      l.k = rows[i].k;
      l.c = rows[i].c;
      l.derive();
      const HNT_SwapPlan p(l, io_size, tasks);
      memory = std::max(memory, p.memory_bytes);
      disk = std::max(disk, p.disk_bytes);
      if (l.capacity >= bits) {
        covered = true;
        return;
      }
    }
  };
  walk(b.primary, b.primary_rows);
  covered = false;
  walk(b.extension.data(), b.extension.size());
  if (!covered) HNT_raise(-4);
  memory_bytes = memory;
  disk_bytes = 2 * disk;
}

}  // namespace kzp
