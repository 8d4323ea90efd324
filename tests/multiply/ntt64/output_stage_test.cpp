// Output stages against the product of known convolution coefficients, formed by
// shift-and-add: whole products and windows (also above word 0), every chunk
// shift, rows from several threads, the cyclic and negacyclic finishes, the
// carries that cross chunk seams, and the factory.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "output_stage_harness.h"
#include "n64_fixture.h"

using namespace kzp;
using namespace n64test;

namespace {

const bool kSmall = sizeof(void*) == 4;

s32_t depth_for(u32_t f) { return f <= 4 ? 5 : f <= 8 ? 6 : 7; }

// Random coefficients of at most `bits` bits, non-negative or of random sign.
std::vector<Coeff> random_coeffs(u32_t f, u64_t N, u32_t bits, bool sign, Rng& rng) {
  std::vector<Coeff> c(N, Coeff(2 * f, 0));
  for (auto& v : c) {
    const u32_t b = 1 + (u32_t)rng.below(bits);
    for (u32_t i = 0; i < 2 * f; i++) {
      u32_t w = (u32_t)rng.next();
      if (32 * i >= b)
        w = 0;
      else if (32 * (i + 1) > b)
        w &= (1u << (b - 32 * i)) - 1;
      v[i] = w;
    }
    if (sign && (rng.next() & 1)) {  // negate
      u64_t carry = 1;
      for (auto& w : v) {
        u64_t t = (u64_t)(u32_t)~w + carry;
        w = (u32_t)t;
        carry = t >> 32;
      }
    }
  }
  return c;
}

// The OR of the coefficients' tops: V >> 64(f-1), or (-V-1) >> 64(f-1) for V < 0.
u64_t tops_of(const std::vector<Coeff>& coeffs, u32_t f) {
  u64_t top = 0;
  for (const auto& c : coeffs) {
    const u32_t x = (s32_t)c.back() < 0 ? ~0u : 0u;
    top |= (u64_t)(c[2 * f - 2] ^ x) | (u64_t)(c[2 * f - 1] ^ x) << 32;
  }
  return top;
}

std::vector<u32_t> zero_if_all_ones(std::vector<u32_t> w) {
  if (std::all_of(w.begin(), w.end(), [](u32_t x) { return x == ~0u; })) std::fill(w.begin(), w.end(), 0);
  return w;
}

struct Shape {
  u32_t f, m, L;
};

TEST(N64OutputStage, WindowsChunksAndThreadsAgainstShiftedSum) {
  const std::vector<Shape> shapes = kSmall ? std::vector<Shape>{{3, 1, 2}, {6, 5, 1}}
                                           : std::vector<Shape>{{3, 1, 3}, {4, 3, 2}, {5, 5, 2}, {6, 7, 2},
                                                                {7, 1, 2}, {8, 3, 2}, {9, 5, 2}, {9, 7, 1}};
  Rng rng(77);
  for (const Shape& s : shapes) {
    BuiltEntry be(s.f, s.m, depth_for(s.f));
    const N64_TableEntry* e = be.entry;
    const u64_t R = e->row_points, N = R << s.L, rw = R * (s.f - 1), H = rw << s.L;
    const u32_t k = e->row_shift + s.L;
    const std::vector<Coeff> coeffs = random_coeffs(s.f, N, 62 * s.f - 2, false, rng);
    const Residues res = residues_of(e, coeffs, k);
    const std::vector<u32_t> full = expected_product(coeffs, s.f, H, Finish::Linear).words;
    struct W {
      u64_t lo, hi;
    };
    const std::vector<W> windows = {{0, H},
                                    {1, H},
                                    {rw / 2 + 3, H - 5},
                                    {rw + 1, H},
                                    {rw + 30, 2 * rw + 7},
                                    {H - rw + 9, H},
                                    {H / 2 - 1, H / 2 + 2},
                                    {5, 6}};
    for (u32_t c = 0; c <= s.L; c++)
      for (const W& w : windows)
        for (unsigned threads : {1u, 3u}) {
          if (w.hi > H || (threads > 1 && (c == 0 || kSmall))) continue;
          SCOPED_TRACE(testing::Message() << "f " << s.f << " m " << s.m << " L " << s.L << " c " << c << " window ["
                                          << w.lo << ", " << w.hi << ") threads " << threads);
          StageResult r = run_stage(e, res, s.L, k, c, w.lo, w.hi, Finish::Linear, threads);
          ASSERT_TRUE(std::equal(r.words.begin(), r.words.end(), full.begin() + w.lo));
          if (w.lo == 0 && w.hi == H) {
            EXPECT_EQ(r.finish, 0);
            EXPECT_EQ(r.top, tops_of(coeffs, s.f));
          }
        }
  }
}

TEST(N64OutputStage, CyclicAndNegacyclicAgainstTheirDefinitions) {
  const std::vector<Shape> shapes =
      kSmall ? std::vector<Shape>{{3, 1, 2}, {4, 3, 1}}
             : std::vector<Shape>{{3, 1, 3}, {4, 5, 2}, {5, 3, 2}, {6, 1, 2}, {7, 7, 2}, {8, 5, 2}, {9, 3, 2}};
  Rng rng(78);
  for (const Shape& s : shapes) {
    BuiltEntry be(s.f, s.m, depth_for(s.f));
    const N64_TableEntry* e = be.entry;
    const u64_t R = e->row_points, N = R << s.L, H = R * (s.f - 1) << s.L;
    const u32_t k = e->row_shift + s.L;
    const std::vector<Coeff> coeffs = random_coeffs(s.f, N, 62 * s.f - 2, true, rng);
    const Residues res = residues_of(e, coeffs, k);
    for (Finish fin : {Finish::Cyclic, Finish::Negacyclic}) {
      const Expected x = expected_product(coeffs, s.f, H, fin);
      for (u32_t c = 0; c <= s.L; c++) {
        SCOPED_TRACE(testing::Message() << "f " << s.f << " m " << s.m << " c " << c << " cyclic "
                                        << (fin == Finish::Cyclic));
        StageResult r = run_stage(e, res, s.L, k, c, 0, H, fin, c > 0 && !kSmall ? 2 : 1);
        if (fin == Finish::Cyclic) {
          EXPECT_EQ(r.finish, 0);
          EXPECT_EQ(zero_if_all_ones(r.words), x.words);
        } else {
          EXPECT_EQ(r.finish, x.flag);
          EXPECT_EQ(r.words, x.words);
        }
      }
    }
  }
}

// Coefficients chosen so that a carry runs far: the folded cyclic carry, the
// negacyclic wrap flag, and seams below a window's low end whose carry crosses
// a whole chunk of all-ones (or all-zero) words into the window.
TEST(N64OutputStage, LongCarriesAndWraps) {
  const u32_t f = kSmall ? 3 : 4, m = 1, L = 2;
  BuiltEntry be(f, m, depth_for(f));
  const N64_TableEntry* e = be.entry;
  const u64_t R = e->row_points, N = R << L, rw = R * (f - 1), H = rw << L;
  const u32_t k = e->row_shift + L, w = 32 * (f - 1);
  auto negated = [](Coeff c) {
    u64_t carry = 1;
    for (auto& x : c) {
      u64_t t = (u64_t)(u32_t)~x + carry;
      x = (u32_t)t;
      carry = t >> 32;
    }
    return c;
  };
  auto power = [&](u32_t bits, s64_t add) {  // 2^bits + add, 2f words
    Coeff c = coeff_of(add, f);
    u64_t carry = (u64_t)1 << (bits % 32);
    for (u32_t i = bits / 32; i < 2 * f && carry; i++) {
      u64_t t = (u64_t)c[i] + carry;
      c[i] = (u32_t)t;
      carry = t >> 32;
    }
    return c;
  };
  {  // 2^w - 1 everywhere and 2^(w+1) - 1 at the top: 2*2^(32H) - 1 = 1 (mod 2^(32H) - 1)
    std::vector<Coeff> coeffs(N, power(w, -1));
    coeffs[N - 1] = power(w + 1, -1);
    for (u32_t c : {0u, 2u}) {
      StageResult r = run_stage(e, residues_of(e, coeffs, k), L, k, c, 0, H, Finish::Cyclic);
      std::vector<u32_t> one(H, 0);
      one[0] = 1;
      EXPECT_EQ(r.words, one) << "c " << c;
      EXPECT_EQ(r.finish, 0);
    }
  }
  {  // -1 and -2 modulo 2^(32H) + 1: the first is 2^(32H) (flag), the second all ones
    for (s64_t v : {-1, -2}) {
      std::vector<Coeff> coeffs(N, coeff_of(0, f));
      coeffs[0] = coeff_of(v, f);
      StageResult r = run_stage(e, residues_of(e, coeffs, k), L, k, L, 0, H, Finish::Negacyclic);
      const Expected x = expected_product(coeffs, f, H, Finish::Negacyclic);
      EXPECT_EQ(r.words, x.words);
      EXPECT_EQ(r.finish, v == -1 ? 1 : 0);
      // -1 leaves a carry out of the top that wraps round; -2 leaves none.
      EXPECT_EQ(r.printed.find("Wrap-Around Carryout") != std::string::npos, v == -1);
    }
  }
  // Chunk 0 ends with a carry of +2 (or -1) that must run through all of chunk 1
  // (all ones, or all zero) into chunk 2; windows start inside chunk 1 or 2.
  for (int sign : {1, -1}) {
    std::vector<Coeff> coeffs(N, coeff_of(sign > 0 ? 0 : 1, f));
    coeffs[R - 1] = sign > 0 ? power(w + 1, 0) : coeff_of(0, f);
    if (sign < 0) coeffs[R - 1] = negated(power(w, 0));  // -2^w: low bits zero, carry -1
    for (u64_t n = R; n < 2 * R; n++) coeffs[n] = sign > 0 ? power(w, -1) : coeff_of(0, f);
    const std::vector<u32_t> full = expected_product(coeffs, f, H, Finish::Linear).words;
    for (u64_t lo : {rw + 1, rw + 2, rw + 40, 2 * rw - 1, 2 * rw + 1, 2 * rw + 15})
      for (u32_t c : {1u, 2u}) {
        StageResult r = run_stage(e, residues_of(e, coeffs, k), L, k, c, lo, H, Finish::Linear);
        EXPECT_TRUE(std::equal(r.words.begin(), r.words.end(), full.begin() + lo))
            << "sign " << sign << " lo " << lo << " c " << c;
      }
  }
}

TEST(N64OutputStage, RowTopsReportLargeCoefficients) {
  BuiltEntry be(3, 1, 5);
  const N64_TableEntry* e = be.entry;
  const u64_t N = e->row_points * 2, H = 2 * 2 * e->row_points;
  std::vector<Coeff> coeffs(N, coeff_of(0, 3));
  coeffs[5] = {0, 0, 0, 0, 3, 0};            // 3 * 2^128: top 3
  coeffs[9] = coeff_of(-(s64_t)1 << 40, 3);  // negative, top 0
  StageResult r = run_stage(e, residues_of(e, coeffs, 8), 1, 8, 1, 0, H, Finish::Linear);
  EXPECT_EQ(r.top, 3u);
}

// A stage whose scale index changes after it was built (a stage that serves
// transforms of several lengths) normalises the residues itself rather than use
// the recombination constants of its first length; both routes give the words.
TEST(N64OutputStage, ScaleChangedAfterBuildingGivesTheSameWords) {
  Rng rng(31);
  const Shape shapes[] = {{4, 3, 5}, {9, 5, 7}};
  for (const Shape& s : shapes) {
    BuiltEntry be(s.f, s.m, s.L);
    const N64_TableEntry* e = be.entry;
    const u64_t R = e->row_points, stride = e->row_stride * 4, H = R * (s.f - 1);
    const u32_t k = 6;
    const std::vector<Coeff> coeffs = random_coeffs(s.f, R, 64 * (s.f - 1), true, rng);
    const Residues res = residues_of(e, coeffs, k);
    std::vector<u32_t> out[2];
    u64_t top[2];
    for (int v = 0; v < 2; v++) {
      out[v].assign(H, 0);
      std::vector<u64_t> seams(N64_OutputStage::seam_buffer_bytes(e, 0) / 8);
      N64_OutputStageStorage storage;
      N64_OutputStage* st =
          make_N64_OutputStage(&storage, e, N64_Window{out[v].data(), 0, H}, k + v, 0, seams.data(), 0);
      st->scale_index = k;
      std::vector<u64_t> X(s.f * stride), Y(s.f * R);
      for (u32_t j = 0; j < s.f; j++)
        for (u64_t n = 0; n < R; n++) X[j * stride + n] = res[j][n] + (n % 3 == 0 ? e->set.get()->primes[j] : 0);
      top[v] = st->convert_row(X.data(), 0, Y.data());
    }
    SCOPED_TRACE(testing::Message() << "f " << s.f);
    EXPECT_EQ(top[0], tops_of(coeffs, s.f));
    EXPECT_EQ(top[1], top[0]);
    EXPECT_EQ(out[0], expected_product(coeffs, s.f, H, Finish::Linear).words);
    EXPECT_EQ(out[1], out[0]);
  }
}

// The swap stages join the chunks of a group: the carry that leaves the group's
// chunks must join the last chunk's spill as a whole signed number.
TEST(N64OutputStage, MergeSeamsCarriesIntoTheWholeSpill) {
  BuiltEntry be(3, 1, 5);
  const N64_TableEntry* e = be.entry;
  const u64_t rw = 2 * e->row_points, H = 2 * rw;
  std::vector<u32_t> words(H, 0);
  for (u64_t i = rw; i < H; i++) words[i] = ~0u;  // chunk 1: all ones
  std::vector<u64_t> seams(N64_OutputStage::seam_buffer_bytes(e, 1) / 8);
  N64_OutputStageStorage storage;
  N64_OutputStage* st = make_N64_OutputStage(&storage, e, N64_Window{words.data(), 0, H}, 8, 1, seams.data(), 1);
  seams[0] = 1, seams[1] = 0;          // chunk 0's spill: +1 at chunk 1's start
  seams[2] = ~(u64_t)0, seams[3] = 0;  // chunk 1's spill: 2^64 - 1
  st->merge_seams(1);
  EXPECT_TRUE(std::all_of(words.begin() + rw, words.end(), [](u32_t x) { return x == 0; }));
  EXPECT_EQ(seams[0], 0u);
  EXPECT_EQ(seams[1], 1u);  // 2^64 - 1 + 1
  EXPECT_EQ(seams[2], 0u);
  EXPECT_EQ(seams[3], 0u);
}

TEST(N64OutputStage, Factory) {
  BuiltEntry be(5, 3, 6);
  N64_OutputStageStorage storage;
  N64_OutputStage* st = make_N64_OutputStage(&storage, be.entry);
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(st->row_words, be.entry->row_points * 4);
  EXPECT_EQ(st->seams->seam_buffer, nullptr);
  EXPECT_EQ(st->window.out, nullptr);
  EXPECT_EQ(st->wrap_flag, 0);
  // Seam slots zeroed.
  std::vector<u64_t> seams(N64_OutputStage::seam_buffer_bytes(be.entry, 2) / 8, 9);
  st = make_N64_OutputStage(&storage, be.entry, N64_Window{nullptr, 0, 0}, 7, 3, seams.data(), 2);
  EXPECT_TRUE(std::all_of(seams.begin(), seams.begin() + 3 * 4, [](u64_t x) { return x == 0; }));
  EXPECT_EQ(st->seams->depth, 3u);
  EXPECT_EQ(st->seams->chunk_shift, 2u);
  EXPECT_EXIT(make_N64_OutputStage(&storage, be.entry, N64_Window{nullptr, 0, 0}, 7, 0, nullptr, 1),
              testing::ExitedWithCode(1), "");
  N64_TableEntry other;
  std::memset(&other, 0, sizeof other);
  other.f = 10;
  EXPECT_EQ(make_N64_OutputStage(&storage, &other), nullptr);
}

TEST(N64OutputStage, CyclicFinishNeedsTheWholeProduct) {
  BuiltEntry be(3, 1, 5);
  const u64_t H = 2 * 2 * be.entry->row_points;
  std::vector<u32_t> words(H);
  std::vector<u64_t> seams(N64_OutputStage::seam_buffer_bytes(be.entry, 1) / 8);
  N64_OutputStageStorage storage;
  N64_OutputStage* st = make_N64_OutputStage(&storage, be.entry, N64_Window{words.data(), 1, H}, 8, 1, seams.data(), 1);
  EXPECT_EXIT(st->finish_cyclic(), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(st->finish_negacyclic(), testing::ExitedWithCode(1), "");
}

}  // namespace
