// Pair products with a shared forward transform.
#include "series/pair_product.h"

#include <algorithm>
#include <typeinfo>

#include "numbers/transform_products.h"

namespace tarnex {

namespace {

template <typename W>
void finish(ExactFloat<W>& out, void* extra, typename ExactFloat<W>::Transform& a,
            const typename ExactFloat<W>::Transform& b, const s64_t* e) {
  out.T = out.base;
  if (e)
    out.set_inverse_fmul(extra, a, b, *e);
  else
    out.set_inverse_fmul(extra, a, b);
}

// One transform of the larger size serves both products with three forward and
// two inverse passes; two transforms take six passes of their own sizes.
// Measured, sharing wins while the larger transform is at most a quarter
// longer than the smaller (and always when both are the same).
bool worth_sharing(const BasicTransform* a, const BasicTransform* b) {
  // Parameters compare only within one algorithm's transforms.
  if (typeid(*a) != typeid(*b)) return false;
  if (a->same_parameters(*b)) return true;
  const u64_t big = std::max(a->buffer_bytes, b->buffer_bytes);
  const u64_t small = std::min(a->buffer_bytes, b->buffer_bytes);
  return 4 * big <= 5 * small;
}

}  // namespace

template <typename W>
void exact_mul_pair(const MulContext& ctx, ExactFloat<W>& X, ExactFloat<W>& Y, const ExactFloat<W>& A,
                    const ExactFloat<W>& B, const ExactFloat<W>& C, const s64_t* x_exp) {
  using Transform = typename ExactFloat<W>::Transform;
  alignas(64) unsigned char sx[TRANSFORM_STORAGE_BYTES];
  alignas(64) unsigned char sy[TRANSFORM_STORAGE_BYTES];
  BasicTransform* tx = prepare_transform<W>(ctx, A.L + B.L, sx);
  BasicTransform* ty = prepare_transform<W>(ctx, B.L + C.L, sy);
  BasicTransform* big = A.L >= C.L ? tx : ty;
  if (worth_sharing(tx, ty)) {
    TransformHelper h(ctx, *big);
    Transform b(big, h.buffer1, B, h.extra);
    Transform a(big, h.buffer0, A, h.extra);
    finish(X, h.extra, a, b, x_exp);
    Transform c(big, h.buffer0, C, h.extra);
    finish<W>(Y, h.extra, c, b, nullptr);
    return;
  }
  {
    TransformHelper h(ctx, *tx);
    Transform b(tx, h.buffer1, B, h.extra);
    Transform a(tx, h.buffer0, A, h.extra);
    finish(X, h.extra, a, b, x_exp);
  }
  TransformHelper h(ctx, *ty);
  Transform b(ty, h.buffer1, B, h.extra);
  Transform c(ty, h.buffer0, C, h.extra);
  finish<W>(Y, h.extra, c, b, nullptr);
}

template <typename W>
void float_mul_pair(const MulContext& ctx, BigFloat<W>& X, upL_t px, BigFloat<W>& Y, upL_t py, const BigFloat<W>& A,
                    const BigFloat<W>& B, const BigFloat<W>& C) {
  using Transform = typename BigFloat<W>::Transform;
  if (A.L == 0 || B.L == 0 || C.L == 0) {
    X.set_mul_pair(ctx, px, Y, py, A, B, C);
    return;
  }
  const upL_t m = std::max(px, py);
  const upL_t lx = std::min(A.L, px) + std::min(B.L, m) + 6;
  const upL_t ly = std::min(B.L, m) + std::min(C.L, py) + 6;
  alignas(64) unsigned char sx[TRANSFORM_STORAGE_BYTES];
  alignas(64) unsigned char sy[TRANSFORM_STORAGE_BYTES];
  BasicTransform* tx = prepare_transform<W>(ctx, lx, sx);
  BasicTransform* ty = prepare_transform<W>(ctx, ly, sy);
  if (worth_sharing(tx, ty)) {
    BasicTransform* t = lx >= ly ? tx : ty;
    TransformHelper h(ctx, *t);
    Transform b = B.forward_transform(h.extra, *t, h.buffer1, m);
    Transform a = A.forward_transform(h.extra, *t, h.buffer0, px);
    X.set_inverse_fmul(h.extra, a, b, a.magnitude + b.magnitude, px);
    Transform c = C.forward_transform(h.extra, *t, h.buffer0, py);
    Y.set_inverse_fmul(h.extra, c, b, c.magnitude + b.magnitude, py);
    return;
  }
  {
    TransformHelper h(ctx, *tx);
    Transform b = B.forward_transform(h.extra, *tx, h.buffer1, px);
    Transform a = A.forward_transform(h.extra, *tx, h.buffer0, px);
    X.set_inverse_fmul(h.extra, a, b, a.magnitude + b.magnitude, px);
  }
  TransformHelper h(ctx, *ty);
  Transform b = B.forward_transform(h.extra, *ty, h.buffer1, py);
  Transform c = C.forward_transform(h.extra, *ty, h.buffer0, py);
  Y.set_inverse_fmul(h.extra, c, b, c.magnitude + b.magnitude, py);
}

template void exact_mul_pair<u32_t>(const MulContext&, ExactFloat<u32_t>&, ExactFloat<u32_t>&, const ExactFloat<u32_t>&,
                                    const ExactFloat<u32_t>&, const ExactFloat<u32_t>&, const s64_t*);
template void exact_mul_pair<u64_t>(const MulContext&, ExactFloat<u64_t>&, ExactFloat<u64_t>&, const ExactFloat<u64_t>&,
                                    const ExactFloat<u64_t>&, const ExactFloat<u64_t>&, const s64_t*);
template void float_mul_pair<u32_t>(const MulContext&, BigFloat<u32_t>&, upL_t, BigFloat<u32_t>&, upL_t,
                                    const BigFloat<u32_t>&, const BigFloat<u32_t>&, const BigFloat<u32_t>&);
template void float_mul_pair<u64_t>(const MulContext&, BigFloat<u64_t>&, upL_t, BigFloat<u64_t>&, upL_t,
                                    const BigFloat<u64_t>&, const BigFloat<u64_t>&, const BigFloat<u64_t>&);

}  // namespace tarnex
