// Products and squares of BigFloats to a precision: the basecase and the
// registry's windowed products, and products split into forward transforms and
// an inverse over a window, so that a transformed operand can serve several
// products and a product may wrap around a transform shorter than itself.
#include "numbers/transform_products.h"
#include "numbers/float_helpers.h"
#include "numbers/word_passes.h"

#include <cstring>

#include "words/kernels.h"
#include "numbers/record_errors.h"
#include "platform/word_mul.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {

namespace {

// Picks, by word type, the registry dispatcher that builds a transform for products of n words
// inside caller-provided storage; prepare_transform reaches the registry only through it.
template <typename W>
struct Ram;

template <>
struct Ram<u64_t> {
  static BasicTransform* transform(void* storage, const MulContext& ctx, upL_t n) {
    return RamMul64_dispatch_transform(storage, ctx, n);
  }
};

template <>
struct Ram<u32_t> {
  static BasicTransform* transform(void* storage, const MulContext& ctx, upL_t n) {
    return RamMul32_dispatch_transform(storage, ctx, n);
  }
};

// Set-up failures are thrown as a code-0 exception marked to be printed, so a caller up the stack
// can catch them.
[[noreturn]] void throw_code0(const char* message) {
  kz_exception e(0, message);
  e.title = "Generic Exception";
  e.action = ACTION_PRINT_THROW;
  throw e;
}

// Prints both window ends before stopping, so a wrapped window can be traced: ie is the top of the
// words the transform forms, te the top the caller asked for.
[[noreturn]] void truncated_range(s64_t ie, s64_t te, const char* text) {
  Console::println_padded_s(8, "ie = ", ie);
  Console::println_padded_s(8, "te = ", te);
  fatal_error(text);
}

// The windowed product of A and B cut to q words each; shared by set_mul and
// set_mul_crt, which differ only in the registry product they call.
template <typename W, bool CRT>
void mul_to_precision(BigFloat<W>& Z, const MulContext& ctx, const BigFloat<W>& A, const BigFloat<W>& B, upL_t p) {
  // A zero factor gives zero before any words are cut or any buffer is checked.
  if (A.L == 0 || B.L == 0) {
    make_zero(Z);
    return;
  }
  // Each factor keeps its top q = p + 2 words. With p = 5 and A.L = 10, a skips A's 3 lowest words
  // and ea grows by 3, so the value's position is unchanged.
  const upL_t q = p + 2;
  upL_t LA = A.L, LB = B.L;
  const W* a = A.T;
  const W* b = B.T;
  s64_t ea = A.exp, eb = B.exp;
  if (LA > q) {
    a += LA - q;
    ea += (s64_t)(LA - q);
    LA = q;
  }
  if (LB > q) {
    b += LB - q;
    eb += (s64_t)(LB - q);
    LB = q;
  }
  // Only the top keep words of the total-word product are stored. With LA = LB = 7 and q = 7,
  // total is 14, keep is 7 and skip is 7, so Z.exp becomes ea + eb + 7.
  const upL_t total = LA + LB;
  const upL_t keep = total < q ? total : q;
  const upL_t skip = total - keep;
  // When skip is 0, keep equals total, so this check also covers the full basecase product below.
  if (Z.AL < keep) buffer_too_small("BigFloat::set_mul()", Z.AL, keep);
  const u8_t s = A.sign == B.sign ? 1 : 0;
  Z.T = Z.base;
  // The registry's range product forms only words [skip, total). The basecase branch is reached
  // only when skip is 0, where it writes all total words.
  if (skip > 0 || (LA >= 10 && LB >= 10)) {
    if constexpr (CRT && sizeof(W) == 8)
      RamMul64_dispatch_mul_crt(ctx, Z.T, skip, total, a, LA, b, LB);
    else
      RamMul_dispatch_mul_range(ctx, Z.T, skip, total, a, LA, b, LB);
  } else {
    // The longer operand goes first. After the swap, LA == 1 means both factors are single words.
    if (LA < LB) {
      std::swap(a, b);
      std::swap(LA, LB);
    }
    if (LA == 1) {
      W hi;
      Z.T[0] = mul_wide(a[0], b[0], hi);
      Z.T[1] = hi;
    } else if constexpr (sizeof(W) == 8) {
      kzb_MULB_c64i_mulB(Z.T, a, LA, b, LB);
    } else {
      kzb_MULB_c32i_mulB(Z.T, a, LA, b, LB);
    }
  }
  Z.sign = s;
  Z.exp = ea + eb + (s64_t)skip;
  Z.L = keep;
  // Only the single top word is tested. A zero there shortens the result by one word, and a
  // product that was all zero becomes the empty float.
  if (Z.T[Z.L - 1] == 0) Z.L--;
  if (Z.L == 0) make_zero(Z);
}

}  // namespace

