// Whole products over the per-prime-row tables at small sizes: both operands
// through the input stage into packed transform rows, the forward split,
// the pointwise product and inverse split, the rows through the output stage
// into the product's words, against a schoolbook product. Operands of words
// with every bit set give the largest point values the lengths allow.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "multiply/c17/c17_forward_passes.h"
#include "multiply/c17/c17_inverse_passes.h"
#include "multiply/c17/c17_output_stage.h"
#include "tests/multiply/c17/packed_block.h"
#include "tests/multiply/mul_test_util.h"

namespace {

using namespace kzp;
using c17test::Aligned;
using c17test::Block;
using c17test::Entry;

// The words of x * y, the naive way.
constexpr auto schoolbook = &multest::naive_mul<u32_t>;

void to_rows(const C17_TableEntry& e, const std::vector<u32_t>& x, Block& b, u64_t* row, u64_t* work) {
  C17_InputStageStorage place;
  C17_InputStage* in = make_C17_InputStage(&place, &e, x.data(), x.size());
  for (u64_t r = 0; r < b.rows; r++) {
    in->load(row, r, work);
    for (u32_t i = 0; i < e.prime_count; i++)
      c17_table_kernels().pack_row(&e.prime_blocks[i], row + 4 * i * e.padded_vectors, b.prime_row(r, i));
  }
}

struct Case {
  u32_t f, m, a, B;
  bool ones;
};
const Case cases[] = {{4, 1, 3, 1, false}, {5, 3, 3, 0, true}, {6, 5, 4, 2, false}, {7, 7, 3, 1, true},
                      {8, 1, 5, 2, false}, {9, 3, 4, 1, true}, {9, 7, 3, 3, false}};

TEST(C17StageProducts, MatchSchoolbook) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "f " << c.f << " m " << c.m << " a " << c.a << (c.ones ? " all ones" : ""));
    Entry E(c.f, c.m, 3, 7, false);
    const C17_TableEntry& e = E.e;
    const u64_t W = C17_input_words_per_row(e.prime_count, e.points), n = W << c.a;
    std::mt19937_64 rng(c.f * 64 + c.m * 8 + c.a);
    std::vector<u32_t> x(n / 2 - 3), y(n / 2 - 5);
    for (auto& w : x) w = c.ones ? ~0u : (u32_t)rng();
    for (auto& w : y) w = c.ones ? ~0u : (u32_t)rng();
    Block X(e, c.a), Y(e, c.a);
    Aligned row(4 * e.padded_vectors_all), work(e.points * c.f);
    to_rows(e, x, X, row.p, work.p);
    to_rows(e, y, Y, row.p, work.p);
    Aligned scratch((((u64_t)1 << e.depth_b) + 1) * 4 * e.padded_vectors);
    std::vector<C17_TwiddleRecord> twiddles((u64_t)e.prime_count << e.depth_b);
    C17_forward_split(&e, c.a, scratch.p, X.data.p, twiddles.data());
    C17_forward_split(&e, c.a, scratch.p, Y.data.p, twiddles.data());
    C17_inverse_fmul_split(&e, c.a, scratch.p, X.data.p, Y.data.p, twiddles.data());
    std::vector<u32_t> z(n);
    std::vector<s64_t> seams(vst_seam_area_bytes(c.f, c.B) / 8);
    C17_OutputStageStorage place;
    C17_OutputStage* out =
        make_C17_OutputStage(&place, &e, VST_Window{z.data(), 0, n}, e.shift + c.a, c.a, seams.data(), c.B);
    u64_t redundancy = 0;
    for (u64_t r = 0; r < X.rows; r++) {
      for (u32_t i = 0; i < c.f; i++)
        c17_table_kernels().unpack_row(&e.prime_blocks[i], X.prime_row(r, i), row.p + 4 * i * e.padded_vectors);
      redundancy |= out->store_row(row.p, r, work.p);
    }
    EXPECT_EQ(out->finish_linear(), 0);
    const std::vector<u32_t> want = schoolbook(x, y);
    for (u64_t i = 0; i < n; i++) ASSERT_EQ(z[i], i < want.size() ? want[i] : 0u) << "word " << i;
    // point values stay far below the recombination's range
    EXPECT_LT(redundancy, (u64_t)1 << 47);
  }
}

}  // namespace
