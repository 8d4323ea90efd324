// AVX2 pack kernels: point slots to words, one kernel per width 9 to 21.
#include <cstring>
#include "multiply/fft/convert.h"
#include "multiply/fft/convert_avx2.h"

namespace kzp {
namespace h32v2 {
namespace {

// The pair values of one stream (HALF 0: low, 1: high) of a block's four runs,
// sub-block k in lane k: pairs[2q] holds fields 4q, 4q+1 and pairs[2q+1] fields
// 4q+2, 4q+3. Only the wanted 16-byte halves of the slot vectors are read.
template <int B, int HALF>
inline __attribute__((always_inline)) void load_block_pairs(const byte_t* pts, v4u* pairs) {
  using S = Shape<B>;
  for (int q = 0; q < S::VECTORS; q++) {
    const byte_t* v = pts + 32 * q + 16 * HALF;
    const __m256i t02 = load2x128(v, v + 2 * S::RUN_BYTES);
    const __m256i t13 = load2x128(v + S::RUN_BYTES, v + 3 * S::RUN_BYTES);
    pairs[2 * q] = (v4u)_mm256_unpacklo_epi64(t02, t13);
    pairs[2 * q + 1] = (v4u)_mm256_unpackhi_epi64(t02, t13);
  }
}

// Lane k of Z[j] is word j of sub-block k; the block's words go out in stream
// order, 16 bytes at a time: words 2p, 2p+1 of the first half (sub-blocks 0, 1)
// with the same words of the second half (sub-blocks 2, 3).
template <int B>
inline __attribute__((always_inline)) void store_block_words(byte_t* out, const v4u* Z) {
  constexpr int n = Shape<B>::WORDS;
  static_for<n>([&](auto p) {
    constexpr int P = p.value;
    constexpr int a = (2 * P) % n, x = 2 * P >= n;
    constexpr int c = (2 * P + 1) % n, y = 2 * P + 1 >= n;
    store2x128(out + 16 * P, out + 16 * n + 16 * P, select<x, y>((__m256i)Z[a], (__m256i)Z[c]));
  });
}

template <int B, bool BOTH>
inline void pack_block(const byte_t* pts, byte_t* lo, byte_t* hi) {
  using S = Shape<B>;
  v4u pairs[S::PAIRS];
  v4u Z[S::WORDS];
  load_block_pairs<B, 0>(pts, pairs);
  pack_words<B>(pairs, Z);
  store_block_words<B>(lo, Z);
  if constexpr (BOTH) {
    load_block_pairs<B, 1>(pts, pairs);
    pack_words<B>(pairs, Z);
    store_block_words<B>(hi, Z);
  }
}

// A step of one sub-block (odd b, 64-bit scalars) or two (b = 10, 14, 18, the
// two lanes of 128-bit vectors).
template <int B, bool BOTH>
inline void pack_step_small(const byte_t* pts, byte_t* lo, byte_t* hi) {
  using S = Shape<B>;
  constexpr int SUBS = S::STEP_SUBS;
  constexpr int n = S::WORDS;
  using V = LaneVec<SUBS>;
  auto stream = [&](byte_t* out, int half) {
    V pairs[S::PAIRS];
    for (int m = 0; m < S::VECTORS; m++) {
      const byte_t* v = pts + 32 * m + 16 * half;
      if constexpr (SUBS == 1) {
        pairs[2 * m] = load64(v);
        pairs[2 * m + 1] = load64(v + 8);
      } else {
        pairs[2 * m] = v2u{load64(v), load64(v + S::RUN_BYTES)};
        pairs[2 * m + 1] = v2u{load64(v + 8), load64(v + S::RUN_BYTES + 8)};
      }
    }
    V Z[n];
    pack_words<B>(pairs, Z);
    for (int k = 0; k < SUBS; k++) {
      for (int j = 0; j < n; j++) store64(out + 8 * n * k + 8 * j, lane<SUBS>(Z[j], k));
    }
  };
  stream(lo, 0);
  if constexpr (BOTH) stream(hi, 1);
}

template <int B, bool BOTH>
inline void step(const byte_t* pts, byte_t* lo, byte_t* hi) {
  if constexpr (Shape<B>::STEP_SUBS == 4) {
    pack_block<B, BOTH>(pts, lo, hi);
  } else {
    pack_step_small<B, BOTH>(pts, lo, hi);
  }
}

// The mirror of unpacking: whole blocks and steps go straight into the words;
// the last partial step of a stream is packed into a staging buffer and only its
// remaining whole words are copied out, so nothing past word L-1 is written.
template <int B>
void pack_kernel(const u32_t* points, u64_t N, u32_t* words, u64_t L) {
  h32v2_check(B, N, L);
  using S = Shape<B>;
  constexpr bool HAS_STEP = S::STEP_SUBS != 4;
  const byte_t* pts = reinterpret_cast<const byte_t*>(points);
  byte_t* w = reinterpret_cast<byte_t*>(words);
  const u64_t end = 4 * L;
  alignas(32) byte_t stage[S::STEP_BYTES];

  if (u64_t(B) * N >= 64 * L) {
    // The words end within the low stream; no high half is read.
    u64_t lo = 0;
    while (lo + S::BLOCK_BYTES <= end) {
      pack_block<B, false>(pts, w + lo, nullptr);
      pts += S::BLOCK_POINT_BYTES;
      lo += S::BLOCK_BYTES;
    }
    if constexpr (HAS_STEP) {
      while (lo + S::STEP_BYTES <= end) {
        step<B, false>(pts, w + lo, nullptr);
        pts += S::STEP_POINT_BYTES;
        lo += S::STEP_BYTES;
      }
    }
    if (lo < end) {
      step<B, false>(pts, stage, nullptr);
      std::memcpy(w + lo, stage, end - lo);
    }
    return;
  }

  const u64_t low_end = u64_t(B) * N / 16;
  u64_t lo = 0, hi = low_end;
  while (hi + S::BLOCK_BYTES <= end) {
    pack_block<B, true>(pts, w + lo, w + hi);
    pts += S::BLOCK_POINT_BYTES;
    lo += S::BLOCK_BYTES;
    hi += S::BLOCK_BYTES;
  }
  if constexpr (HAS_STEP) {
    while (hi + S::STEP_BYTES <= end) {
      step<B, true>(pts, w + lo, w + hi);
      pts += S::STEP_POINT_BYTES;
      lo += S::STEP_BYTES;
      hi += S::STEP_BYTES;
    }
  }
  if (hi < end) {
    // The low step lies wholly below the high stream, so it goes straight out.
    step<B, true>(pts, w + lo, stage);
    std::memcpy(w + hi, stage, end - hi);
    pts += S::STEP_POINT_BYTES;
    lo += S::STEP_BYTES;
  }
  while (lo + S::BLOCK_BYTES <= low_end) {
    pack_block<B, false>(pts, w + lo, nullptr);
    pts += S::BLOCK_POINT_BYTES;
    lo += S::BLOCK_BYTES;
  }
  if constexpr (HAS_STEP) {
    while (lo < low_end) {
      step<B, false>(pts, w + lo, nullptr);
      pts += S::STEP_POINT_BYTES;
      lo += S::STEP_BYTES;
    }
  }
}

}  // namespace
}  // namespace h32v2

const H32v2_Pack h32v2_pack_avx2[H32V2_WIDTHS] = {
    h32v2::pack_kernel<9>,  h32v2::pack_kernel<10>, h32v2::pack_kernel<11>, h32v2::pack_kernel<12>,
    h32v2::pack_kernel<13>, h32v2::pack_kernel<14>, h32v2::pack_kernel<15>, h32v2::pack_kernel<16>,
    h32v2::pack_kernel<17>, h32v2::pack_kernel<18>, h32v2::pack_kernel<19>, h32v2::pack_kernel<20>,
    h32v2::pack_kernel<21>};
}  // namespace kzp