// The transform's length in bits must not exceed what the lookup tables were built for.
void check_transform_table(const LookupTables* tables, const BasicTransform& t) {
  if (tables->size < t.length_bits) throw_code0("Lookup table is too small.");
}

template <typename W>
BasicTransform* prepare_transform(const MulContext& ctx, upL_t n, void* storage) {
  BasicTransform* t = Ram<W>::transform(storage, ctx, n);
  check_transform_table(ctx.tables, *t);
  // The working memory must hold the same layout TransformHelper carves out: two transform buffers
  // followed by the transform's own scratch.
  if (ctx.scratch_bytes < 2 * t->buffer_bytes + t->scratch_bytes) throw_code0("Buffer is too small.");
  return t;
}

template BasicTransform* prepare_transform<u32_t>(const MulContext&, upL_t, void*);
template BasicTransform* prepare_transform<u64_t>(const MulContext&, upL_t, void*);

// Splits the context's scratch memory, in this order, into buffer0, buffer1 and extra, each sized
// from the transform.
TransformHelper::TransformHelper(const MulContext& ctx, BasicTransform& t) : transform(&t) {
  const u64_t need = 2 * t.buffer_bytes + t.scratch_bytes;
  if (ctx.scratch_bytes < need) buffer_too_small("TransformHelper::TransformHelper()", ctx.scratch_bytes, need);
  char* s = static_cast<char*>(ctx.scratch);
  buffer0 = s;
  buffer1 = s + t.buffer_bytes;
  extra = s + 2 * t.buffer_bytes;
}

template <typename W>
typename BigFloat<W>::Transform BigFloat<W>::forward_transform(void* extra, BasicTransform& transform, void* buffer,
                                                               upL_t p) const {
  // Transforms the top min(L, p + 2) words. With exp = -10, L = 20 and p = 8, k is 10, r.exp is 0
  // and magnitude is 10, which is exp + L of the uncut source.
  const upL_t k = L < p + 2 ? L : p + 2;
  if (transform_words<W>(transform) < k) assertion_failure("Invalid Function Parameters:   ", "", "");
  Transform r;
  r.buffer = buffer;
  r.transform = &transform;
  r.exp = exp + (s64_t)(L - k);
  r.L = k;
  r.sign = sign;
  r.magnitude = exp + (s64_t)L;
  transform.forward(buffer, T + (L - k), k, extra);
  return r;
}

