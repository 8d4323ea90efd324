// What the 128-bit and 256-bit 48-bit limb kernels share: the 128-bit lane
// operations of the carry (the 256-bit ones are in limb48_avx2.h), the moves of
// two or four points between the stream and the limb arrays, and the driver of
// the carry chains. Internal, 64-bit program only.
//
// Every limb starts on a byte of the stream. A limb below the top is read and
// written as the 8 bytes at its start (the bytes above it belong to the same
// point); the top limb as the 8 bytes that end with the point, so no access
// leaves the point. Within a point the stores go upward: each overwrites the
// two stray bytes of the one before, and the top store carries the upper bytes
// of the limb below it.
#pragma once
#include "platform/isa.h"
#include <immintrin.h>
#include "multiply/limb48_carry.h"
#include "platform/types.h"

namespace kzp::limb48 {
TARNEX_ISA_BEGIN

// Arithmetic right shift of 64-bit lanes (no such instruction before AVX-512):
// shift logically, then sign-extend from the bit where the sign landed.
struct SseOps {
  using V = __m128i;
  static V zero() { return _mm_setzero_si128(); }
  static V add(V a, V b) { return _mm_add_epi64(a, b); }
  template <int B>
  static V low(V a) {
    return _mm_and_si128(a, _mm_set1_epi64x((s64_t(1) << B) - 1));
  }
  template <int B>
  static V sra(V a) {
    const V m = _mm_set1_epi64x(s64_t(1) << (63 - B));
    return _mm_sub_epi64(_mm_xor_si128(_mm_srli_epi64(a, B), m), m);
  }
  template <int B>
  static V shl(V a) {
    return _mm_slli_epi64(a, B);
  }

  static constexpr int LANES = 2;
  static V first_lane(s64_t x) { return _mm_set_epi64x(0, x); }
  // Points i and i+1 of each lane's run of q points: a gets point i of every
  // lane, b point i+1.
  static void load(const s64_t* array, u64_t q, u64_t i, V& a, V& b) {
    const V x = _mm_loadu_si128(reinterpret_cast<const V*>(array + i));
    const V y = _mm_loadu_si128(reinterpret_cast<const V*>(array + q + i));
    a = _mm_unpacklo_epi64(x, y);
    b = _mm_unpackhi_epi64(x, y);
  }
  static void store(s64_t* array, u64_t q, u64_t i, V a, V b) {
    _mm_storeu_si128(reinterpret_cast<V*>(array + i), _mm_unpacklo_epi64(a, b));
    _mm_storeu_si128(reinterpret_cast<V*>(array + q + i), _mm_unpackhi_epi64(a, b));
  }
  static void lanes(V v, s64_t* out) { _mm_storeu_si128(reinterpret_cast<V*>(out), v); }
};

// Each lane carries its own run of q = P/LANES points, two points a step, the
// first from the record and the others from zero; then the runs are joined.
// P must be a multiple of 2·LANES.
template <int F, class Ops>
inline void carry_lanes(u64_t P, s64_t* coefs, s64_t* record) {
  using Sh = Shape<F>;
  using V = typename Ops::V;
  if (P == 0) return;
  const u64_t q = P / Ops::LANES;
  V S[Sh::R];
  for (int t = 0; t < Sh::R; t++) S[t] = Ops::first_lane(record[t]);
  for (u64_t i = 0; i < q; i += 2) {
    V La[F], Lb[F], oa[Sh::U], ob[Sh::U];
    for (int j = 0; j < F; j++) Ops::load(coefs + j * P, q, i, La[j], Lb[j]);
    carry_point<F, Ops>(S, La, oa);
    carry_point<F, Ops>(S, Lb, ob);
    for (int u = 0; u < Sh::U; u++) Ops::store(coefs + u * P, q, i, oa[u], ob[u]);
  }
  s64_t lanes[Sh::R][Ops::LANES];
  for (int t = 0; t < Sh::R; t++) Ops::lanes(S[t], lanes[t]);
  s64_t states[Ops::LANES][Sh::R];
  for (int k = 0; k < Ops::LANES; k++) {
    for (int t = 0; t < Sh::R; t++) states[k][t] = lanes[t][k];
  }
  join_chains<F>(coefs, P, q, Ops::LANES, states, record);
}

inline __m128i load8(const u8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void store8(u8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline __m128i pair8(const u8_t* p0, const u8_t* p1) { return _mm_unpacklo_epi64(load8(p0), load8(p1)); }

// Points i and i+1.
template <int F>
inline void unpack_pair(u64_t P, s64_t* limbs, const u8_t* stream, u64_t i) {
  using Sh = Shape<F>;
  const u8_t* p0 = stream + i * Sh::POINT_BYTES;
  const u8_t* p1 = p0 + Sh::POINT_BYTES;
  const __m128i m48 = _mm_set1_epi64x((s64_t(1) << 48) - 1);
  for (int u = 0; u < Sh::U - 1; u++) {
    const __m128i v = _mm_and_si128(pair8(p0 + 6 * u, p1 + 6 * u), m48);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(limbs + u * P + i), v);
  }
  const __m128i top = _mm_srli_epi64(pair8(p0 + Sh::POINT_BYTES - 8, p1 + Sh::POINT_BYTES - 8), 64 - Sh::TOP_BITS);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(limbs + (Sh::U - 1) * P + i), top);
}

template <int F>
inline void pack_pair(u64_t P, const s64_t* limbs, u8_t* stream, u64_t i) {
  using Sh = Shape<F>;
  u8_t* p0 = stream + i * Sh::POINT_BYTES;
  u8_t* p1 = p0 + Sh::POINT_BYTES;
  const __m128i m48 = _mm_set1_epi64x((s64_t(1) << 48) - 1);
  const __m128i mtop = _mm_set1_epi64x((s64_t(1) << Sh::TOP_BITS) - 1);
  __m128i prev = _mm_setzero_si128();
  for (int u = 0; u < Sh::U - 1; u++) {
    prev = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(limbs + u * P + i)), m48);
    store8(p0 + 6 * u, prev);
    store8(p1 + 6 * u, _mm_unpackhi_epi64(prev, prev));
  }
  const __m128i top =
      _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(limbs + (Sh::U - 1) * P + i)), mtop);
  const __m128i v = _mm_or_si128(_mm_slli_epi64(top, 64 - Sh::TOP_BITS), _mm_srli_epi64(prev, Sh::TOP_BITS - 16));
  store8(p0 + Sh::POINT_BYTES - 8, v);
  store8(p1 + Sh::POINT_BYTES - 8, _mm_unpackhi_epi64(v, v));
}

TARNEX_ISA_END
}  // namespace kzp::limb48
