// ExactFloat products finished from forward transforms, and the pair
// products that transform a shared factor once.
#include <algorithm>
#include <cstring>
#include <typeinfo>
#include "multiply/lookup_tables.h"
#include "multiply/multiplier.h"
#include "multiply/registry.h"
#include "platform/hashes/hash61.h"
#include "numbers/record_errors.h"
#include "numbers/records.h"
#include "platform/exceptions.h"
#include "multiply/lookup_storage.h"
#include "multiply/mul_context.h"

namespace kzp {

namespace {

constexpr u64_t word_bits(u32_t) { return 32; }
constexpr u64_t word_bits(u64_t) { return 64; }

// The word type, passed only as a tag, selects the 32-bit or the 64-bit registry.
BasicTransform* registry_transform(u32_t, void* storage, const MulContext& ctx, upL_t n) {
  return RamMul32_dispatch_transform(storage, ctx, n);
}
BasicTransform* registry_transform(u64_t, void* storage, const MulContext& ctx, upL_t n) {
  return RamMul64_dispatch_transform(storage, ctx, n);
}

[[noreturn]] void transform_error(const char* text) { kz_exception(0, text).raise(); }

// Both records' transforms compute alike: the same object, or objects of one
// class whose parameters agree. Otherwise both objects are destroyed.
void check_same_transform(BasicTransform* a, BasicTransform* b, const char* text) {
  if (a == b) return;
  if (typeid(*a) == typeid(*b) && a->same_parameters(*b)) return;
  a->~BasicTransform();
  b->~BasicTransform();
  transform_error(text);
}

// The same test as check_same_transform, but without destroying or raising; it decides whether one
// transform can serve both products.
bool shares_parameters(const BasicTransform* a, const BasicTransform* b) {
  return a == b || (typeid(*a) == typeid(*b) && a->same_parameters(*b));
}

// The transform of an n-word product built in storage, checked against the
// context's lookup tables and work area (two buffers and the extra scratch).
template <typename W>
BasicTransform* prepared_transform(const MulContext& ctx, void* storage, upL_t n) {
  // The transform is built in storage. A failed check destroys it before raising, since the
  // caller's TransformStorage holds no pointer to it until this function returns.
  BasicTransform* t = registry_transform(W(), storage, ctx, n);
  if (ctx.tables->size < t->length_bits) {
    t->~BasicTransform();
    kz_exception(0, "Lookup table is too small.").fire();
  }
  // The work area must hold two forward buffers of buffer_bytes each followed by the extra
  // scratch, the layout that Buffers uses.
  if (ctx.scratch_bytes < 2 * t->buffer_bytes + t->scratch_bytes) {
    t->~BasicTransform();
    kz_exception(0, "Buffer is too small.").fire();
  }
  return t;
}

// The two buffers and the extra scratch of one transform in the context's
// work area.
struct Buffers {
  void* buffer0;
  void* buffer1;
  void* extra;
  // Laid out from ctx.scratch with buffer0 at 0, buffer1 at buffer_bytes and the extra at 2 *
  // buffer_bytes; buffer_bytes = 4096 puts the extra at byte 8192.
  Buffers(const MulContext& ctx, const BasicTransform& t) {
    char* p = static_cast<char*>(ctx.scratch);
    buffer0 = p;
    buffer1 = p + t.buffer_bytes;
    extra = p + 2 * t.buffer_bytes;
  }
};

// Aligned room for one transform built in place; the destructor runs the transform's destructor
// only once t is set, and frees no memory.
struct TransformStorage {
  alignas(64) unsigned char bytes[TRANSFORM_STORAGE_BYTES];
  BasicTransform* t = nullptr;
  ~TransformStorage() {
    if (t) t->~BasicTransform();
  }
};

// Computes X = A * B and Y = C * B. When both products can use one transform, the one built for
// the longer product is used and B is transformed only once. Otherwise each product gets its own
// transform, B is transformed twice, and the first product finishes before the second reuses the
// work area. Given e, both results are lowered to exponent e.
template <typename W>
void mul_pair(const MulContext& ctx, ExactFloat<W>& X, ExactFloat<W>& Y, const ExactFloat<W>& A, const ExactFloat<W>& B,
              const ExactFloat<W>& C, const s64_t* e) {
  using Record = typename ExactFloat<W>::Transform;
  TransformStorage s1, s2;
  s1.t = prepared_transform<W>(ctx, s1.bytes, A.L + B.L);
  s2.t = prepared_transform<W>(ctx, s2.bytes, B.L + C.L);
  auto finish = [&](ExactFloat<W>& dst, void* extra, Record& R1, const Record& R2) {
    if (e)
      dst.set_inverse_fmul(extra, R1, R2, *e);
    else
      dst.set_inverse_fmul(extra, R1, R2);
  };
  if (shares_parameters(s1.t, s2.t)) {
    BasicTransform* t = A.L + B.L < B.L + C.L ? s2.t : s1.t;
    Buffers b(ctx, *t);
    // B goes into buffer1 and stays there while A and then C take turns in buffer0.
    Record RB(t, b.buffer1, B, b.extra);
    Record RA(t, b.buffer0, A, b.extra);
    finish(X, b.extra, RA, RB);
    Record RC(t, b.buffer0, C, b.extra);
    finish(Y, b.extra, RC, RB);
  } else {
    {
      // Scoped so that the first records end before the second set is built on the same scratch.
      Buffers b(ctx, *s1.t);
      Record RB(s1.t, b.buffer1, B, b.extra);
      Record RA(s1.t, b.buffer0, A, b.extra);
      finish(X, b.extra, RA, RB);
    }
    Buffers b(ctx, *s2.t);
    Record RB(s2.t, b.buffer1, B, b.extra);
    Record RC(s2.t, b.buffer0, C, b.extra);
    finish(Y, b.extra, RC, RB);
  }
}

}  // namespace

// Runs the forward transform of x's words into buf and keeps x's exponent, length and hash, all
// that the inverse step needs from x.
template <typename W>
ExactFloat<W>::Transform::Transform(BasicTransform* t, void* buf, const ExactFloat& x, void* extra)
    : transform(t), buffer(buf), exp(x.exp), L(x.L), hash(x.hash) {
  t->forward(buf, x.T, x.L, extra);
}

template <typename W>
void ExactFloat<W>::set_inverse_fmul(void* extra, Transform& RA, const Transform& RB) {
  // Finishes RA * RB into base from two forward transforms of one kind. The transform must span
  // the n-word product in bits, so 100 + 100 words of 64 bits need length_bits of at least 12800.
  // RA.buffer is set to null after the inverse.
  T = base;
  check_same_transform(RA.transform, RB.transform, "ExactFloat::set_inverse_fmul(): Mismatching Transform Parameters");
  upL_t n = RA.L + RB.L;
  if (AL < n) buffer_too_small("ExactFloat::set_inverse_fmul()", AL, n);
  if (RA.transform->length_bits < (u64_t)n * word_bits(W()))
    transform_error("ExactFloat::set_inverse_fmul(): Truncated Range\n\n");
  hash = hash61_mul(RA.hash, RB.hash);
  RA.transform->inverse_fmul(RA.buffer, RB.buffer, T, 0, n, extra);
  RA.buffer = nullptr;
  exp = RA.exp + RB.exp;
  L = T[n - 1] == 0 ? n - 1 : n;
}

template <typename W>
void ExactFloat<W>::set_inverse_fmul(void* extra, Transform& RA, const Transform& RB, s64_t e) {
  // Works like the form without e, but g zero words go under the product to bring its exponent
  // down to e.
  T = base;
  check_same_transform(RA.transform, RB.transform,
                       "ExactFloatR::set_inverse_fmul(exp): Mismatching Transform Parameters");
  s64_t c = RA.exp + RB.exp;
  upL_t n = RA.L + RB.L;
  upL_t g = c > e ? (upL_t)(c - e) : 0;
  if (AL < g + n) buffer_too_small("ExactFloat::set_inverse_fmul(exp)", AL, g + n);
  std::fill(base, base + g, W(0));
  if (RA.transform->length_bits < (u64_t)n * word_bits(W()))
    transform_error("ExactFloatR::set_inverse_fmul(exp): Truncated Range\n\n");
  hash = hash61_mul(RA.hash, RB.hash);
  RA.transform->inverse_fmul(RA.buffer, RB.buffer, base + g, 0, n, extra);
  RA.buffer = nullptr;
  exp = c - (s64_t)g;
  // T is base here, so word n + g - 1 is the top of the zeros and the product together.
  L = T[n + g - 1] == 0 ? n + g - 1 : n + g;
}

template <typename W>
void ExactFloat<W>::set_inverse_fsqr(void* extra, Transform& RA) {
  // Uses only RA's buffer: 2 * RA.L words at twice RA's exponent.
  T = base;
  upL_t n = 2 * RA.L;
  if (AL < n) buffer_too_small("ExactFloat::set_inverse_fsqr()", AL, n);
  if (RA.transform->length_bits < (u64_t)n * word_bits(W()))
    transform_error("ExactFloat::set_inverse_fsqr(): Truncated Range\n\n");
  hash = hash61_mul(RA.hash, RA.hash);
  RA.transform->inverse_fsqr(RA.buffer, T, 0, n, extra);
  RA.buffer = nullptr;
  exp = 2 * RA.exp;
  L = T[n - 1] == 0 ? n - 1 : n;
}

template <typename W>
void ExactFloat<W>::set_mul_pair(const MulContext& ctx, ExactFloat& X, ExactFloat& Y, const ExactFloat& A,
                                 const ExactFloat& B, const ExactFloat& C) {
  // Without e, the products keep the exponents A.exp + B.exp and C.exp + B.exp.
  mul_pair<W>(ctx, X, Y, A, B, C, nullptr);
}

template <typename W>
void ExactFloat<W>::set_mul_pair_exp(const MulContext& ctx, ExactFloat& X, ExactFloat& Y, const ExactFloat& A,
                                     const ExactFloat& B, const ExactFloat& C, s64_t e) {
  mul_pair<W>(ctx, X, Y, A, B, C, &e);
}

template void ExactFloat<u32_t>::set_inverse_fmul(void*, Transform&, const Transform&);
template void ExactFloat<u64_t>::set_inverse_fmul(void*, Transform&, const Transform&);
template void ExactFloat<u32_t>::set_inverse_fmul(void*, Transform&, const Transform&, s64_t);
template void ExactFloat<u64_t>::set_inverse_fmul(void*, Transform&, const Transform&, s64_t);
template void ExactFloat<u32_t>::set_inverse_fsqr(void*, Transform&);
template void ExactFloat<u64_t>::set_inverse_fsqr(void*, Transform&);
template void ExactFloat<u32_t>::set_mul_pair(const MulContext&, ExactFloat&, ExactFloat&, const ExactFloat&,
                                              const ExactFloat&, const ExactFloat&);
template void ExactFloat<u64_t>::set_mul_pair(const MulContext&, ExactFloat&, ExactFloat&, const ExactFloat&,
                                              const ExactFloat&, const ExactFloat&);
template void ExactFloat<u32_t>::set_mul_pair_exp(const MulContext&, ExactFloat&, ExactFloat&, const ExactFloat&,
                                                  const ExactFloat&, const ExactFloat&, s64_t);
template void ExactFloat<u64_t>::set_mul_pair_exp(const MulContext&, ExactFloat&, ExactFloat&, const ExactFloat&,
                                                  const ExactFloat&, const ExactFloat&, s64_t);
template struct ExactFloat<u32_t>::Transform;
template struct ExactFloat<u64_t>::Transform;

}  // namespace kzp