template <typename W>
void BigFloat<W>::set_inverse_fmul(void* extra, Transform& X, const Transform& Y, s64_t te, upL_t p) {
  // Two transforms must share parameters to be multiplied pointwise. On a mismatch, both are
  // destroyed before the run ends.
  if (X.transform != Y.transform && !X.transform->same_parameters(*Y.transform)) {
    X.transform->~BasicTransform();
    Y.transform->~BasicTransform();
    fatal_error("BigFloat::set_inverse_fmul(): Mismatching Transform Parameters");
  }
  // The transformed parts give d product words starting at position e. When d exceeds the
  // transform's f words, the top g = d - f words wrap onto the lowest g, so only positions [e + g,
  // ie) are formed correctly.
  const s64_t d = (s64_t)(X.L + Y.L);
  const s64_t e = X.exp + Y.exp;
  const s64_t f = (s64_t)transform_words<W>(*X.transform);
  const s64_t g = d > f ? d - f : 0;
  const s64_t ie = e + d - g;
  // A target above ie is an error only when words wrapped. Without wrapping, ie is the product's
  // true top, and words above it are zero.
  if (ie < te && g > 0) truncated_range(ie, te, "BigFloat::set_inverse_fmul(): Truncated Range\n\n");
  // The window is [bottom, top): at most p + 2 words below te, and never reaching into wrapped
  // words. With X.L = Y.L = 10, e = 0, f = 16, te = 16 and p = 8: g = 4, ie = 16, bottom = max(4,
  // 6) = 6, so 10 words are formed starting at product index 6.
  const s64_t top = te < ie ? te : ie;
  const s64_t lo = te - (s64_t)p - 2;
  const s64_t bottom = e + g > lo ? e + g : lo;
  if (e + g >= te || top <= bottom) {
    make_zero(*this);
    return;
  }
  const upL_t count = (upL_t)(top - bottom);
  if (AL < count) buffer_too_small("BigFloat::set_inverse_fmul()", AL, count);
  T = base;
  const upL_t start = (upL_t)(bottom - e);
  X.transform->inverse_fmul(X.buffer, Y.buffer, T, start, start + count, extra);
  // X's buffer is cleared once the inverse has used it. Y's buffer is left set, and set_mul_pair
  // relies on that to reuse b for a second product.
  X.buffer = nullptr;
  L = count;
  exp = bottom;
  sign = X.sign == Y.sign ? 1 : 0;
  strip_top_zeros(*this);
}

template <typename W>
void BigFloat<W>::set_inverse_fsqr(void* extra, Transform& X, s64_t te, upL_t p) {
  const s64_t d = 2 * (s64_t)X.L;
  const s64_t e = 2 * X.exp;
  const s64_t f = (s64_t)transform_words<W>(*X.transform);
  const s64_t g = d > f ? d - f : 0;
  const s64_t ie = e + d - g;
  // Unlike set_inverse_fmul, any target above ie stops the run, even when no words wrapped.
  if (ie < te) truncated_range(ie, te, "BigFloat::set_inverse_fsqr(): Truncated Range\n\n");
  const s64_t top = te;
  const s64_t lo = te - (s64_t)p - 2;
  const s64_t bottom = e + g > lo ? e + g : lo;
  if (e + g >= te || top <= bottom) {
    make_zero(*this);
    return;
  }
  const upL_t count = (upL_t)(top - bottom);
  if (AL < count) buffer_too_small("BigFloat::set_inverse_fsqr()", AL, count);
  T = base;
  const upL_t start = (upL_t)(bottom - e);
  X.transform->inverse_fsqr(X.buffer, T, start, start + count, extra);
  X.buffer = nullptr;
  L = count;
  exp = bottom;
  // A square is never negative.
  sign = 1;
  strip_top_zeros(*this);
}

template <typename W>
void BigFloat<W>::set_fmul(const MulContext& ctx, const BigFloat& A, const BigFloat& B, upL_t p) {
  if (A.L == 0 || B.L == 0) {
    make_zero(*this);
    return;
  }
  // The transform is sized for the words both forward steps can take (up to p + 2 each) plus spare
  // words. With p = 100, A.L = 50 and B.L = 300, n is 156 for a 50 × 102-word product.
  const upL_t n = (p < A.L ? p : A.L) + (p < B.L ? p : B.L) + 6;
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  BasicTransform* t = prepare_transform<W>(ctx, n, storage);
  TransformHelper h(ctx, *t);
  Transform a = A.forward_transform(h.extra, *t, h.buffer1, p);
  Transform b = B.forward_transform(h.extra, *t, h.buffer0, p);
  // The sum of the magnitudes is the top of the uncut product, so the window keeps its top p + 2
  // words.
  set_inverse_fmul(h.extra, a, b, a.magnitude + b.magnitude, p);
}

template <typename W>
void BigFloat<W>::set_fsqr(const MulContext& ctx, const BigFloat& A, upL_t p) {
  if (A.L == 0) {
    make_zero(*this);
    return;
  }
  const upL_t n = 2 * (p < A.L ? p : A.L) + 6;
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  BasicTransform* t = prepare_transform<W>(ctx, n, storage);
  TransformHelper h(ctx, *t);
  Transform a = A.forward_transform(h.extra, *t, h.buffer0, p);
  set_inverse_fsqr(h.extra, a, 2 * a.magnitude, p);
}

