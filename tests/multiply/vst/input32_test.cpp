// The scaled input conversion against exact residues on integers: every prime
// record, every prime count, the extreme fields, and the small helpers.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include "multiply/vst/vst_input32.h"
#include "vst_test_util.h"

using namespace kzp;
using namespace vsttest;

namespace {

// Covers each prime set with 4 to 9 primes and each odd m from 1 to 7, checking every derived
// field of each prime's record against the prime itself.
TEST(VstInput32, RecordsOfEveryPrime) {
  for (u32_t f = 4; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      const VST_PrimeSet* set = vst_prime_set(f, m);
      for (u32_t i = 0; i < f; i++) {
        SCOPED_TRACE(testing::Message() << "f " << f << " m " << m << " prime " << i);
        VST_PrimeRecord32 r;
        VST_PrimeRecord32_init(&r, set, i);
        const u64_t p = (u64_t)set->primes[i];
        // the fold needs p = PH*2^25 + 1 and p > 2^48/6.5 (|H| < 8p)
        EXPECT_EQ((u64_t)r.PH * 33554432 + 1, p);
        EXPECT_GT(6.5 * r.p, 281474976710656.0);
        // The comparison is exact because dividing by 2^25, a power of two, introduces no
        // rounding.
        EXPECT_EQ(r.p_scaled, set->primes[i] / 33554432.0);
        EXPECT_EQ(r.N73, -1.0 / set->primes[i] * 9444732965739290427392.0);
        // neg_inv_p scaled by the same constant must reproduce N73 bit for bit, so the two fields
        // share one rounding of -1/p.
        EXPECT_EQ(r.neg_inv_p * 9444732965739290427392.0, r.N73);
        EXPECT_EQ(r.neg_2_50_p, -1125899906842624.0 / set->primes[i]);
        EXPECT_EQ(r.p, r.p_again);
        // For example, m = 3 and a kmax of 10 give 3072.
        EXPECT_EQ(r.longest, (u64_t)m << set->kmax);
      }
    }
}

// Points of P 48-bit fields: random ones, zeros, a zero top field, a multiple
// of prime 0 and all fields 2^48 - 1; every residue is an integer times 2^-25
// congruent to the point and within -1.5p < rho < 2^48 + 1.5p.
TEST(VstInput32, ConversionGivesExactResidues) {
  constexpr u64_t F48 = ((u64_t)1 << 48) - 1;
  std::mt19937_64 rng(31);
  for (u32_t R : {32u, 40u}) {
    for (u32_t f = 4; f <= 9; f++) {
      SCOPED_TRACE(testing::Message() << "f " << f << " R " << R);
      const VST_PrimeSet* set = vst_prime_set(f, 1);
      std::vector<VST_PrimeRecord32> records(f);
      for (u32_t i = 0; i < f; i++) VST_PrimeRecord32_init(&records[i], set, i);
      const VST_InputEntry32 e{f, R, records.data()};
      // Point i's field t is planes[t * R + i], so f = 7 gives P = 3 fields per point and 3R words
      // in all.
      const u32_t P = f / 2;
      std::vector<u64_t> planes(P * R);
      for (auto& w : planes) w = rng() & F48;
      // Point 0 is zero in every field and point 3 is 2^48 - 1 in every field, the two extremes.
      for (u32_t t = 0; t < P; t++) {
        planes[t * R + 0] = 0;
        planes[t * R + 3] = F48;
      }
      // Point 1 gets a zero top field only.
      planes[(P - 1) * R + 1] = 0;
      // a multiple of p_0: c*p_0 < 2^64 in 48-bit fields
      const u64_t x2 = (1 + (rng() & 0xfffe)) * (u64_t)set->primes[0];
      // The low 48 bits of x2 go to field 0 and the rest to field 1, with any higher fields zero,
      // so the point's value is exactly x2.
      for (u32_t t = 0; t < P; t++) planes[t * R + 2] = t == 0 ? x2 & F48 : t == 1 ? x2 >> 48 : 0;
      // A copy is kept because the conversion rewrites planes in place, as the loop below checks.
      const std::vector<u64_t> words = planes;
      // Each prime's array holds R doubles plus one gap word, prefilled with -7.0 so any write
      // into the gap is caught.
      std::vector<double> out(f * (R + 1), -7.0);
      switch (f) {
        case 4: e.convert_input_f4(out.data(), planes.data()); break;
        case 5: e.convert_input_f5(out.data(), planes.data()); break;
        case 6: e.convert_input_f6(out.data(), planes.data()); break;
        case 7: e.convert_input_f7(out.data(), planes.data()); break;
        case 8: e.convert_input_f8(out.data(), planes.data()); break;
        default: e.convert_input_f9(out.data(), planes.data()); break;
      }
      for (u64_t w = 0; w < words.size(); w++) {
        double d;
        std::memcpy(&d, &planes[w], 8);
        ASSERT_EQ(d, std::ldexp((double)words[w], -25)) << w;
      }
      for (u32_t j = 0; j < f; j++) {
        const Zp z(set->primes[j]);
        const double p = set->primes[j];
        EXPECT_EQ(out[j * (R + 1) + R], -7.0);  // the word between the arrays
        for (u32_t i = 0; i < R; i++) {
          // Scaling back by 2^25 must give an integer inside the stated bounds.
          const double rho = out[j * (R + 1) + i] * 33554432.0;
          ASSERT_EQ(rho, std::floor(rho)) << j << " " << i;
          ASSERT_GT(rho, -1.5 * p);
          ASSERT_LT(rho, 281474976710656.0 + 1.5 * p);
          u64_t x = 0;
          // The reference residue comes from Horner's rule from the top field down: x = x * 2^48 +
          // field, mod p.
          for (int t = (int)P - 1; t >= 0; t--)
            x = z.add(z.mul(x, z.of(281474976710656.0)), z.of((double)words[t * R + i]));
          ASSERT_EQ(z.of(rho), x) << "prime " << j << " point " << i;
          // Point 0 is all zeros, so its residue must be exactly zero, not merely congruent to
          // zero.
          if (i == 0) {
            EXPECT_EQ(rho, 0.0);
          }
          // Point 2 is a multiple of prime 0, so its residue modulo that prime is zero.
          if (i == 2 && j == 0) {
            EXPECT_EQ(x, 0u);
          }
        }
      }
    }
  }
}

TEST(VstInput32, WordsOfABlockAndCeilLog2) {
  struct Case {
    u32_t f, R, words;
  } cases[] = {{4, 32, 72}, {5, 40, 120}, {9, 56, 336}, {3, 32, 0}, {10, 32, 0}};
  // Prime counts 3 and 10 lie outside the supported 4 to 9 and give zero words.
  for (const Case& c : cases) EXPECT_EQ((VST_InputEntry32{c.f, c.R, nullptr}.input_words()), c.words) << c.f;
  // ceil_log2 maps 0 and 1 to 0 and each power of two to its exponent. Anything just above a power
  // maps to the next exponent, up to 32 for 2^31 + 1.
  const u32_t args[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {0x80000000u, 31}, {0x80000001u, 32}};
  for (auto a : args) EXPECT_EQ(ceil_log2(a[0]), a[1]) << a[0];
}

}  // namespace
