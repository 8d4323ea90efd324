// Block kernels and level drivers against a naive O(n^2) transform of the rows
// with independently computed roots and column twiddles; forward then inverse;
// the portable and AVX2 instances against each other.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_block_kernels.h"
#include "multiply/ntt64/n64_levels.h"
#include "multiply/ntt64/n64_twiddles.h"
#include "n64_fixture.h"
#include "n64_naive.h"

using namespace kzp;
using namespace n64test;

namespace {

// True where pointers are 4 bytes wide; the tests then run fewer shapes, smaller depths and fewer
// levels.
const bool kSmall = sizeof(void*) == 4;

// Mirrors the low `bits` bits of x and ignores any bits above them: reverse(1, 3) = 4 and
// reverse(6, 3) = 3.
u64_t reverse(u64_t x, u32_t bits) {
  u64_t r = 0;
  for (u32_t i = 0; i < bits; i++) r |= ((x >> i) & 1) << (bits - 1 - i);
  return r;
}

// The root of order m*2^L of prime j (inverse: its inverse).
u64_t full_root(const N64_TableEntry* e, u32_t j, u32_t L, bool inverse) {
  const N64_PrimeSet* s = e->set.get();
  u64_t p = s->primes[j];
  // Raises the set's stored root for prime j to the power 2^(kmax - L); with L = kmax the stored
  // root itself comes back.
  u64_t r = pow_mod(s->roots[j], 1ull << (s->kmax - L), p);
  // p is prime, so r^(p-2) is the inverse of r by Fermat's little theorem.
  return inverse ? pow_mod(r, p - 2, p) : r;
}

// Owns a zeroed, 64-byte-aligned word array; copying is deleted so only one destructor frees it.
struct Buf {
  u64_t* v;
  u64_t n;
  // The byte size is rounded up to a multiple of 64, as aligned_alloc expects: 5 words (40 bytes)
  // become 64 bytes.
  explicit Buf(u64_t words) : v((u64_t*)std::aligned_alloc(64, (words * 8 + 63) / 64 * 64)), n(words) {
    std::memset(v, 0, words * 8);
  }
  ~Buf() { std::free(v); }
  Buf(const Buf&) = delete;
};

// A block of 2^c rows at row spacing g (the rows between hold other data, which
// must stay untouched), plus scratch and twiddle work.
struct Block {
  const N64_TableEntry* e;
  u32_t c;
  u64_t g, C, R, f, group;
  Buf data, scratch, work;
  // data holds 2^c * g rows of group words, scratch (C + 1) * 4 words for each of 2^depth + 1
  // rows, and work 40 words for each of f << depth twiddle records.
  Block(const N64_TableEntry* e_, u32_t c_, u64_t g_, u32_t depth)
      : e(e_),
        c(c_),
        g(g_),
        C(e_->row_vectors),
        R(e_->row_points),
        f(e_->f),
        group(e_->all_primes_vectors * 4),
        data(group * (((u64_t)1 << c_) * g_)),
        scratch((C + 1) * 4 * (((u64_t)1 << depth) + 1)),
        work(40 * (f << depth)) {}
  // Block row r lives at data row r * g, and prime j's points start C * 4 words into that row:
  // with g = 3, row 2 of prime 1 starts at 6 * group + 4C.
  u64_t& at(u64_t r, u32_t j, u64_t n) { return data.v[r * g * group + j * C * 4 + n]; }
  void fill(Rng& rng, u64_t top) {
    // Every word, the gap rows and padding included, first gets a random 64-bit value so that any
    // stray write shows up in the later comparisons.
    for (u64_t i = 0; i < data.n; i++) data.v[i] = rng.next();
    for (u64_t r = 0; r < ((u64_t)1 << c); r++)
      for (u32_t j = 0; j < f; j++)
        for (u64_t n = 0; n < R; n++) {
          u64_t p = e->set.get()->primes[j];
          // Block points get values below top when top is nonzero, and residues below prime j
          // otherwise.
          at(r, j, n) = top ? rng.below(top) : rng.below(p);
        }
  }
};

// Forward reference: row r = W_r * sum_t x_t * w^(t*rev(r)), w of order 2^levels,
// W_r[n] = rho^(rev(r)*(B*R + n)), rho of order R*2^b.
std::vector<u64_t> ref_forward(Block& X, u32_t j, u32_t levels, u32_t b, u64_t B, bool inverse) {
  const N64_TableEntry* e = X.e;
  u64_t p = e->set.get()->primes[j], R = X.R, rows = (u64_t)1 << levels;
  // Raising the root of order m*2^levels to the power m leaves w of order 2^levels, as the formula
  // above needs.
  u64_t w = pow_mod(full_root(e, j, levels, inverse), e->m, p);
  u64_t rho = full_root(e, j, b + e->row_shift, inverse);
  std::vector<u64_t> out(rows * R);
  for (u64_t r = 0; r < rows; r++) {
    u64_t k = reverse(r, levels);
    u64_t wk = pow_mod(w, k, p);
    // Exponents are reduced modulo p - 1 after each product, which keeps k*B*R within 64 bits
    // without changing the power. tw starts at rho^(k*B*R) and each step multiplies it by rho^k,
    // so point n gets rho^(k*(B*R + n)); k = 2, B = 5, n = 3 gives rho^(10R + 6).
    u64_t tw = pow_mod(rho, k * B % (p - 1) * R % (p - 1), p), tstep = pow_mod(rho, k, p);
    for (u64_t n = 0; n < R; n++, tw = ref_mul(tw, tstep, p)) {
      u64_t s = 0, x = 1;
      // Inputs are reduced mod p first because fill may leave values up to top; the inner loop is
      // the O(rows) sum of x_t * w^(k*t).
      for (u64_t t = 0; t < rows; t++, x = ref_mul(x, wk, p)) s = add_mod(s, ref_mul(X.at(t, j, n) % p, x, p), p);
      out[r * R + n] = ref_mul(s, tw, p);
    }
  }
  return out;
}
// Inverse reference: y_r = W_r^-1 * x_r, out_t = sum_r y_r * w^(-t*rev(r)).
std::vector<u64_t> ref_inverse(Block& X, u32_t j, u32_t levels, u32_t b, u64_t B) {
  const N64_TableEntry* e = X.e;
  u64_t p = e->set.get()->primes[j], R = X.R, rows = (u64_t)1 << levels;
  u64_t iw = pow_mod(full_root(e, j, levels, true), e->m, p);
  u64_t irho = full_root(e, j, b + e->row_shift, true);
  std::vector<u64_t> out(rows * R, 0);
  for (u64_t r = 0; r < rows; r++) {
    u64_t k = reverse(r, levels);
    // This is the forward column twiddle built from the inverse root, and it is applied to the
    // input before the sum rather than after.
    u64_t tw = pow_mod(irho, k * B % (p - 1) * R % (p - 1), p), tstep = pow_mod(irho, k, p);
    u64_t wk = pow_mod(iw, k, p);
    for (u64_t n = 0; n < R; n++, tw = ref_mul(tw, tstep, p)) {
      u64_t y = ref_mul(X.at(r, j, n) % p, tw, p), x = 1;
      // Nothing here divides by the row count, so forward followed by this inverse gives 2^levels
      // times the input, which the round-trip tests expect.
      for (u64_t t = 0; t < rows; t++, x = ref_mul(x, wk, p))
        out[t * R + n] = add_mod(out[t * R + n], ref_mul(y, x, p), p);
    }
  }
  return out;
}

using BlockFn = void (*)(const N64_TableEntry*, u32_t, u64_t*, u64_t*, u64_t, const N64_TwiddleState*);

// One block of c levels through fn against the naive transform; the untouched
// rows between the block's rows keep their values; the running twiddles end up
// as those of column B + 1.
void check_block(const N64_TableEntry* e, u32_t c, u32_t b, u64_t B, u64_t g, bool inverse, BlockFn fn, Rng& rng,
                 u64_t top = 0) {
  SCOPED_TRACE(testing::Message() << "f=" << e->f << " m=" << e->m << " c=" << c << " b=" << b << " B=" << B
                                  << " g=" << g << (inverse ? " inverse" : " forward"));
  // Scratch and work are sized for the entry's full dmax, so every c tried fits.
  Block X(e, c, g, (u32_t)e->dmax);
  X.fill(rng, top);
  std::vector<u64_t> before(X.data.v, X.data.v + X.data.n);
  std::vector<std::vector<u64_t>> ref(X.f);
  // The references are taken before fn runs, because the kernel transforms the data in place.
  for (u32_t j = 0; j < X.f; j++) ref[j] = inverse ? ref_inverse(X, j, c, b, B) : ref_forward(X, j, c, b, B, false);
  N64_TwiddleState st;
  if (inverse)
    NTT64_twiddles_inv(&st, X.work.v, e, b, c, B);
  else
    NTT64_twiddles_fwd(&st, X.work.v, e, b, c, B);
  fn(e, c, X.scratch.v, X.data.v, g, &st);
  for (u64_t r = 0; r < ((u64_t)1 << c); r++)
    for (u32_t j = 0; j < X.f; j++) {
      u64_t p = e->set.get()->primes[j];
      for (u64_t n = 0; n < X.R; n++) {
        u64_t v = X.at(r, j, n);
        // Inverse results may sit in [p, 2p) and are compared by residue; forward results must
        // equal the reduced reference word for word.
        if (inverse) {
          ASSERT_LT(v, 2 * p);
          ASSERT_EQ(v % p, ref[j][r * X.R + n]) << r << " " << j << " " << n;
        } else {
          ASSERT_EQ(v, ref[j][r * X.R + n]) << r << " " << j << " " << n;
        }
      }
    }
  // rows between the block's rows
  for (u64_t i = 0; i < X.data.n; i++)
    if ((i / X.group) % g != 0) {
      ASSERT_EQ(X.data.v[i], before[i]);
    }
  // This check runs only when column B + 1 exists among the 2^b columns, so b = 4, B = 15 skips
  // it. The eight running words of each of the f * 2^c records must equal those of a fresh state
  // built for column B + 1, so one kernel run leaves the state ready for the next column.
  if (B + 1 < (1ull << b)) {
    Buf fresh(40 * (X.f << c));
    N64_TwiddleState st2;
    if (inverse)
      NTT64_twiddles_inv(&st2, fresh.v, e, b, c, B + 1);
    else
      NTT64_twiddles_fwd(&st2, fresh.v, e, b, c, B + 1);
    for (u32_t j = 0; j < X.f; j++)
      for (u32_t i = 0; i < (1u << c); i++)
        for (int t = 0; t < 8; t++) ASSERT_EQ(st.record(j, i).running[t], st2.record(j, i).running[t]);
  }
}

struct Shape {
  u32_t f, m;
};

TEST(N64BlockKernels, AgainstNaiveTransform) {
  Rng rng(11);
  std::vector<Shape> shapes = {{3, 1}, {9, 7}, {4, 3}, {5, 5}};
  if (kSmall) shapes = {{3, 1}};
  for (Shape s : shapes) {
    BuiltEntry be(s.f, s.m, kSmall ? 5 : s.f > 8 ? 7 : 6);
    u32_t top_c = kSmall ? 3 : 6;
    for (u32_t c = 2; c <= top_c; c++)
      for (bool inv : {false, true}) {
        // Blocks of 2 to top_c levels use b = c + 2 and column 5; c = 3 uses a row spacing of 3 so
        // that gap rows are exercised.
        check_block(be.entry, c, c + 2, 5, c == 3 ? 3 : 1, inv, inv ? NTT64_inv_block : NTT64_fwd_block, rng);
        // An ASSERT inside check_block only leaves that helper, so the fatal failure is checked
        // here to stop the test.
        if (::testing::Test::HasFatalFailure()) return;
      }
    // column 0 and the last column of its row levels
    check_block(be.entry, 3, 3, 0, 1, false, NTT64_fwd_block, rng);
    check_block(be.entry, 2, 4, 15, 2, true, NTT64_inv_block, rng);
  }
}

// Inverse inputs may be any 64-bit values: their residues count.
TEST(N64BlockKernels, InverseTakesAnyInput) {
  Rng rng(12);
  BuiltEntry be(3, 5, 5);
  // top = ~0ull fills the block with values spread over nearly the whole 64-bit range instead of
  // residues.
  check_block(be.entry, kSmall ? 2 : 4, 6, 3, 1, true, NTT64_inv_block, rng, ~0ull);
}

// Forward then inverse with inverse twiddles is 2^c times the input; every value
// stays below 2p, also for all-ones inputs and zero blocks.
TEST(N64BlockKernels, RoundTripScalesByTheRowCount) {
  Rng rng(13);
  BuiltEntry be(kSmall ? 3 : 7, kSmall ? 1 : 3, kSmall ? 5 : 6);
  const N64_TableEntry* e = be.entry;
  for (u32_t c = 2; c <= (kSmall ? 3u : 6u); c++)
    for (int kind = 0; kind < 3; kind++) {
      SCOPED_TRACE(testing::Message() << "c=" << c << " kind=" << kind);
      Block X(e, c, 1, (u32_t)e->dmax);
      X.fill(rng, 0);
      for (u64_t r = 0; r < ((u64_t)1 << c); r++)
        for (u32_t j = 0; j < X.f; j++)
          for (u64_t n = 0; n < X.R; n++) {
            // kind 0 keeps the random residues, kind 1 sets every point to p - 1, and kind 2 sets
            // every point to zero.
            if (kind == 1)
              X.at(r, j, n) = e->set.get()->primes[j] - 1;
            else if (kind == 2)
              X.at(r, j, n) = 0;
          }
      std::vector<u64_t> before(X.data.v, X.data.v + X.data.n);
      N64_TwiddleState st;
      // The forward and inverse twiddles for column 6 of 2^(c+3) share one work area; the inverse
      // state is rebuilt because the forward run has advanced it.
      NTT64_twiddles_fwd(&st, X.work.v, e, c + 3, c, 6);
      NTT64_fwd_block(e, c, X.scratch.v, X.data.v, 1, &st);
      NTT64_twiddles_inv(&st, X.work.v, e, c + 3, c, 6);
      NTT64_inv_block(e, c, X.scratch.v, X.data.v, 1, &st);
      for (u64_t i = 0; i < X.data.n; i++) {
        // A word's prime follows from its position: each prime takes 4*C words, cycling through
        // the f primes.
        u64_t p = e->set.get()->primes[(i / X.C / 4) % X.f];
        ASSERT_LT(X.data.v[i], 2 * p);
        ASSERT_EQ(X.data.v[i] % p, ref_mul(before[i], 1ull << c, p)) << i;
      }
      // Pins the exact redundant form, which the residue check above would accept either way.
      if (kind == 2 && c == 2) {
        // zeros: rows 0 and 1 hold 0, rows 2 and 3 hold p
        for (u64_t r = 0; r < 4; r++) EXPECT_EQ(X.at(r, 0, 5), r < 2 ? 0 : e->set.get()->primes[0]);
      }
    }
}

#if defined(TARNEX_X64)
TEST(N64BlockKernels, PortableAndAvx2Agree) {
  Rng rng(14);
  for (Shape s : {Shape{3, 1}, Shape{6, 7}, Shape{9, 5}}) {
    BuiltEntry be(s.f, s.m, 7);
    const N64_TableEntry* e = be.entry;
    for (u32_t c = 2; c <= 7; c++)
      for (bool inv : {false, true}) {
        Block X(e, c, 2, 7), Y(e, c, 2, 7);
        // Inverse runs take any 64-bit inputs; forward runs take residues.
        X.fill(rng, inv ? ~0ull : 0);
        std::memcpy(Y.data.v, X.data.v, X.data.n * 8);
        N64_TwiddleState sx, sy;
        if (inv) {
          NTT64_twiddles_inv(&sx, X.work.v, e, c + 1, c, 1);
          NTT64_twiddles_inv(&sy, Y.work.v, e, c + 1, c, 1);
          n64_kernels_portable().inv_block(e, c, X.scratch.v, X.data.v, 2, &sx);
          n64_kernels_avx2().inv_block(e, c, Y.scratch.v, Y.data.v, 2, &sy);
        } else {
          NTT64_twiddles_fwd(&sx, X.work.v, e, c + 1, c, 1);
          NTT64_twiddles_fwd(&sy, Y.work.v, e, c + 1, c, 1);
          n64_kernels_portable().fwd_block(e, c, X.scratch.v, X.data.v, 2, &sx);
          n64_kernels_avx2().fwd_block(e, c, Y.scratch.v, Y.data.v, 2, &sy);
        }
        ASSERT_EQ(0, std::memcmp(X.data.v, Y.data.v, X.data.n * 8)) << s.f << " " << s.m << " " << c << " " << inv;
        // 320 bytes is the 40 words of one twiddle record, taken over f * 2^c records, so the
        // twiddle updates must agree as well as the data.
        ASSERT_EQ(0, std::memcmp(X.work.v, Y.work.v, 320 * (s.f << c)));
      }
  }
}
#endif

// The exported inner kernels (row-group strides) composed as a block does it
// give the block's result: the kernels the tile kernels call stand on their own.
TEST(N64BlockKernels, InnerKernelsComposeToTheBlock) {
  Rng rng(17);
  BuiltEntry be(4, 3, 6);
  const N64_TableEntry* e = be.entry;
  for (u32_t c : {4u, 5u}) {
    // The c levels split into h = c/2 outer and l = c - h inner levels: c = 5 gives h = 2 and l =
    // 3.
    u32_t h = c / 2, l = c - h;
    u64_t g = 2;
    for (bool inv : {false, true}) {
      Block X(e, c, g, 6), Y(e, c, g, 6);
      X.fill(rng, 0);
      std::memcpy(Y.data.v, X.data.v, X.data.n * 8);
      N64_TwiddleState sx, sy;
      if (inv)
        NTT64_twiddles_inv(&sx, X.work.v, e, c + 1, c, 1), NTT64_twiddles_inv(&sy, Y.work.v, e, c + 1, c, 1);
      else
        NTT64_twiddles_fwd(&sx, X.work.v, e, c + 1, c, 1), NTT64_twiddles_fwd(&sy, Y.work.v, e, c + 1, c, 1);
      (inv ? NTT64_inv_block : NTT64_fwd_block)(e, c, X.scratch.v, X.data.v, g, &sx);
      // One scratch row is (C + 1) * 4 words, the same row size that Block allocates.
      const u64_t srow = (X.C + 1) * 4;
      for (u32_t i = 0; i < e->f; i++) {
        const N64_PrimeBlock* b = e->prime_block(i);
        u64_t* x = Y.data.v + i * X.C * 4;
        N64_TwiddleRecord* rec = sy.work + ((u64_t)i << c);
        if (!inv) {
          // Forward runs h levels for each k < 2^l over rows k, k + 2^l, ... (data stride g << l).
          // It then runs l levels on each run of 2^l consecutive rows, with that run's twiddle
          // records.
          for (u64_t k = 0; k < (1u << l); k++)
            NTT64_fwd_gather_levels(e, b, h, Y.scratch.v + k * srow, 1u << l, x + k * g * X.group, g << l, c, k);
          for (u64_t j = 0; j < (1u << h); j++)
            NTT64_fwd_scatter_levels(e, b, l, Y.scratch.v + (j << l) * srow, 1, x + (j << l) * g * X.group, g,
                                     rec + (j << l));
        } else {
          // Inverse runs the same split in reverse order: first the inner l levels on consecutive
          // rows, then the h outer levels across the strided rows.
          for (u64_t j = 0; j < (1u << h); j++)
            NTT64_inv_gather_levels(e, b, l, Y.scratch.v + (j << l) * srow, 1, x + (j << l) * g * X.group, g,
                                    rec + (j << l));
          for (u64_t k = 0; k < (1u << l); k++)
            NTT64_inv_scatter_levels(e, b, h, Y.scratch.v + k * srow, 1u << l, x + k * g * X.group, g << l, c, k);
        }
      }
      // The composed result must equal the block kernel's result byte for byte.
      ASSERT_EQ(0, std::memcmp(X.data.v, Y.data.v, X.data.n * 8)) << c << " " << inv;
    }
  }
}

TEST(N64BlockKernelsDeathTest, LevelsAboveTheBlockDepthStop) {
  BuiltEntry be(3, 1, 5);
  // The entry's block depth is 5, so asking for 6 levels must end the process with exit code 1.
  Block X(be.entry, 5, 1, 6);
  N64_TwiddleState st;
  NTT64_twiddles_fwd(&st, X.work.v, be.entry, 6, 5, 0);
  EXPECT_EXIT(NTT64_fwd_block(be.entry, 6, X.scratch.v, X.data.v, 1, &st), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(NTT64_inv_block(be.entry, 6, X.scratch.v, X.data.v, 1, &st), testing::ExitedWithCode(1), "");
}

// Level drivers: r levels on an entry of block depth 5, split into groups,
// against the naive transform (b = r and b > r), then back.
TEST(N64LevelDrivers, SplitLevelsAgainstNaiveTransform) {
  Rng rng(15);
  BuiltEntry be(kSmall ? 3 : 4, kSmall ? 1 : 5, 5);
  const N64_TableEntry* e = be.entry;
  struct Case {
    u32_t r, b;
    u64_t B;
  };
  // r = 5 fits in a single block at depth 5; larger r must be split into groups. b = r leaves one
  // column (B = 0), while b > r picks column B of 2^(b-r); for example, {7, 9, 3} is the last of
  // 4.
  std::vector<Case> cases = {{5, 5, 0}, {6, 6, 0}, {7, 9, 3}, {8, 8, 0}, {6, 8, 2}};
  if (kSmall) cases = {{6, 6, 0}, {6, 7, 1}};
  for (Case k : cases) {
    SCOPED_TRACE(testing::Message() << "r=" << k.r << " b=" << k.b << " B=" << k.B);
    Block X(e, k.r, 1, 5);
    X.fill(rng, 0);
    std::vector<u64_t> before(X.data.v, X.data.v + X.data.n);
    std::vector<std::vector<u64_t>> ref(X.f);
    // Small builds check only prime 0 against the slow reference.
    u32_t primes = kSmall ? 1 : X.f;
    for (u32_t j = 0; j < primes; j++) ref[j] = ref_forward(X, j, k.r, k.b, k.B, false);
    NTT64_fwd_levels(e, k.r, X.scratch.v, X.data.v, 1, k.b, k.B, X.work.v);
    for (u32_t j = 0; j < primes; j++)
      for (u64_t r = 0; r < ((u64_t)1 << k.r); r++)
        for (u64_t n = 0; n < X.R; n++) ASSERT_EQ(X.at(r, j, n), ref[j][r * X.R + n]) << j << " " << r << " " << n;
    NTT64_inv_levels(e, k.r, X.scratch.v, X.data.v, 1, k.b, k.B, X.work.v);
    // After the inverse, every prime is checked: each word must be below 2p and equal to 2^r times
    // its input mod p.
    for (u64_t i = 0; i < X.data.n; i++) {
      u64_t p = e->set.get()->primes[(i / X.C / 4) % X.f];
      ASSERT_LT(X.data.v[i], 2 * p);
      ASSERT_EQ(X.data.v[i] % p, ref_mul(before[i], 1ull << k.r, p)) << i;
    }
  }
}

#if defined(TARNEX_X64)
// A recursion (r = 2D + 1: the second group is itself deeper than D) equals, bit
// for bit, one block over all levels on an entry deep enough for it.
TEST(N64LevelDrivers, RecursionEqualsOneDeepBlock) {
  Rng rng(16);
  BuiltEntry shallow(3, 1, 5), deep(3, 1, 11);
  // r = 11 is 2*5 + 1 on the shallow entry and one block on the deep one. b = 11 and 12 give B = 0
  // and 1: the single column, and the last of two.
  for (u32_t b : {11u, 12u}) {
    u32_t r = 11;
    u64_t B = b - r;
    Block X(shallow.entry, r, 1, 5), Y(deep.entry, r, 1, 11);
    X.fill(rng, 0);
    std::memcpy(Y.data.v, X.data.v, X.data.n * 8);
    NTT64_fwd_levels(shallow.entry, r, X.scratch.v, X.data.v, 1, b, B, X.work.v);
    NTT64_fwd_levels(deep.entry, r, Y.scratch.v, Y.data.v, 1, b, B, Y.work.v);
    // The forward results must match bit for bit.
    ASSERT_EQ(0, std::memcmp(X.data.v, Y.data.v, X.data.n * 8)) << b;
    NTT64_inv_levels(shallow.entry, r, X.scratch.v, X.data.v, 1, b, B, X.work.v);
    NTT64_inv_levels(deep.entry, r, Y.scratch.v, Y.data.v, 1, b, B, Y.work.v);
    for (u64_t i = 0; i < X.data.n; i++) {
      u64_t p = shallow.entry->set.get()->primes[(i / X.C / 4) % 3];
      // The inverse results are compared only by residue, since the redundant forms below 2p may
      // differ.
      ASSERT_EQ(X.data.v[i] % p, Y.data.v[i] % p) << i;
    }
  }
}
#endif

}  // namespace
