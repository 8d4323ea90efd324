// Vector forms of the root powers and of the advance step: four primes (root
// powers) or four points (advance) to a vector.
#include "multiply/ntt64/n64_lanes_avx2.h"
#include "multiply/ntt64/n64_twiddles.h"
#include "multiply/ntt64/n64_kernels.h"
#include "platform/errors.h"

namespace kzp {

void n64_root_pow_avx2(u32_t table, const N64_RootPowerBlock* blocks, u64_t groups, u32_t a, u64_t e, u64_t* out) {
  // e must be below 2^a, so for a = 3 it can be at most 7; for a >= 64 every e is accepted.
  if (a < 64 && e >= ((u64_t)1 << a)) assertion_failure("Invalid Function Parameters:   ", "", "");
  __m256i* o = (__m256i*)out;
  // A zero exponent yields 1 in every lane of every group without reading the tables.
  if (e == 0) {
    for (u64_t g = 0; g < groups; g++) _mm256_storeu_si256(o + g, _mm256_set1_epi64x(1));
    return;
  }
  // The lowest set bit d selects row a - d, which is row a squared d times. For e = 6 and a = 4
  // this starts at row 3; the next set bit moves one row down to row 2, giving row4^2 * row4^4 =
  // row4^6.
  u32_t d = (u32_t)__builtin_ctzll(e);
  u32_t L = a - d;
  for (u64_t g = 0; g < groups; g++) _mm256_storeu_si256(o + g, N64_Lanes::load(blocks[g].tables[table][L].w));
  // The shift is split so that d = 63 never shifts a 64-bit value by 64.
  e = (e >> d) >> 1;
  while (e != 0) {
    u32_t t = (u32_t)__builtin_ctzll(e);
    L -= t + 1;
    e = (e >> t) >> 1;
    for (u64_t g = 0; g < groups; g++) {
      // Lane i of group g holds prime 4g + i, so each group multiplies with the primes of its own
      // header.
      N64_Lanes k(blocks[g].header);
      const N64_ShoupTwiddle& r = blocks[g].tables[table][L];
      __m256i v = _mm256_loadu_si256(o + g);
      v = n64v_mul_shoup(v, N64_Lanes::load(r.w), N64_Lanes::load(r.w_sw), N64_Lanes::load(r.c),
                         N64_Lanes::load(r.c_sw), k);
      _mm256_storeu_si256(o + g, v);
    }
  }
}

void n64_twiddles_advance_avx2(const N64_TwiddleState* st, const N64_TableEntry* e) {
  for (u32_t j = 0; j < st->primes; j++) {
    N64_Lanes k(e->prime_block(j)->header);
    for (u32_t i = 0; i < (1u << st->levels); i++) {
      N64_TwiddleRecord& r = st->record(j, i);
      __m256i w = N64_Lanes::load(r.advance.w), w_sw = N64_Lanes::load(r.advance.w_sw);
      __m256i c = N64_Lanes::load(r.advance.c), c_sw = N64_Lanes::load(r.advance.c_sw);
      // The eight running twiddles of a record form two vectors, and both are multiplied by the
      // same advance factor.
      __m256i* run = (__m256i*)r.running;
      _mm256_storeu_si256(run, n64v_mul_shoup(_mm256_loadu_si256(run), w, w_sw, c, c_sw, k));
      _mm256_storeu_si256(run + 1, n64v_mul_shoup(_mm256_loadu_si256(run + 1), w, w_sw, c, c_sw, k));
    }
  }
}

}  // namespace kzp
