// Reciprocal, division and inverse square root of swap floats against MPFR,
// on buffers too short for the in-memory iteration at the top level (the
// correction step runs over swap files), and the files left afterwards: the
// result under its name and nothing else.
#include <gmp.h>
#include <mpfr.h>
#include <gtest/gtest.h>
#include <cmath>
#include <set>
#include "multiply/ntt64/n64_swap_transform.h"
#include "multiply/registry.h"
#include "mpfr_util.h"
#include "newton_util.h"
#include "numbers/swap_newton.h"
#include "platform/parallel/frameworks.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/memory_swap.h"

using namespace kzp;
using numtest::Mpfr;
using Words = std::vector<u64_t>;

namespace {

// Counts each file name every time one is made, repeats included, and lists the names still open.
class Recording : public storage_test::MemoryDescriptor {
 public:
  std::multiset<std::string> made;
  std::unique_ptr<SwapFile> create_file(u64_t size, const std::string& name) override {
    auto f = MemoryDescriptor::create_file(size, name);
    made.insert(f->name);
    return f;
  }
  std::set<std::string> live() const {
    std::set<std::string> names;
    for (const SwapFile* f : live_files) names.insert(f->name);
    return names;
  }
};

// Reads the L words as one integer, scales it by 2^(64 * exp) and negates it when sign is 0, so an
// MPFR value matches the swap float.
void to_mpfr(mpfr_t out, const SwapFloat& x) {
  Words w(x.L);
  if (x.L) x.T.file->read(x.T.offset, 8 * x.L, w.data());
  numtest::Mpz z;
  numtest::to_mpz(z, w.data(), w.size());
  mpfr_set_z(out, z, MPFR_RNDN);
  mpfr_mul_2si(out, out, (long)(64 * x.exp), MPFR_RNDN);
  if (!x.sign) mpfr_neg(out, out, MPFR_RNDN);
}

// Returns log2 of |got - want| / |want|; an exact match returns -1e18, which passes any bound.
double relative_error_log2(mpfr_t got, mpfr_t want, mpfr_prec_t bits) {
  Mpfr d(bits);
  mpfr_sub(d.x, got, want, MPFR_RNDN);
  if (mpfr_zero_p(d.x)) return -1e18;
  mpfr_div(d.x, d.x, want, MPFR_RNDN);
  long e;
  const double m = mpfr_get_d_2exp(&e, d.x, MPFR_RNDN);
  return std::log2(std::fabs(m)) + (double)e;
}

// A buffer that holds the swap transforms of the top level's products but not
// the in-memory iteration.
u64_t swap_buffer(upL_t p) { return N64_SwapTransform((u64_t)(p + 9) * 64, 0, 262144, 2).scratch_bytes + 8192; }
u64_t in_memory_need(upL_t p) {
  // The registry's memory for a product of p + 50 words, rounded up to a multiple of 64 bytes.
  const u64_t E = (kzp_mul_memory_B(ram64_registry(), p + 50, 2, false) + 63) & ~(u64_t)63;
  // Three arrays of p words, each rounded to 64 bytes: for p = 20000, 8p + 111 = 160111 rounds
  // down to 160064.
  return E + 3 * ((8 * (u64_t)p + 111) & ~(u64_t)63);
}

TEST(SwapNewtonMpfr, CorrectionStepsOverSwapFiles) {
  std::mt19937_64 rng(31);
  SpawnParallelizer spawn;
  for (upL_t p : {upL_t(20000), upL_t(45001)}) {
    const u64_t bytes = swap_buffer(p);
    // The buffer must be smaller than the in-memory iteration needs, or the swap path would never
    // run.
    ASSERT_LT(bytes, in_memory_need(p)) << "the top level would run in memory";
    // 64 * (2p + 20) bits holds the operands and the exact quotients to well past the bound.
    const mpfr_prec_t prec = (mpfr_prec_t)(64 * (2 * p + 20));
    for (int pattern : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "p " << p << " pattern " << pattern);
      Recording d;
      std::vector<u64_t> area(bytes / 8 + 16);
      SwapMulContext ctx;
      ctx.tables = &lookup_tables_for_size((u64_t)(2 * p + 100) * 64)->tables;
      ctx.framework = &spawn;
      ctx.tasks = 2;
      // Aligns the scratch to 64 bytes; the 16 spare words of `area` leave room for the shift.
      ctx.scratch = (void*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
      ctx.scratch_bytes = bytes;
      ctx.descriptor = &d;
      auto make = [&](const Words& w, s64_t exp, u8_t sign) {
        std::unique_ptr<SwapFile> f = d.make_swapfile_u64(w.size() + SWAPFLOAT_MALLOC_EXTRA);
        f->write(0, 8 * w.size(), w.data());
        SwapFloatO x(f, w.size() + SWAPFLOAT_MALLOC_EXTRA, w.size(), exp);
        x.sign = sign;
        return x;
      };
      SwapFloatO A = make(newtontest::random_float_words<u64_t>(rng, p + 7, pattern), -3, 0);
      SwapFloatO B = make(newtontest::random_float_words<u64_t>(rng, p / 2 + 5, pattern), 2, 1);
      // The names of the operand files, taken before any call, to compare with what is left at the
      // end.
      const std::set<std::string> operands = d.live();
      Mpfr a(prec), b(prec), want(prec), got(prec);
      to_mpfr(a.x, A);
      to_mpfr(b.x, B);
      // The relative error must stay under 2^(-64(p - 0.5)), about p words less half a word.
      const double bound = -64.0 * ((double)p - 0.5);
      kzp_test::ScopedCapture quiet;  // the short buffer's warnings

      SwapFloatO r = SwapFloatO_rcp_S(ctx, "r.sf", A, p);
      EXPECT_GE(d.made.count("kqr_Tt.sf"), 1u);  // the top level ran over swap
      mpfr_ui_div(want.x, 1, a.x, MPFR_RNDN);
      to_mpfr(got.x, r);
      EXPECT_LE(relative_error_log2(got.x, want.x, prec), bound);

      SwapFloatO q = SwapFloatO_div_S(ctx, "q.sf", A, B, p);
      EXPECT_GE(d.made.count("kqr_div_M.sf"), 1u);
      mpfr_div(want.x, a.x, b.x, MPFR_RNDN);
      to_mpfr(got.x, q);
      EXPECT_LE(relative_error_log2(got.x, want.x, prec), bound);

      for (u64_t x : {u64_t(2), u64_t(10005), ~u64_t(0)}) {
        SwapFloatO v = SwapFloatO_invsqrt_uW_S(ctx, "v.sf", x, p);
        mpfr_set_ui(want.x, (unsigned long)x, MPFR_RNDN);
        mpfr_rec_sqrt(want.x, want.x, MPFR_RNDN);
        to_mpfr(got.x, v);
        EXPECT_LE(relative_error_log2(got.x, want.x, prec), bound) << "x " << x;
      }
      // Each of the three calls makes this file at least once.
      EXPECT_GE(d.made.count("kqr_invsqrt_S.sf"), 3u);
      // Only the operands and the results are left, under their names.
      std::set<std::string> left = operands;
      // No v.sf is expected, since each v is dropped at the end of its loop pass.
      left.insert({"r.sf", "q.sf"});
      EXPECT_EQ(d.live(), left);
    }
  }
}

}  // namespace
