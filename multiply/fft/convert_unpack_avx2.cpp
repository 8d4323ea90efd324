// AVX2 unpack kernels: words to point slots, one kernel per width 9 to 21.
#include <cstring>
#include "multiply/fft/convert.h"
#include "multiply/fft/convert_avx2.h"

namespace kzp {
namespace h32v2 {
namespace {

// The words of one block of a stream, transposed so that lane k of X[j] is word
// j of sub-block k. Sub-blocks 0 and 1 fill the first half of the block, 2 and 3
// the second; the pair vectors Y[p] hold 64-bit words 2p, 2p+1 of each half.
// Since a sub-block has an odd number of words, word j of sub-block 1 sits at
// the other place of its pair than word j of sub-block 0, so each X[j] is one
// in-lane shuffle of two pair vectors.
template <int B>
inline __attribute__((always_inline)) void load_block_words(const byte_t* w, v4u* X) {
  constexpr int n = Shape<B>::WORDS;
  __m256i Y[n];
  for (int p = 0; p < n; p++) Y[p] = load2x128(w + 16 * p, w + 16 * n + 16 * p);
  static_for<n>([&](auto j) {
    constexpr int J = j.value;
    X[J] = (v4u)select<J % 2, (n + J) % 2>(Y[J / 2], Y[(n + J) / 2]);
  });
}

// One block: four sub-blocks of the low stream (and of the high stream when
// BOTH) into their four runs; without the high stream its halves become zero.
template <int B, bool BOTH>
inline void unpack_block(byte_t* pts, const byte_t* lo, const byte_t* hi) {
  using S = Shape<B>;
  v4u X[S::WORDS];
  v4u lo_pairs[S::PAIRS];
  v4u hi_pairs[S::PAIRS];
  load_block_words<B>(lo, X);
  unpack_pairs<B>(X, lo_pairs);
  if constexpr (BOTH) {
    load_block_words<B>(hi, X);
    unpack_pairs<B>(X, hi_pairs);
  }
  for (int m = 0; m < S::VECTORS; m++) {
    // Fields 4m..4m+3 of sub-blocks 0 and 2 (l02), and of 1 and 3 (l13).
    const __m256i a = (__m256i)lo_pairs[2 * m], c = (__m256i)lo_pairs[2 * m + 1];
    const __m256i l02 = _mm256_unpacklo_epi64(a, c), l13 = _mm256_unpackhi_epi64(a, c);
    __m256i h02 = _mm256_setzero_si256(), h13 = _mm256_setzero_si256();
    if constexpr (BOTH) {
      const __m256i e = (__m256i)hi_pairs[2 * m], f = (__m256i)hi_pairs[2 * m + 1];
      h02 = _mm256_unpacklo_epi64(e, f);
      h13 = _mm256_unpackhi_epi64(e, f);
    }
    byte_t* v = pts + 32 * m;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v), _mm256_permute2x128_si256(l02, h02, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + S::RUN_BYTES), _mm256_permute2x128_si256(l13, h13, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + 2 * S::RUN_BYTES), _mm256_permute2x128_si256(l02, h02, 0x31));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + 3 * S::RUN_BYTES), _mm256_permute2x128_si256(l13, h13, 0x31));
  }
}

// A step of one sub-block (odd b, 64-bit scalars) or two (b = 10, 14, 18, the
// two lanes of 128-bit vectors).
template <int B, bool BOTH>
inline void unpack_step_small(byte_t* pts, const byte_t* lo, const byte_t* hi) {
  using S = Shape<B>;
  constexpr int SUBS = S::STEP_SUBS;
  constexpr int n = S::WORDS;
  using V = LaneVec<SUBS>;
  auto stream = [&](const byte_t* w, int half) {
    V X[n];
    for (int j = 0; j < n; j++) {
      if constexpr (SUBS == 1) {
        X[j] = load64(w + 8 * j);
      } else {
        X[j] = v2u{load64(w + 8 * j), load64(w + 8 * n + 8 * j)};
      }
    }
    V pairs[S::PAIRS];
    unpack_pairs<B>(X, pairs);
    for (int k = 0; k < SUBS; k++) {
      for (int m = 0; m < S::VECTORS; m++) {
        byte_t* v = pts + S::RUN_BYTES * k + 32 * m + 16 * half;
        store64(v, lane<SUBS>(pairs[2 * m], k));
        store64(v + 8, lane<SUBS>(pairs[2 * m + 1], k));
      }
    }
  };
  stream(lo, 0);
  if constexpr (BOTH) {
    stream(hi, 1);
  } else {
    for (int k = 0; k < SUBS; k++) {
      for (int m = 0; m < S::VECTORS; m++) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pts + S::RUN_BYTES * k + 32 * m + 16), _mm_setzero_si128());
      }
    }
  }
}

