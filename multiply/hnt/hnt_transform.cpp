/*
 * Builds the in-memory HNT transform on a row that HNT_Length::find chooses or the caller gives;
 * plan then turns the task count into fork levels and the scratch and buffer sizes. forward cuts
 * the input into points and runs the forward levels, through the column and block drivers when k >
 * 4 and forking is allowed, else in one serial call. Both inverses go through the inverse
 * template: a lambda runs the pointwise step and inverse levels, then the output columns run, a
 * failed coefficient raises code 1, and the row boundaries are added. HNT_transform_memory sizes
 * the largest row a product up to bits may use.
 */
#include "multiply/hnt/hnt_transform.h"
#include <algorithm>
#include "multiply/hnt/hnt_drivers.h"
#include "multiply/hnt/hnt_levels.h"
#include "platform/errors.h"

namespace kzp {

HNT_Transform::HNT_Transform(u64_t bits, u64_t tasks_, const LookupTables* tables, BasicParallelizer* framework,
                             const HNT_Build& build)
    : HNT_Transform(HNT_Length::find(bits, build), bits, tasks_, tables, framework, build) {}

HNT_Transform::HNT_Transform(const HNT_Length& row, u64_t bits, u64_t tasks_, const LookupTables* tables,
                             BasicParallelizer* framework, const HNT_Build& build) {
  length = row;
  length_bits = bits;
  ctx.n = length.n;
  ctx.stride = length.stride;
  ctx.pointwise.setup(length.n, tables, build);
  // The larger of the pointwise scratch and 8n + 64 bytes, rounded up to 64, e.g. n 100 gives 864,
  // then 896.
  ctx.task_scratch = (std::max<u64_t>(ctx.pointwise.scratch_bytes(), 8 * length.n + 64) + 63) & ~u64_t(63);
  ctx.framework = framework;
  plan(tasks_, build);
}

void HNT_Transform::plan(u64_t tasks_, const HNT_Build& build) {
  const u32_t k = length.k;
  if (k < 4) assertion_failure("Invalid Function Parameters:   ", "", "");
  u64_t want = tasks_ == 0 ? 1 : tasks_;
  u32_t t = 0;
  while ((u64_t(1) << t) < want) t++;
  t = std::min(t, k);
  thread_levels = t;
  tasks = std::min(u64_t(1) << t, want);
  const u32_t R = HNT_block_levels(length.n, k, build);
  // E.g. k 20 and R 12 give inverse_levels min(6, 12) = 6 and output_forks min((20 - 6) / 2 + 1,
  // t) = min(8, t).
  inverse_levels = std::min(k / 4 + 1, R);
  output_forks = std::min((k - inverse_levels) / 2 + 1, t);
  // 2^t task slices even when tasks is below 2^t.
  scratch_bytes = ctx.task_scratch << t;
  // stride words for each of the 2^k points, 4 bytes a word, rounded up to 64.
  buffer_bytes = (length.stride * (u64_t(1) << k) * 4 + 63) & ~u64_t(63);
}

void HNT_Transform::forward(void* buf, const u32_t* in, upL_t n, void* scratch) {
  const HNT_Input input{in, n, length.v, length.n};
  u32_t* data = (u32_t*)buf;
  u32_t* S = (u32_t*)scratch;
  const u32_t k = length.k;
  if (k > 4 && thread_levels > 0) {
    const u32_t R = HNT_block_levels(length.n, k), m = k - R;
    // The input columns run R levels over 2^m columns, then 2^R blocks of 2^m points finish the
    // other m levels.
    HNT_forward_input_columns(ctx, input, R, 0, u64_t(1) << m, S, data, u64_t(1) << m, length.c, thread_levels);
    HNT_forward_blocks(ctx, m, u64_t(1) << R, S, data, thread_levels);
    return;
  }
  // Serial path: all k levels fused with the input in one call.
  HNT_forward_input(ctx, input, 0, k, S, data, 1, 0);
}

HNT_Output HNT_Transform::output_record(u32_t* out, upL_t start, upL_t end) const {
  HNT_Output o;
  o.words = out;
  o.end = end;
  o.start = start;
  o.v = length.v;
  o.k = length.k;
  o.n = length.n;
  o.stride = length.stride;
  return o;
}

// pointwise(a, count, data, t) runs the pointwise step and the inverse levels of
// `count` blocks of 2^a points; the output columns and the boundaries follow.
template <typename Pointwise>
void HNT_Transform::inverse(u32_t* data, u32_t* out, upL_t start, upL_t end, u32_t* S, const Pointwise& pointwise) {
  const HNT_Output output = output_record(out, start, end);
  const u32_t k = length.k;
  u32_t failed = 0;
  u32_t levels = 0;
  if (k > 4 && thread_levels > 0) {
    const u32_t B = inverse_levels;
    // Pointwise step and inverse levels on 2^B blocks of 2^(k-B) points, then B column levels with
    // output_forks forks, so B + output_forks levels go to add_boundaries.
    pointwise(k - B, u64_t(1) << B, data, thread_levels);
    failed = HNT_inverse_output_columns(ctx, output, B, 0, u64_t(1) << (k - B), S, data, u64_t(1) << (k - B), length.c,
                                        output_forks);
    levels = B + output_forks;
  } else {
    // The serial core: rows of the fused kernel, then the output columns in
    // order (only column 0 without the not-first flag).
    const u32_t R = HNT_block_levels(length.n, k), m = k - R;
    pointwise(m, u64_t(1) << R, data, 0);
    failed = HNT_inverse_output_columns(ctx, output, R, 0, u64_t(1) << m, S, data, u64_t(1) << m, length.c, 0);
    levels = R;
  }
  // The raise comes before the boundaries are added.
  if (failed != 0) HNT_raise(1);
  output.add_boundaries(data, levels);
}

void HNT_Transform::inverse_fsqr(void* buf, u32_t* out, upL_t start, upL_t end, void* scratch) {
  u32_t* S = (u32_t*)scratch;
  inverse((u32_t*)buf, out, start, end, S,
          [&](u32_t a, u64_t count, u32_t* data, u32_t t) { HNT_sqr_inverse_blocks(ctx, a, count, S, data, t); });
}

void HNT_Transform::inverse_fmul(void* bufA, const void* bufB, u32_t* out, upL_t start, upL_t end, void* scratch) {
  u32_t* S = (u32_t*)scratch;
  const u32_t* B = (const u32_t*)bufB;
  inverse((u32_t*)bufA, out, start, end, S,
          [&](u32_t a, u64_t count, u32_t* data, u32_t t) { HNT_mul_inverse_blocks(ctx, a, count, S, data, B, t); });
}

bool HNT_Transform::same_parameters(const BasicTransform& other) const {
  // dynamic_cast makes another kind of transform compare unequal.
  const HNT_Transform* o = dynamic_cast<const HNT_Transform*>(&other);
  return o != nullptr && o->length.k == length.k && o->length.c == length.c;
}

u64_t HNT_transform_memory(u64_t bits, u64_t tasks, const HNT_Build& build) {
  // Called only for its error: code -4 when no row holds bits, before any row is walked.
  HNT_Length::find(bits, build);
  u64_t largest = 0;
  auto walk = [&](const HNT_LengthRow* rows, u64_t count) {
    for (u64_t i = 0; i < count; i++) {
      HNT_Length row;
      row.k = rows[i].k;
      row.c = rows[i].c;
      row.derive();
      const u64_t cap = row.capacity;
      const HNT_Transform t(row, cap, tasks, nullptr, nullptr, build);
      largest = std::max(largest, t.scratch_bytes + 2 * t.buffer_bytes);
      // Each table stops after its first row holding bits, that row included; the sizing-only
      // transform has no tables or framework.
      if (cap >= bits) break;
    }
  };
  walk(build.primary, build.primary_rows);
  walk(build.extension.data(), build.extension.size());
  return largest;
}

}  // namespace kzp
