// Row kernels against a naive transform of length R and a naive cyclic convolution.
#include <gtest/gtest.h>
#include <cstdlib>
#include "multiply/ntt64/n64_kernels.h"
#include "n64_fixture.h"
#include "n64_naive.h"

using namespace kzp;
using namespace n64test;

namespace {

// The frequency k held at output position i of a forward row.
u64_t frequency_at(u64_t i, u32_t m, u32_t A) {
  // The position is split into a group g of eight, a half h and a lane l. G joins g with the
  // lane's high bit, F joins h with its low bit. The A - 2 low bits of G / m are reversed.
  // Example, m = 1, A = 5, i = 13: g = 1, h = 1, l = 1 give G = 2, F = 3; 2 reversed in three bits
  // stays 2, so k = 2 + (0 + 3) << 3 = 26.
  u64_t g = i / 8, h = (i / 4) % 2, l = i % 4;
  u64_t G = 2 * g + l / 2, F = 2 * h + l % 2;
  u64_t b = G / m, t = G % m, rev = 0;
  for (u32_t bit = 0; bit < A - 2; bit++) rev |= ((b >> bit) & 1) << (A - 3 - bit);
  return rev + ((t + m * F) << (A - 2));
}

// Owns n words aligned to 32 bytes, released with free in the destructor.
struct Row {
  u64_t* v;
  explicit Row(u64_t n) : v((u64_t*)std::aligned_alloc(32, n * 8)) {}
  ~Row() { std::free(v); }
};

// Indexed by the set loop below: 0 is the default kernels, 1 the portable ones.
const char* KERNEL_SETS[] = {"default", "portable"};

void check_rows(u32_t f, u32_t m, Rng& rng, bool all_primes) {
  BuiltEntry be(f, m, 7);
  const N64_TableEntry* e = be.entry;
  const u64_t R = e->row_points, C = e->row_vectors;
  const u32_t A = e->row_shift;
  // Only the first prime of the set is checked unless all_primes is set.
  for (u32_t j = 0; j < (all_primes ? f : 1); j++) {
    const N64_PrimeBlock* b = e->prime_block(j);
    u64_t p = b->p;
    SCOPED_TRACE(testing::Message() << "f=" << f << " m=" << m << " p=" << p);
    // The stored root has order longest, so raising it to longest / R leaves an element of order
    // R.
    u64_t w = pow_mod(e->set.get()->roots[j], e->longest / R, p);  // order R
    std::vector<u64_t> pw(R);
    pw[0] = 1;
    // pw[i] = w^i, so pw[n * kk % R] below is w^(n * kk) without a further power.
    for (u64_t i = 1; i < R; i++) pw[i] = ref_mul(pw[i - 1], w, p);
    // inputs: delta at 0, delta at 1, all p - 1, two random rows
    std::vector<std::vector<u64_t>> inputs(5, std::vector<u64_t>(R, 0));
    inputs[0][0] = 1;
    inputs[1][1] = 1;
    for (u64_t i = 0; i < R; i++) {
      inputs[2][i] = p - 1;
      inputs[3][i] = rng.below(p);
      inputs[4][i] = rng.below(p);
    }
    std::vector<std::vector<u64_t>> spectra;
    for (int set = 0; set < 2; set++) {
      const N64_RowKernels* k = n64_row_kernels_of(set == 0 ? n64_kernels() : n64_kernels_portable(), m);
      // The default set must use the block's own forward pointer; for the portable set this
      // compares the pointer with itself.
      ASSERT_EQ((void*)k->forward, set == 0 ? b->row_forward.get() : (void*)k->forward);
      Row work(4 * (C + 1)), t1(R), t2(R);
      std::vector<std::vector<u64_t>> outs;
      for (auto& in : inputs) {
        for (u64_t i = 0; i < R; i++) work.v[i] = in[i];
        // Sentinel words just past the row show whether a kernel writes beyond R.
        for (int l = 0; l < 4; l++) work.v[R + l] = 0x5a5a;  // pad vector
        k->forward(b, work.v, t1.v);
        EXPECT_EQ(work.v[R + 3], 0x5a5au);
        for (u64_t i = 0; i < R; i++) {
          u64_t kk = frequency_at(i, m, A), X = 0;
          // Naive transform: X = sum over n of in[n] * w^(n * kk) mod p.
          for (u64_t n = 0; n < R; n++) X = add_mod(X, ref_mul(in[n], pw[n * kk % R], p), p);
          ASSERT_EQ(t1.v[i], X) << KERNEL_SETS[set] << " position " << i;
        }
        outs.emplace_back(t1.v, t1.v + R);
      }
      if (set == 1) {
        // The portable spectra must match the default set's spectra word for word.
        for (size_t n = 0; n < outs.size(); n++) EXPECT_EQ(outs[n], spectra[n]) << "portable and vector forms differ";
      } else {
        spectra = outs;
      }
      // square and multiply against R times the cyclic convolution
      for (size_t x = 0; x < inputs.size(); x++) {
        // Pairs each input with the one three ahead, e.g. 0 with 3 and 4 with 2.
        size_t y = (x + 3) % inputs.size();
        for (u64_t i = 0; i < R; i++) t1.v[i] = spectra[x][i], t2.v[i] = spectra[y][i];
        for (int op = 0; op < 2; op++) {
          for (int l = 0; l < 4; l++) work.v[R + l] = 0x5a5a;
          if (op == 0)
            k->square(b, work.v, t1.v);
          else
            k->multiply(b, work.v, t1.v, t2.v);
          EXPECT_EQ(work.v[R], 0x5a5au);
          const std::vector<u64_t>& u = inputs[x];
          const std::vector<u64_t>& v = op == 0 ? inputs[x] : inputs[y];
          for (u64_t i = 0; i < R; i++) {
            u64_t z = 0;
            for (u64_t n = 0; n < R; n++) z = add_mod(z, ref_mul(u[n], v[(i + R - n) % R], p), p);
            // The kernels give R times the cyclic convolution, so the reference is scaled the same
            // way.
            z = ref_mul(z, R, p);
            // Results may stay partly reduced, anywhere below 2p.
            ASSERT_LT(work.v[i], 2 * p);
            ASSERT_EQ(work.v[i] % p, z) << KERNEL_SETS[set] << " op " << op << " input " << x << " point " << i;
          }
        }
        for (u64_t i = 0; i < R; i++) ASSERT_EQ(t1.v[i], spectra[x][i]);  // left unchanged
      }
    }
  }
}

TEST(N64RowKernels, TransformSquareAndProductOfEveryRadix) {
  Rng rng(17);
  // On 32-bit builds only f = 3 and its first prime are checked, to keep the run short.
  if (sizeof(void*) == 4) {
    for (u32_t m = 1; m <= 7; m += 2) check_rows(3, m, rng, false);
    return;
  }
  // every prime of every set
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) check_rows(f, m, rng, true);
}

}  // namespace