// b = 16: a field is a 16-bit half of a word. 16 fields of each stream become
// four slot vectors [low fields 4v..4v+3 | high fields 4v..4v+3] by widening.
template <bool BOTH>
inline void unpack16_step(byte_t* pts, const byte_t* lo, const byte_t* hi) {
  const __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo));
  const __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo + 16));
  __m128i h0 = _mm_setzero_si128(), h1 = _mm_setzero_si128();
  if constexpr (BOTH) {
    h0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi));
    h1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi + 16));
  }
  __m256i* out = reinterpret_cast<__m256i*>(pts);
  _mm256_storeu_si256(out + 0, _mm256_cvtepu16_epi32(_mm_unpacklo_epi64(l0, h0)));
  _mm256_storeu_si256(out + 1, _mm256_cvtepu16_epi32(_mm_unpackhi_epi64(l0, h0)));
  _mm256_storeu_si256(out + 2, _mm256_cvtepu16_epi32(_mm_unpacklo_epi64(l1, h1)));
  _mm256_storeu_si256(out + 3, _mm256_cvtepu16_epi32(_mm_unpackhi_epi64(l1, h1)));
}

template <int B, bool BOTH>
inline void block(byte_t* pts, const byte_t* lo, const byte_t* hi) {
  if constexpr (B == 16) {
    unpack16_step<BOTH>(pts, lo, hi);
  } else {
    unpack_block<B, BOTH>(pts, lo, hi);
  }
}

template <int B, bool BOTH>
inline void step(byte_t* pts, const byte_t* lo, const byte_t* hi) {
  if constexpr (Shape<B>::STEP_SUBS == 4) {
    block<B, BOTH>(pts, lo, hi);
  } else {
    unpack_step_small<B, BOTH>(pts, lo, hi);
  }
}

// Byte positions in the words are kept as offsets so that no pointer is ever
// formed outside the buffers. A loop runs while a whole block (or step) of its
// stream remains; the last partial step goes through a zero-padded staging
// buffer, so nothing past word L-1 is read.
template <int B>
void unpack_kernel(u32_t* points, u64_t N, const u32_t* words, u64_t L) {
  h32v2_check(B, N, L);
  using S = Shape<B>;
  constexpr bool HAS_STEP = S::STEP_SUBS != 4;
  byte_t* pts = reinterpret_cast<byte_t*>(points);
  byte_t* const pts_end = pts + 4 * N;
  const byte_t* w = reinterpret_cast<const byte_t*>(words);
  const u64_t end = 4 * L;
  alignas(32) byte_t stage[S::STEP_BYTES];

  if (u64_t(B) * N >= 64 * L) {
    // The words lie within the low stream; every high half is zero.
    u64_t lo = 0;
    while (lo + S::BLOCK_BYTES <= end) {
      block<B, false>(pts, w + lo, nullptr);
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
      std::memcpy(stage, w + lo, end - lo);
      std::memset(stage + (end - lo), 0, S::STEP_BYTES - (end - lo));
      step<B, false>(pts, stage, nullptr);
      pts += S::STEP_POINT_BYTES;
    }
    if (pts < pts_end) std::memset(pts, 0, pts_end - pts);
    return;
  }

  // The words reach into the high stream: convert both streams together while
  // the high stream lasts, then the rest of the low stream alone.
  const u64_t low_end = u64_t(B) * N / 16;
  u64_t lo = 0, hi = low_end;
  while (hi + S::BLOCK_BYTES <= end) {
    block<B, true>(pts, w + lo, w + hi);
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
    std::memcpy(stage, w + hi, end - hi);
    std::memset(stage + (end - hi), 0, S::STEP_BYTES - (end - hi));
    step<B, true>(pts, w + lo, stage);
    pts += S::STEP_POINT_BYTES;
    lo += S::STEP_BYTES;
  }
  while (lo + S::BLOCK_BYTES <= low_end) {
    block<B, false>(pts, w + lo, nullptr);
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
  // The low stream is a whole number of steps: every slot vector is written.
}

}  // namespace
}  // namespace h32v2

const H32v2_Unpack h32v2_unpack_avx2[H32V2_WIDTHS] = {
    h32v2::unpack_kernel<9>,  h32v2::unpack_kernel<10>, h32v2::unpack_kernel<11>, h32v2::unpack_kernel<12>,
    h32v2::unpack_kernel<13>, h32v2::unpack_kernel<14>, h32v2::unpack_kernel<15>, h32v2::unpack_kernel<16>,
    h32v2::unpack_kernel<17>, h32v2::unpack_kernel<18>, h32v2::unpack_kernel<19>, h32v2::unpack_kernel<20>,
    h32v2::unpack_kernel<21>};

// The AVX2 table: both directions (the pack kernels stand in convert_pack_avx2.cpp).
const H32v2_Kernels& h32v2_kernels_avx2() {
  static constexpr H32v2_Kernels table = {"AVX2", h32v2_unpack_avx2, h32v2_pack_avx2};
  return table;
}

}  // namespace kzp