template <typename W>
void BigFloat<W>::set_mul_pair(const MulContext& ctx, upL_t pX, BigFloat& Y, upL_t pY, const BigFloat& A,
                               const BigFloat& B, const BigFloat& C) {
  BigFloat& X = *this;
  // B's single transform must serve both products, so it is cut to the larger of the two
  // precisions.
  const upL_t m = pX > pY ? pX : pY;
  auto mn = [](upL_t a, upL_t b) { return a < b ? a : b; };
  // A zero factor: its product is zero and needs no transform.
  if (A.L == 0 || B.L == 0 || C.L == 0) {
    if (A.L == 0 || B.L == 0)
      make_zero(X);
    else
      X.set_fmul(ctx, A, B, pX);
    if (C.L == 0 || B.L == 0)
      make_zero(Y);
    else
      Y.set_fmul(ctx, C, B, pY);
    return;
  }
  const upL_t lenX = mn(A.L, pX) + mn(B.L, m) + 6;
  const upL_t lenY = mn(B.L, m) + mn(C.L, pY) + 6;
  alignas(64) unsigned char s1[TRANSFORM_STORAGE_BYTES];
  alignas(64) unsigned char s2[TRANSFORM_STORAGE_BYTES];
  BasicTransform* t1 = prepare_transform<W>(ctx, lenX, s1);
  BasicTransform* t2 = prepare_transform<W>(ctx, lenY, s2);
  // Matching parameters allow one shared transform. The longer set-up is used, B is transformed
  // once into buffer1, and A and then C reuse buffer0 one after the other.
  if (t1->same_parameters(*t2)) {
    BasicTransform* t = lenY > lenX ? t2 : t1;
    TransformHelper h(ctx, *t);
    Transform b = B.forward_transform(h.extra, *t, h.buffer1, m);
    Transform a = A.forward_transform(h.extra, *t, h.buffer0, pX);
    X.set_inverse_fmul(h.extra, a, b, a.magnitude + b.magnitude, pX);
    Transform c = C.forward_transform(h.extra, *t, h.buffer0, pY);
    Y.set_inverse_fmul(h.extra, c, b, c.magnitude + b.magnitude, pY);
    return;
  }
  {
    TransformHelper h(ctx, *t1);
    Transform b = B.forward_transform(h.extra, *t1, h.buffer1, pX);
    Transform a = A.forward_transform(h.extra, *t1, h.buffer0, pX);
    X.set_inverse_fmul(h.extra, a, b, a.magnitude + b.magnitude, pX);
  }
  TransformHelper h(ctx, *t2);
  Transform b = B.forward_transform(h.extra, *t2, h.buffer1, pY);
  Transform c = C.forward_transform(h.extra, *t2, h.buffer0, pY);
  Y.set_inverse_fmul(h.extra, c, b, c.magnitude + b.magnitude, pY);
}

template <typename W>
void BigFloat<W>::set_mul(const MulContext& ctx, const BigFloat& A, const BigFloat& B, upL_t p) {
  mul_to_precision<W, false>(*this, ctx, A, B, p);
}

template <typename W>
void BigFloat<W>::set_mul_crt(const MulContext& ctx, const BigFloat& A, const BigFloat& B, upL_t p) {
  mul_to_precision<W, true>(*this, ctx, A, B, p);
}

template <typename W>
void BigFloat<W>::set_sqr(const MulContext& ctx, const BigFloat& A, upL_t p) {
  if (A.L == 0) {
    make_zero(*this);
    return;
  }
  // The top k = min(A.L, p + 2) words are squared. With A.exp = -5, A.L = 12 and p = 8: k = 10,
  // total = 20, skip = 10, and exp = 10 + 2 × (-3) = 4.
  const upL_t q = p + 2;
  const upL_t k = A.L < q ? A.L : q;
  const W* a = A.T + (A.L - k);
  const upL_t total = 2 * k;
  const upL_t keep = total < q ? total : q;
  const upL_t skip = total - keep;
  if (AL < keep) buffer_too_small("BigFloat::set_sqr()", AL, keep);
  T = base;
  // Squares of 20 or more words, and any square whose low words are skipped, go through the
  // registry's range square. Smaller ones use the basecase.
  if (total >= 20 || skip > 0) {
    RamMul_dispatch_sqr_range(ctx, T, skip, total, a, k);
  } else if (k == 1) {
    W hi;
    T[0] = mul_wide(a[0], a[0], hi);
    T[1] = hi;
  } else {
    kzp_sqrB(T, a, k);
  }
  sign = 1;
  exp = (s64_t)skip + 2 * (A.exp + (A.L > q ? (s64_t)(A.L - q) : 0));
  L = keep;
  if (T[L - 1] == 0) L--;
  if (L == 0) make_zero(*this);
}

