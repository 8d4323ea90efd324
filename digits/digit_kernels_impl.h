// The character and value kernels, written once over an operations type of
// 32-byte vectors (DigitPortableOps here, DigitAvx2Ops in digit_ops_avx2.h),
// with the scalar forms of one byte that the tails and the portable words use.
#pragma once
#include "platform/types.h"

namespace kzp::digit_impl {

// One byte at a time.
inline u8_t hex_char(u8_t v) { return (u8_t)(v < 10 ? v + '0' : v + ('a' - 10)); }
// Converts the byte and answers whether it was a digit character.
inline bool dec_value(u8_t& b) {
  b = (u8_t)(b - '0');
  return b < 10;
}
inline bool hex_value(u8_t& b) {
  bool below_a = b < 'a';
  b = (u8_t)(below_a ? b - '0' : b - ('a' - 10));
  return b < (below_a ? 10 : 16);
}

// Lanes as plain bytes: corvo's kernels and the reference of the vector form.
struct DigitPortableOps {
  static constexpr upL_t WIDTH = 32;
  struct V {
    u8_t b[32];
  };
  static V load(const u8_t* p) {
    V v;
    for (int i = 0; i < 32; i++) v.b[i] = p[i];
    return v;
  }
  static void store(u8_t* p, const V& v) {
    for (int i = 0; i < 32; i++) p[i] = v.b[i];
  }
  static V splat(u8_t c) {
    V v;
    for (int i = 0; i < 32; i++) v.b[i] = c;
    return v;
  }
#define DIGIT_LANEWISE(name, expr)                                                                                     \
  static V name(const V& x, const V& y) {                                                                              \
    V r;                                                                                                               \
    for (int i = 0; i < 32; i++) {                                                                                     \
      u8_t a = x.b[i], b = y.b[i];                                                                                     \
      r.b[i] = (u8_t)(expr);                                                                                           \
    }                                                                                                                  \
    return r;                                                                                                          \
  }
  DIGIT_LANEWISE(add, a + b)
  DIGIT_LANEWISE(sub, a - b)
  DIGIT_LANEWISE(min, a < b ? a : b)
  DIGIT_LANEWISE(eq, a == b ? 0xFF : 0)
  DIGIT_LANEWISE(and_, a& b)
  DIGIT_LANEWISE(andnot, ~a& b)
#undef DIGIT_LANEWISE
  static bool all_set(const V& v) {
    u8_t a = 0xFF;
    for (int i = 0; i < 32; i++) a &= v.b[i];
    return a == 0xFF;
  }
};

template <class Ops>
void dec_values_to_chars(u8_t* b, upL_t n) {
  const auto zero = Ops::splat('0');
  upL_t i = 0;
  for (; i + Ops::WIDTH <= n; i += Ops::WIDTH) Ops::store(b + i, Ops::add(Ops::load(b + i), zero));
  for (; i < n; i++) b[i] = (u8_t)(b[i] + '0');
}

// v + '0', and 39 more above 9 ('a' - '0' - 10).
template <class Ops>
void hex_values_to_chars(u8_t* b, upL_t n) {
  const auto zero = Ops::splat('0'), nine = Ops::splat(9), gap = Ops::splat('a' - '0' - 10);
  upL_t i = 0;
  for (; i + Ops::WIDTH <= n; i += Ops::WIDTH) {
    auto v = Ops::load(b + i);
    auto letters = Ops::andnot(Ops::eq(Ops::min(v, nine), v), gap);
    Ops::store(b + i, Ops::add(Ops::add(v, zero), letters));
  }
  for (; i < n; i++) b[i] = hex_char(b[i]);
}

// b - '0'; valid where that is at most 9 as an unsigned byte.
template <class Ops>
bool dec_chars_to_values(u8_t* b, upL_t n) {
  const auto zero = Ops::splat('0'), nine = Ops::splat(9);
  auto valid = Ops::splat(0xFF);
  upL_t i = 0;
  for (; i + Ops::WIDTH <= n; i += Ops::WIDTH) {
    auto x = Ops::sub(Ops::load(b + i), zero);
    valid = Ops::and_(valid, Ops::eq(Ops::min(x, nine), x));
    Ops::store(b + i, x);
  }
  bool ok = Ops::all_set(valid);
  for (; i < n; i++) ok &= dec_value(b[i]);
  return !ok;
}

// Bytes up to '`' become b - '0' and must give at most 9; the others become
// b - 'a' + 10 and must give at most 15.
template <class Ops>
bool hex_chars_to_values(u8_t* b, upL_t n) {
  const auto zero = Ops::splat('0'), backtick = Ops::splat('a' - 1), gap = Ops::splat('a' - '0' - 10);
  const auto fifteen = Ops::splat(15), six = Ops::splat(6);
  auto valid = Ops::splat(0xFF);
  upL_t i = 0;
  for (; i + Ops::WIDTH <= n; i += Ops::WIDTH) {
    auto c = Ops::load(b + i);
    auto low = Ops::eq(Ops::min(c, backtick), c);
    auto x = Ops::sub(Ops::sub(c, zero), Ops::andnot(low, gap));
    auto limit = Ops::sub(fifteen, Ops::and_(low, six));
    valid = Ops::and_(valid, Ops::eq(Ops::min(x, limit), x));
    Ops::store(b + i, x);
  }
  bool ok = Ops::all_set(valid);
  for (; i < n; i++) ok &= hex_value(b[i]);
  return !ok;
}

// Counts of single bytes into a local record; the index of the first byte of
// radix or more when there is one.
inline upL_t tally_bytes(u64_t* counts, const u8_t* v, upL_t n, unsigned radix) {
  for (upL_t i = 0; i < n; i++) {
    if (v[i] >= radix) return i;
    counts[v[i]]++;
  }
  return n;
}

}  // namespace kzp::digit_impl
