/*
 * Implements basecase and Karatsuba products in two ways: as direct multiplier calls over a
 * context's scratch, and as a transform whose forward step copies an operand, with its length,
 * into a buffer and whose inverse multiplies the stored operands. Every size derives from b, the
 * product length in 64-bit words. The work area is two buffers plus one scratch, and that scratch
 * size is also the minimum a context must meet before a direct call runs. A full product window
 * goes straight from the kernel into out. A partial window goes through bkt_sqr_range or
 * bkt_mul_range, which form the product at the start of scratch and copy the window out.
 */
#include "multiply/bkt_multiplier.h"
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include "multiply/karatsuba.h"
#include "words/kernels.h"
#include "platform/exceptions.h"
#include "multiply/mul_context.h"

namespace kzp {

namespace {

// The kernels of each word size; empty operands give a zero product.
void kernel_sqr(u64_t* out, const u64_t* A, upL_t n, u64_t* scratch) {
  // The square has 2n words, so for n = 0 there is nothing to write.
  if (n > 0) kzb_MULB_c64i_sqr(out, A, n, scratch);
}
void kernel_sqr(u32_t* out, const u32_t* A, upL_t n, u32_t* scratch) {
  if (n > 0) kzb_MULB_c32i_sqr(A, n, out, scratch);
}
void kernel_mul(u64_t* out, const u64_t* A, upL_t na, const u64_t* B, upL_t nb, u64_t* scratch) {
  // If either operand is empty, all na + nb words are zeroed, so the output length matches that of
  // a nonempty call.
  if (na == 0 || nb == 0)
    std::fill(out, out + na + nb, u64_t(0));
  else
    kzb_MULB_c64i_mul(out, A, na, B, nb, scratch);
}
void kernel_mul(u32_t* out, const u32_t* A, upL_t na, const u32_t* B, upL_t nb, u32_t* scratch) {
  if (na == 0 || nb == 0)
    std::fill(out, out + na + nb, u32_t(0));
  else
    kzb_MULB_c32i_mul(A, na, B, nb, out, scratch);
}

// 8 + 8b rounded up to a multiple of 64 (the length word plus b 64-bit words); b = 8 gives 72,
// rounded to 128.
u64_t bkt_buffer_bytes(u64_t b) { return (8 * b + 71) & ~u64_t(63); }
u64_t bkt_scratch_bytes(u64_t b) {
  u64_t c_sqr = kzp_kscratch_sum((upL_t)b, (upL_t)kzp_c64i_sqr_threshold);
  // Below the multiply threshold this term is zero, so the square term alone sets the maximum.
  u64_t f_mul = b < kzp_c64i_mul_threshold ? 0 : 16 * b + 8 * kzp_kscratch_sum((upL_t)b, (upL_t)kzp_c64i_mul_threshold);
  return 24 * b + std::max(8 * c_sqr, f_mul) + 8;
}
// 32-bit words pair into 64-bit ones, rounded up: n = 5 gives 3.
u64_t bkt_words64(upL_t n, int word_bits) { return word_bits == 64 ? n : ((u64_t)n + 1) / 2; }

// The stored operand of a buffer: its length word, then its words.
template <typename W>
upL_t stored_length(const void* buf) {
  return (upL_t) * static_cast<const W*>(buf);
}
template <typename W>
const W* stored_words(const void* buf) {
  return static_cast<const W*>(buf) + 1;
}

}  // namespace

u64_t bkt_memory_bytes(u64_t b) { return 2 * bkt_buffer_bytes(b) + bkt_scratch_bytes(b); }

template <typename W>
void bkt_sqr_range(W* out, upL_t start, upL_t end, const W* A, upL_t n, W* scratch) {
  if (end <= start) return;
  // Example: n = 10, start = 14, end = 20 gives k = 4, so the top 6 words of A remain and the
  // window becomes [6, 12) of their square.
  if (start > n) {
    // Words below start - n feed only product words below the window.
    upL_t k = start - n;
    A += k;
    n -= k;
    start -= 2 * k;
    end -= 2 * k;
  }
  // Words of A at or above end reach only product words at or above end, so at most end words are
  // squared; the 2m-word product sits at scratch with the kernel's own scratch after it.
  upL_t m = std::min(end, n);
  // An empty operand leaves no product, so the window is zeroed.
  if (m == 0) {
    std::fill(out, out + (end - start), W(0));
    return;
  }
  kernel_sqr(scratch, A, m, scratch + 2 * m);
  // Only the window leaves scratch; the other product words are discarded.
  std::memcpy(out, scratch + start, (end - start) * sizeof(W));
}

template <typename W>
void bkt_mul_range(W* out, upL_t start, upL_t end, const W* A, upL_t na, const W* B, upL_t nb, W* scratch) {
  if (end <= start) return;
  // L the longer operand (the first on equal lengths), S the shorter.
  const W* L = A;
  const W* S = B;
  upL_t nl = na, ns = nb;
  if (nl < ns) {
    std::swap(L, S);
    std::swap(nl, ns);
  }
  // Example: na = 10, nb = 4, start = 7, end = 14 gives k = 3, j = 0: the top 7 words of A times
  // all of B, window [4, 11) of that 11-word product.
  if (start > ns) {
    upL_t k = start - ns;
    // S loses words only when start also exceeds the longer length.
    upL_t j = start > nl ? start - nl : 0;
    L += k;
    nl -= k;
    S += j;
    ns -= j;
    start -= k + j;
    end -= k + j;
  }
  // Words at or above end cannot reach the window.
  if (nl > end) {
    nl = end;
    // ns never exceeds nl, so after capping S is still no longer than L.
    ns = std::min(ns, end);
  }
  // The longer operand goes first; the product takes nl + ns words at scratch, with the kernel
  // scratch after it.
  kernel_mul(scratch, L, nl, S, ns, scratch + nl + ns);
  std::memcpy(out, scratch + start, (end - start) * sizeof(W));
}

// Explicit instantiations for both word sizes, since the header declares only the templates.
template void bkt_sqr_range<u32_t>(u32_t*, upL_t, upL_t, const u32_t*, upL_t, u32_t*);
template void bkt_sqr_range<u64_t>(u64_t*, upL_t, upL_t, const u64_t*, upL_t, u64_t*);
template void bkt_mul_range<u32_t>(u32_t*, upL_t, upL_t, const u32_t*, upL_t, const u32_t*, upL_t, u32_t*);
template void bkt_mul_range<u64_t>(u64_t*, upL_t, upL_t, const u64_t*, upL_t, const u64_t*, upL_t, u64_t*);

BKT_Transform::BKT_Transform(upL_t n, int word_bits) {
  // Every size comes from b, so a 32-bit n = 5 and a 64-bit n = 3 give the same sizes.
  length_bits = (u64_t)word_bits * n;
  b = bkt_words64(n, word_bits);
  buffer_bytes = bkt_buffer_bytes(b);
  scratch_bytes = bkt_scratch_bytes(b);
}

namespace {

template <typename W>
void bkt_forward(const BKT_Transform& t, void* buf, const W* in, upL_t n) {
  // The buffer holds b 64-bit words after the length word: a longer operand
  // would run past it.
  const u64_t capacity = 64 * t.b;
  // Example: b = 3 holds 192 bits, so five 32-bit words (160 bits) fit and seven (224 bits) are
  // refused.
  if ((u64_t)n * (8 * sizeof(W)) > capacity) fatal_ConvolutionTooSmall("BKT", (u64_t)n * (8 * sizeof(W)), capacity);
  W* p = static_cast<W*>(buf);
  // The length takes one word of the operand's own size, so the data starts 4 bytes in for 32-bit
  // words and 8 bytes in for 64-bit words.
  p[0] = (W)n;
  std::memcpy(p + 1, in, n * sizeof(W));
}

template <typename W>
void bkt_inverse_fsqr(void* buf, W* out, upL_t start, upL_t end, void* scratch) {
  const upL_t n = stored_length<W>(buf);
  // An empty stored operand writes nothing, even to a nonempty window.
  if (n == 0) return;
  const W* A = stored_words<W>(buf);
  W* s = static_cast<W*>(scratch);
  // The full window needs no copy, because the kernel writes into out directly.
  if (start == 0 && end == 2 * n)
    kernel_sqr(out, A, n, s);
  else
    bkt_sqr_range(out, start, end, A, n, s);
}

template <typename W>
void bkt_inverse_fmul(const void* bufA, const void* bufB, W* out, upL_t start, upL_t end, void* scratch) {
  const upL_t na = stored_length<W>(bufA);
  const upL_t nb = stored_length<W>(bufB);
  if (na == 0 || nb == 0) {
    // The zero product: the window's words, and nothing beyond them.
    if (end > start) std::fill(out, out + (end - start), W(0));
    return;
  }
  const W* A = stored_words<W>(bufA);
  const W* B = stored_words<W>(bufB);
  W* s = static_cast<W*>(scratch);
  if (start == 0 && end == na + nb)
    kernel_mul(out, A, na, B, nb, s);
  else
    bkt_mul_range(out, start, end, A, na, B, nb, s);
}

}  // namespace

// The scratch argument is unused: forward only copies.
void BKT_Transform::forward(void* buf, const u64_t* in, upL_t n, void*) { bkt_forward(*this, buf, in, n); }
void BKT_Transform::forward(void* buf, const u32_t* in, upL_t n, void*) { bkt_forward(*this, buf, in, n); }
void BKT_Transform::inverse_fsqr(void* buf, u64_t* out, upL_t start, upL_t end, void* scratch) {
  bkt_inverse_fsqr(buf, out, start, end, scratch);
}
void BKT_Transform::inverse_fsqr(void* buf, u32_t* out, upL_t start, upL_t end, void* scratch) {
  bkt_inverse_fsqr(buf, out, start, end, scratch);
}
void BKT_Transform::inverse_fmul(void* bufA, const void* bufB, u64_t* out, upL_t start, upL_t end, void* scratch) {
  bkt_inverse_fmul(bufA, bufB, out, start, end, scratch);
}
void BKT_Transform::inverse_fmul(void* bufA, const void* bufB, u32_t* out, upL_t start, upL_t end, void* scratch) {
  bkt_inverse_fmul(bufA, bufB, out, start, end, scratch);
}
bool BKT_Transform::same_parameters(const BasicTransform& other) const {
  // Only another BKT transform with equal b matches; word size is not compared, because b already
  // folds it in.
  const auto* o = dynamic_cast<const BKT_Transform*>(&other);
  return o != nullptr && o->b == b;
}

template <typename W>
upL_t BKT_Multiplier<W>::get_memory(upL_t n, upL_t) const {
  // The task count is ignored, since one product needs the same work area whatever the number of
  // tasks.
  return memory_size(bkt_memory_bytes(bkt_words64(n, 8 * sizeof(W))));
}

template <typename W>
BasicTransform* BKT_Multiplier<W>::make_transform(void* storage, upL_t n, upL_t) const {
  // The transform is built in place in the caller's storage; null storage yields a null transform.
  if (storage == nullptr) return nullptr;
  return new (storage) BKT_Transform(n, 8 * sizeof(W));
}

template <typename W>
BasicTransform* BKT_Multiplier<W>::make_transform(const MulContext&, void* storage, upL_t n) const {
  // ctx is not consulted, and the task count passed on is ignored by the overload.
  return make_transform(storage, n, 1);
}

// The direct products run the kernels of the transform's inverse over ctx's
// scratch, so they need the transform's scratch part (not its two buffers): a
// context with less is refused before anything is written.
template <typename W>
W* BKT_Multiplier<W>::checked_scratch(const MulContext& ctx, upL_t product_words) const {
  // Example: a 32-bit square of 5 words is checked against b = 5, its 10-word product counted in
  // 64-bit words.
  if (ctx.scratch_bytes < bkt_scratch_bytes(bkt_words64(product_words, 8 * sizeof(W))))
    kz_exception(0, "Buffer is too small.").fire();
  return static_cast<W*>(ctx.scratch);
}

template <typename W>
void BKT_Multiplier<W>::sqr(const MulContext& ctx, W* out, const W* in, upL_t n) const {
  // The minimum is set by the product length 2n, not by the operand length.
  kernel_sqr(out, in, n, checked_scratch(ctx, 2 * n));
}

template <typename W>
void BKT_Multiplier<W>::mul(const MulContext& ctx, W* out, const W* a, upL_t na, const W* b, upL_t nb) const {
  kernel_mul(out, a, na, b, nb, checked_scratch(ctx, na + nb));
}

template <typename W>
void BKT_Multiplier<W>::sqr_range(const MulContext& ctx, W* out, upL_t start, upL_t end, const W* in, upL_t n) const {
  bkt_sqr_range(out, start, end, in, n, checked_scratch(ctx, 2 * n));
}

template <typename W>
void BKT_Multiplier<W>::mul_range(const MulContext& ctx, W* out, upL_t start, upL_t end, const W* a, upL_t na,
                                  const W* b, upL_t nb) const {
  bkt_mul_range(out, start, end, a, na, b, nb, checked_scratch(ctx, na + nb));
}

// Both word sizes are instantiated here for the header's class template.
template class BKT_Multiplier<u32_t>;
template class BKT_Multiplier<u64_t>;

// make_transform places the object in storage of this size, so it must fit.
static_assert(sizeof(BKT_Transform) <= TRANSFORM_STORAGE_BYTES);

}  // namespace kzp
