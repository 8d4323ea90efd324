// The limb kernels: a row of 48-bit limb planes to the residues of every
// prime, against Horner's rule in 128-bit arithmetic, for every prime count;
// zero, 2^48 and the largest limbs among the points.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "multiply/c17/c17_limb_kernels.h"
#include "tests/multiply/c17/packed_block.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace kzp;
namespace nv = c17naive;
using c17test::Aligned;
using c17test::Entry;
using c17test::prime_of;

using Kernel = void (*)(const C17_TableEntry*, u64_t*, const u64_t*);

// The kernels sit at index f - 4 of this array, so their order must run f = 4 through 9.
TEST(C17LimbKernels, RowsOfLimbsReduceToEveryPrime) {
  const Kernel kernels[] = {C17_reduce_limbs_f4, C17_reduce_limbs_f5, C17_reduce_limbs_f6,
                            C17_reduce_limbs_f7, C17_reduce_limbs_f8, C17_reduce_limbs_f9};
  for (u32_t f = 4; f <= 9; f++) {
    // This cycles m through the odd values: f = 4 gives 1, 5 gives 3, 6 gives 5, 7 gives 7, 8
    // gives 1 and 9 gives 3.
    const u32_t m = 2 * (f % 4) + 1;
    SCOPED_TRACE(testing::Message() << "f " << f << " m " << m);
    Entry E(f, m, 3, 7, false);
    const C17_TableEntry& e = E.e;
    // There are n = f / 2 planes of R points each, and plane j weighs 2^(48j). For example, f = 9
    // gives 4 planes.
    const u64_t R = e.points, n = f / 2, top = ((u64_t)1 << 48) - 1;
    std::vector<u64_t> limbs(n * R);
    std::mt19937_64 rng(f);
    for (auto& l : limbs) l = rng() & top;
    for (u64_t j = 0; j < n; j++) {
      limbs[j * R + 0] = 0;       // zero
      // Point 1 has a 1 in plane 1 only, so its value is 2^48.
      limbs[j * R + 1] = j == 1;  // 2^48
      limbs[j * R + 2] = top;     // the largest point
    }
    Aligned out(4 * e.padded_vectors_all);
    kernels[f - 4](&e, out.p, limbs.data());
    for (u32_t i = 0; i < f; i++) {
      const u64_t p = prime_of(e, i), w = ((u64_t)1 << 48) % p;
      for (u64_t q = 0; q < R; q++) {
        u64_t want = 0;
        // Horner's rule runs from the top plane down, with w = 2^48 mod p. Reducing the limb first
        // keeps the sum below 2p before the final reduction.
        for (u64_t j = n; j-- > 0;) want = (nv::mul(want, w, p) + limbs[j * R + q] % p) % p;
        // The residues of prime i start at word 4 * i * padded_vectors.
        ASSERT_EQ(out.p[4 * i * e.padded_vectors + q], want) << "prime " << i << " point " << q;
      }
    }
  }
}

// An entry of five primes goes to the four-prime kernel, and the child must exit with code 1 and
// print the parameter message.
TEST(C17LimbKernels, AnEntryOfAnotherPrimeCountIsRefused) {
  Entry E(5, 1, 3, 7, false);
  std::vector<u64_t> limbs(2 * E.e.points);
  Aligned out(4 * E.e.padded_vectors_all);
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        C17_reduce_limbs_f4(&E.e, out.p, limbs.data());
      },
      ::testing::ExitedWithCode(1), "Invalid Function Parameters:");
}

}  // namespace