template <typename W>
BigFloat<W>& BigFloat<W>::operator*=(W w) {
  return mul_uW_ip(w, nullptr);
}

template <typename W>
BigFloat<W>& BigFloat<W>::mul_uW_ip(W w, const MulContext* ctx) {
  if (L == 0 || w == 1) return *this;
  if (w == 0) {
    make_zero(*this);
    return *this;
  }
  // Capacity is counted from base, because T may sit above it. The extra word holds the carry-out.
  const upL_t need = L + (upL_t)(T - base) + 1;
  if (AL < need) buffer_too_small("BigFloat::operator*=()", AL, need);
  const W carry = mul_words_uW(ctx, T, T, L, w);
  // The carry word is always written, but L grows only when the carry is non-zero.
  T[L] = carry;
  if (carry != 0) L++;
  return *this;
}

template <typename W>
void BigFloat<W>::set_mul_uW(const BigFloat& A, W w, const MulContext* ctx) {
  if (A.L == 0 || w == 0) {
    make_zero(*this);
    return;
  }
  // Writes from base, so the result needs A.L + 1 words of capacity.
  if (AL < A.L + 1) buffer_too_small("BigFloat::set_mul_uW()", AL, A.L + 1);
  T = base;
  const upL_t n = A.L;
  exp = A.exp;
  sign = A.sign;
  const W carry = mul_words_uW(ctx, T, A.T, n, w);
  T[n] = carry;
  L = carry != 0 ? n + 1 : n;
}

void print_MulW_labels() {
  Console::println_padded16("MulW c32i", "Default", 'w');
#if defined(TARNEX_X64)
  Console::println_padded16("MulW c64i", "BMI2/MULX + ADC Intrinsics", 'G');
#else
  Console::println_padded16("MulW c64i", "Default", 'w');
#endif
}

// Explicit instantiations for 32- and 64-bit words, so that other files can use these template
// definitions.
#define INSTANTIATE(W)                                                                                                 \
  template BigFloat<W>::Transform BigFloat<W>::forward_transform(void*, BasicTransform&, void*, upL_t) const;          \
  template void BigFloat<W>::set_inverse_fmul(void*, Transform&, const Transform&, s64_t, upL_t);                      \
  template void BigFloat<W>::set_inverse_fsqr(void*, Transform&, s64_t, upL_t);                                        \
  template void BigFloat<W>::set_fmul(const MulContext&, const BigFloat<W>&, const BigFloat<W>&, upL_t);               \
  template void BigFloat<W>::set_fsqr(const MulContext&, const BigFloat<W>&, upL_t);                                   \
  template void BigFloat<W>::set_mul_pair(const MulContext&, upL_t, BigFloat<W>&, upL_t, const BigFloat<W>&,           \
                                          const BigFloat<W>&, const BigFloat<W>&);                                     \
  template void BigFloat<W>::set_mul(const MulContext&, const BigFloat<W>&, const BigFloat<W>&, upL_t);                \
  template void BigFloat<W>::set_mul_crt(const MulContext&, const BigFloat<W>&, const BigFloat<W>&, upL_t);            \
  template void BigFloat<W>::set_sqr(const MulContext&, const BigFloat<W>&, upL_t);                                    \
  template BigFloat<W>& BigFloat<W>::operator*=(W);                                                                    \
  template BigFloat<W>& BigFloat<W>::mul_uW_ip(W, const MulContext*);                                                  \
  template void BigFloat<W>::set_mul_uW(const BigFloat<W>&, W, const MulContext*);
INSTANTIATE(u32_t)
INSTANTIATE(u64_t)
#undef INSTANTIATE

}  // namespace kzp
