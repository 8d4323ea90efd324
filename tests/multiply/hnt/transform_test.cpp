// HNT products through the multiplier objects against the schoolbook product:
// rows of several lengths and point sizes, squares, windows, task counts, the
// output check and the tables the point products need.
#include <gtest/gtest.h>

#include "hnt_product_util.h"
#include "multiply/hnt/hnt_fft_product.h"
#include "multiply/hnt/hnt_transform.h"
#include "platform/exceptions.h"
#include "tests/platform/console_capture.h"

using namespace kzp;
using namespace hnttest;
using kzp_test::ScopedCapture;
using multest::naive_mul;
using multest::random_words;

namespace {

template <typename W>
class HntProducts : public ::testing::Test {};
using WordTypes = ::testing::Types<u32_t, u64_t>;
TYPED_TEST_SUITE(HntProducts, WordTypes);

struct Shape {
  upL_t na, nb;
};
// In 32-bit words: from one point's input to rows with Karatsuba points and
// (vesk) FFT points, and past a single 16-point row (forks and cuts).
#if defined(TARNEX_X64)
const Shape SHAPES[] = {{1, 1}, {3, 5}, {40, 17}, {200, 200}, {1000, 333}, {2500, 2500}, {9000, 7001}};
#else
const Shape SHAPES[] = {{1, 1}, {3, 5}, {40, 17}, {200, 200}, {700, 333}};
#endif

template <typename W>
std::vector<W> pattern(std::mt19937_64& rng, size_t n, int kind) {
  if (kind == 0) return random_words<W>(rng, n);
  return std::vector<W>(n, W(~W(0)));  // all ones: the largest coefficients
}

TYPED_TEST(HntProducts, ProductsSquaresAndWindowsMatchTheSchoolbook) {
  using W = TypeParam;
  const u64_t scale = sizeof(W) == 8 ? 2 : 1;
  std::mt19937_64 rng(22);
  const auto& m = hnt<W>();
  for (const Shape& s0 : SHAPES) {
    const upL_t na = upL_t(s0.na / scale + 1), nb = upL_t(s0.nb / scale + 1), L = na + nb;
    for (upL_t tasks : {1, 3}) {
      SCOPED_TRACE(testing::Message() << na << " x " << nb << ", tasks " << tasks);
      const upL_t most = std::max(L, 2 * na);
      HntContext t(u64_t(most) * 8 * sizeof(W), m.get_memory(most, tasks), tasks);
      for (int kind = 0; kind < 2; kind++) {
        const auto a = pattern<W>(rng, na, kind), b = pattern<W>(rng, nb, kind);
        const auto want = naive_mul(a, b);
        std::vector<W> out(L);
        m.mul(t.ctx, out.data(), a.data(), na, b.data(), nb);
        ASSERT_EQ(out, want) << "kind " << kind;
        const auto sq_want = naive_mul(a, a);
        std::vector<W> sq(2 * na);
        m.sqr(t.ctx, sq.data(), a.data(), na);
        ASSERT_EQ(sq, sq_want) << "square, kind " << kind;
        // Windows: [0, end) is exact; a window from start > 0 lacks at most the
        // small carry of the words below start.
        for (auto [lo, hi] : {std::pair<upL_t, upL_t>{0, L / 2 + 1}, {L / 3, L}, {L / 4, L - L / 4}}) {
          if (lo >= hi) continue;
          std::vector<W> win(hi - lo);
          m.mul_range(t.ctx, win.data(), lo, hi, a.data(), na, b.data(), nb);
          u64_t borrow = 0;
          std::vector<W> diff(hi - lo);
          for (upL_t i = 0; i < hi - lo; i++) {
            const W x = want[lo + i], y = win[i];
            diff[i] = W(x - y - W(borrow));
            borrow = (x < y || (x == y && borrow)) ? 1 : 0;
          }
          for (upL_t i = 1; i < diff.size(); i++) ASSERT_EQ(diff[i], W(0)) << "window " << lo << ".." << hi;
          if (lo == 0) {
            ASSERT_EQ(diff[0], W(0));
          }
          ASSERT_LT(diff[0], W(8)) << "window " << lo << ".." << hi;
        }
      }
      EXPECT_TRUE(t.tail_intact());
    }
  }
}

// Every task count gives the same words, and the scratch is what get_memory said.
TEST(HntTransform, TaskCountsGiveTheSameWords) {
#if defined(TARNEX_X64)
  const upL_t n = 60000;
#else
  const upL_t n = 3000;
#endif
  std::mt19937_64 rng(3);
  const auto a = random_words<u32_t>(rng, n), b = random_words<u32_t>(rng, n - 77);
  const auto& m = hnt<u32_t>();
  std::vector<u32_t> first;
  for (upL_t tasks : {1, 2, 3, 8}) {
    HntContext t(u64_t(2 * n) * 32, m.get_memory(2 * n, tasks), tasks);
    std::vector<u32_t> out(2 * n - 77);
    m.mul(t.ctx, out.data(), a.data(), n, b.data(), n - 77);
    if (first.empty())
      first = out;
    else
      ASSERT_EQ(out, first) << "tasks " << tasks;
    EXPECT_TRUE(t.tail_intact());
  }
  // The same product through the schoolbook where it is quick enough.
  const auto want =
      naive_mul(std::vector<u32_t>(a.begin(), a.begin() + 700), std::vector<u32_t>(b.begin(), b.begin() + 500));
  HntContext t(1200 * 32, m.get_memory(1200, 8), 8);
  std::vector<u32_t> out(1200);
  m.mul(t.ctx, out.data(), a.data(), 700, b.data(), 500);
  EXPECT_EQ(out, want);
}

// A point changed between the forward and the inverse makes coefficients fail
// their check: code 1, "Generic Exception".
TEST(HntTransform, ACorruptedPointRaisesCodeOne) {
  const upL_t n = 500;
  std::mt19937_64 rng(5);
  const auto a = random_words<u32_t>(rng, n);
  const auto& m = hnt<u32_t>();
  for (upL_t tasks : {1, 4}) {
    HntContext t(u64_t(2 * n) * 32, m.get_memory(2 * n, tasks), tasks);
    alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
    BasicTransform* tr = m.make_transform(t.ctx, storage, 2 * n);
    char* T = (char*)t.ctx.scratch;
    tr->forward(T, a.data(), n, T + 2 * tr->buffer_bytes);
    u32_t* points = (u32_t*)T;
    points[3 * static_cast<HNT_Transform*>(tr)->length.stride + 1] ^= 0x10;
    std::vector<u32_t> out(2 * n);
    ScopedCapture quiet;
    try {
      tr->inverse_fsqr(T, out.data(), 0, 2 * n, T + 2 * tr->buffer_bytes);
      FAIL() << "no exception, tasks " << tasks;
    } catch (const kz_exception& e) {
      EXPECT_EQ(e.code, 1);
      EXPECT_STREQ(e.title, "Generic Exception");
    }
  }
}

TEST(HntTransform, SizesParametersAndLimits) {
  const auto& m32 = hnt<u32_t>();
  const auto& m64 = hnt<u64_t>();
  for (upL_t n : {1, 100, 5000, 123457}) EXPECT_EQ(m64.get_memory(n, 4), m32.get_memory(2 * n, 4)) << n;
  // Two requests on one row share their parameters; other rows do not.
  alignas(64) unsigned char s1[TRANSFORM_STORAGE_BYTES], s2[TRANSFORM_STORAGE_BYTES], s3[TRANSFORM_STORAGE_BYTES];
  BasicTransform* a = m32.make_transform(s1, 1000, 1);
  BasicTransform* b = m32.make_transform(s2, 1001, 1);
  BasicTransform* c = m32.make_transform(s3, 100000, 1);
  EXPECT_TRUE(a->same_parameters(*b));
  EXPECT_FALSE(a->same_parameters(*c));
  EXPECT_STREQ(a->get_name(), "HNT");
  // Past the last row: code -4.
  ScopedCapture quiet;
  try {
    HNT_transform_memory(HNT_row_capacity(hnt_build().extension.back().k, hnt_build().extension.back().c) + 1, 1);
    FAIL();
  } catch (const kz_exception& e) {
    EXPECT_EQ(e.code, -4);
  }
}

#if defined(TARNEX_X64)
// A set whose size claims the product but whose FFT table was never widened for
// HNT's points: refused before any point product reads missing levels.
TEST(HntTransform, AnFftTableNotWidenedForThePointsIsTooSmall) {
  const upL_t n = 20000;  // rows with points of 36 words and more
  const auto& m = hnt<u32_t>();
  HntContext t(u64_t(2 * n) * 32, m.get_memory(2 * n, 1), 1, false);
  std::vector<u32_t> a(n, 7), out(2 * n);
  ScopedCapture quiet;
  try {
    m.sqr(t.ctx, out.data(), a.data(), n);
    FAIL() << "no exception";
  } catch (const kz_exception& e) {
    EXPECT_STREQ(e.what(), "Lookup table is too small.");
  }
}
#endif

}  // namespace

#if defined(TARNEX_X64)
namespace {
// reserve_table widens the FFT table for every point the rows may use: tables
// reserved for the largest product serve every row's point products.
TEST(HntTransform, ReservedTablesServeEveryRow) {
  const HNT_Build& b = hnt_build();
  const HNT_LengthRow& last = b.extension.back();
  const u64_t top = HNT_row_capacity(last.k, last.c);
  LookupTableSet set;
  set.size = top;
  HNT_reserve_table(set, top);
  LookupTableEntry entry;
  LookupTableBuffer::allocate_and_build(entry, set);
  u64_t checked = 0;
  for (const auto& table : {std::vector<HNT_LengthRow>(b.primary, b.primary + b.primary_rows), b.extension}) {
    for (const HNT_LengthRow& r : table) {
      HNT_Pointwise pw;
      pw.setup((u64_t(r.c) << r.k) / 128, &entry.tables);
      if (pw.mode == 0) continue;
      EXPECT_TRUE(HNT_fft_tables_serve(pw)) << "k " << r.k << " c " << r.c;
      checked++;
    }
  }
  EXPECT_GT(checked, 300u);
}
}  // namespace
#endif
