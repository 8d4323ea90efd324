/*
 * Drives the hybrid NTT's transforms over strided data by recursion and splits the work across a
 * parallel framework. At t thread levels, work is halved with fork, and the second half gets
 * scratch offset by task_scratch * 2^(t-1), so each of the 2^t tasks has its own scratch. Pieces
 * longer than 16 points are split by HNT_block_levels into 2^R-point columns and 2^m-point rows.
 * The forward runs columns before rows, and the inverses run rows before columns, so an inverse
 * retraces the forward's steps in reverse. Without a framework, every fork runs its halves in turn
 * on the calling thread.
 */
#include "multiply/hnt/hnt_drivers.h"
#include "multiply/hnt/hnt_levels.h"
#include "multiply/hnt/hnt_parameters.h"
#include "platform/parallel/parallel.h"

namespace kzp {

namespace {

template <typename F>
struct Task final : BasicAction {
  // Holds only a reference to the callable, which lives in the calling frame.
  const F& f;
  explicit Task(const F& f_) : f(f_) {}
  void run() override { f(); }
};

// Runs both halves of a fork, at once when there is a framework.
template <typename F1, typename F2>
void fork(const HNT_Context& ctx, const F1& first, const F2& second) {
  // Without a framework the halves run in turn, first and then second.
  if (ctx.framework == nullptr) {
    first();
    second();
    return;
  }
  Task<F1> a(first);
  Task<F2> b(second);
  ctx.framework->run_two(a, b);
}

// The scratch of the second half of a fork at t thread levels.
u32_t* second_scratch(const HNT_Context& ctx, u32_t* scratch, u32_t t) {
  // At t levels the caller's scratch spans 2^t task scratches and the second half takes the upper
  // 2^(t-1); t = 2 offsets it by 2 * task_scratch bytes.
  return (u32_t*)((char*)scratch + (ctx.task_scratch << (t - 1)));
}

// The twist step of a 2^a-point transform: n = 8 and a = 4 give 1024 / 16 = 64.
u64_t root_step(const HNT_Context& ctx, u32_t a) { return (128 * ctx.n) >> a; }

// The columns (twist_step > 0) or rows (twist_step 0) of both directions: count
// pieces of 2^a points at stride s, piece i at point i * step with twist
// e + i * twist_step. A piece longer than 16 points with thread levels left is
// cut by the column rule, the forward doing its columns first, the inverse its
// rows first.
template <bool INV>
void pieces(const HNT_Context& ctx, u32_t a, u64_t count, u32_t* scratch, u32_t* data, u64_t s, u64_t step, u64_t e,
            u64_t twist_step, u32_t t) {
  const auto serial = INV ? HNT_inverse_strided : HNT_forward_strided;
  const u64_t W = ctx.stride;
  if (t == 0) {
    // With no thread levels the pieces run in turn; piece i starts i * step points in and is
    // twisted by i * twist_step more.
    for (u64_t i = 0; i < count; i++) serial(ctx, a, scratch, data + i * step * W, s, e + i * twist_step);
    return;
  }
  // Several pieces are split in half between two tasks before any single piece is cut.
  if (count > 1) {
    const u64_t h = count / 2;
    fork(
        ctx, [&] { pieces<INV>(ctx, a, h, scratch, data, s, step, e, twist_step, t - 1); },
        [&] {
          pieces<INV>(ctx, a, count - h, second_scratch(ctx, scratch, t), data + h * step * W, s, step,
                      e + h * twist_step, twist_step, t - 1);
        });
    return;
  }
  if (count == 0) return;
  // Pieces of at most 16 points are not cut further.
  if (a <= 4) {
    serial(ctx, a, scratch, data, s, e);
    return;
  }
  // A 2^a-point piece becomes 2^m columns of 2^R points at stride s*2^m, then 2^R rows of 2^m
  // points. If HNT_block_levels gives R = 5 for a = 8, that is 8 columns of 32 points and 32 rows
  // of 8 points.
  const u32_t R = HNT_block_levels(ctx.n, a), m = a - R;
  // Column j starts at point j*s with twist e + j * root_step(a). The rows are contiguous at
  // stride s, take the twist e * 2^R, and have no twist step between them.
  const auto columns = [&] { pieces<INV>(ctx, R, u64_t(1) << m, scratch, data, s << m, s, e, root_step(ctx, a), t); };
  const auto rows = [&] { pieces<INV>(ctx, m, u64_t(1) << R, scratch, data, s, s << m, e << R, 0, t); };
  // The inverse retraces the forward in reverse order: rows first, then columns.
  if constexpr (INV) {
    rows();
    columns();
  } else {
    columns();
    rows();
  }
}

}  // namespace

void HNT_forward_recursive(const HNT_Context& ctx, u32_t a, u64_t count, u32_t* scratch, u32_t* data, u64_t s,
                           u64_t col_step, u64_t e, u64_t twist_step, u32_t t) {
  pieces<false>(ctx, a, count, scratch, data, s, col_step, e, twist_step, t);
}

void HNT_forward_rows(const HNT_Context& ctx, u32_t a, u64_t count, u32_t* scratch, u32_t* data, u64_t s,
                      u64_t row_step, u64_t e, u32_t t) {
  // Rows get the twist e and no step between pieces.
  pieces<false>(ctx, a, count, scratch, data, s, row_step, e, 0, t);
}

void HNT_inverse_recursive(const HNT_Context& ctx, u32_t a, u64_t count, u32_t* scratch, u32_t* data, u64_t s,
                           u64_t col_step, u64_t e, u64_t twist_step, u32_t t) {
  pieces<true>(ctx, a, count, scratch, data, s, col_step, e, twist_step, t);
}

void HNT_inverse_rows(const HNT_Context& ctx, u32_t a, u64_t count, u32_t* scratch, u32_t* data, u64_t s,
                      u64_t row_step, u64_t e, u32_t t) {
  pieces<true>(ctx, a, count, scratch, data, s, row_step, e, 0, t);
}

void HNT_forward_blocks(const HNT_Context& ctx, u32_t a, u64_t count, u32_t* scratch, u32_t* data, u32_t t) {
  // count contiguous blocks of 2^a points each, stride * 2^a words apart.
  const u64_t size = ctx.stride << a;
  if (count == 0) return;
  if (count == 1) {
    // A single block with thread levels left is cut. Its 2^m columns of 2^R points run in parallel
    // through the recursive driver, then its 2^R rows run as blocks of 2^m points.
    if (t > 0 && a > 4) {
      const u32_t R = HNT_block_levels(ctx.n, a), m = a - R;
      HNT_forward_recursive(ctx, R, u64_t(1) << m, scratch, data, u64_t(1) << m, 1, 0, root_step(ctx, a), t);
      HNT_forward_blocks(ctx, m, u64_t(1) << R, scratch, data, t);
    } else {
      HNT_forward_contiguous(ctx, a, scratch, data);
    }
    return;
  }
  // Several blocks are halved between tasks while thread levels remain; otherwise they run one by
  // one.
  if (t > 0 && a > 4) {
    const u64_t h = count / 2;
    fork(
        ctx, [&] { HNT_forward_blocks(ctx, a, h, scratch, data, t - 1); },
        [&] { HNT_forward_blocks(ctx, a, count - h, second_scratch(ctx, scratch, t), data + h * size, t - 1); });
    return;
  }
  for (u64_t i = 0; i < count; i++) HNT_forward_contiguous(ctx, a, scratch, data + i * size);
}

void HNT_sqr_inverse_blocks(const HNT_Context& ctx, u32_t a, u64_t count, u32_t* scratch, u32_t* data, u32_t t) {
  const u64_t size = ctx.stride << a;
  if (count == 0) return;
  if (count == 1) {
    if (t > 0 && a > 4) {
      const u32_t R = HNT_block_levels(ctx.n, a), m = a - R;
      // The reverse of HNT_forward_blocks: the rows' contiguous square-and-inverse runs before the
      // columns' inverse.
      HNT_sqr_inverse_blocks(ctx, m, u64_t(1) << R, scratch, data, t);
      HNT_inverse_recursive(ctx, R, u64_t(1) << m, scratch, data, u64_t(1) << m, 1, 0, root_step(ctx, a), t);
    } else {
      HNT_sqr_inverse_contiguous(ctx, a, scratch, data);
    }
    return;
  }
  if (t > 0 && a > 4) {
    const u64_t h = count / 2;
    fork(
        ctx, [&] { HNT_sqr_inverse_blocks(ctx, a, h, scratch, data, t - 1); },
        [&] { HNT_sqr_inverse_blocks(ctx, a, count - h, second_scratch(ctx, scratch, t), data + h * size, t - 1); });
    return;
  }
  for (u64_t i = 0; i < count; i++) HNT_sqr_inverse_contiguous(ctx, a, scratch, data + i * size);
}

void HNT_mul_inverse_blocks(const HNT_Context& ctx, u32_t a, u64_t count, u32_t* scratch, u32_t* A, const u32_t* B,
                            u32_t t) {
  const u64_t size = ctx.stride << a;
  if (count == 0) return;
  if (count == 1) {
    if (t > 0 && a > 4) {
      const u32_t R = HNT_block_levels(ctx.n, a), m = a - R;
      // Runs as the square does, with A and B cut at the same offsets so matching points stay
      // paired; the result goes to A.
      HNT_mul_inverse_blocks(ctx, m, u64_t(1) << R, scratch, A, B, t);
      HNT_inverse_recursive(ctx, R, u64_t(1) << m, scratch, A, u64_t(1) << m, 1, 0, root_step(ctx, a), t);
    } else {
      HNT_mul_inverse_contiguous(ctx, a, scratch, A, B);
    }
    return;
  }
  if (t > 0 && a > 4) {
    const u64_t h = count / 2;
    fork(
        ctx, [&] { HNT_mul_inverse_blocks(ctx, a, h, scratch, A, B, t - 1); },
        [&] {
          HNT_mul_inverse_blocks(ctx, a, count - h, second_scratch(ctx, scratch, t), A + h * size, B + h * size, t - 1);
        });
    return;
  }
  for (u64_t i = 0; i < count; i++) HNT_mul_inverse_contiguous(ctx, a, scratch, A + i * size, B + i * size);
}

void HNT_forward_input_columns(const HNT_Context& ctx, const HNT_Input& input, u32_t a, u64_t first, u64_t count,
                               u32_t* scratch, u32_t* data, u64_t s, u64_t c, u32_t t) {
  if (t > 0 && count > 1) {
    const u64_t h = count / 2;
    fork(
        ctx, [&] { HNT_forward_input_columns(ctx, input, a, first, h, scratch, data, s, c, t - 1); },
        [&] {
          HNT_forward_input_columns(ctx, input, a, first + h, count - h, second_scratch(ctx, scratch, t), data, s, c,
                                    t - 1);
        });
    return;
  }
  // Column i starts at point i and has twist i * c; the columns are split between tasks while
  // thread levels remain.
  for (u64_t i = first; i < first + count; i++)
    HNT_forward_input(ctx, input, i, a, scratch, data + i * ctx.stride, s, i * c);
}

u32_t HNT_inverse_output_columns(const HNT_Context& ctx, const HNT_Output& output, u32_t a, u64_t first, u64_t count,
                                 u32_t* scratch, u32_t* data, u64_t s, u64_t c, u32_t f) {
  if (f > 0 && count > 1) {
    const u64_t h = count / 2;
    u32_t r1 = 0, r2 = 0;
    fork(
        ctx, [&] { r1 = HNT_inverse_output_columns(ctx, output, a, first, h, scratch, data, s, c, f - 1); },
        [&] {
          r2 = HNT_inverse_output_columns(ctx, output, a, first + h, count - h, second_scratch(ctx, scratch, f), data,
                                          s, c, f - 1);
        });
    // The halves' results are ORed so that a failure in either is reported.
    return r1 | r2;
  }
  u32_t failed = 0;
  for (u64_t i = first; i < first + count; i++)
    failed |= HNT_inverse_output(ctx, output, i, i != first, a, scratch, data + i * ctx.stride, s, i * c);
  return failed;
}

}  // namespace kzp
