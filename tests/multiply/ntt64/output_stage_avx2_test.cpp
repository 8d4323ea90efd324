// The AVX2 kernels of both stages give the same words as their portable twins,
// and write nothing past their rows.
#include <gtest/gtest.h>
#include <vector>
#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_input_stage.h"
#include "multiply/ntt64/n64_output_stage.h"
#include "n64_fixture.h"
#include "n64_naive.h"

using namespace kzp;
using namespace n64test;

namespace {

// Each of the eight (f, m) shapes is built and checked on its own; together they cover every f
// from 3 to 9 and each odd m from 1 to 7.
const u32_t kShapes[][2] = {{3, 1}, {4, 3}, {5, 5}, {6, 7}, {7, 3}, {8, 1}, {9, 5}, {9, 7}};

// The depth handed to BuiltEntry: 5 up to f = 4, 6 up to f = 8, otherwise 7. For example, f = 6
// gives 6 and f = 9 gives 7.
s32_t depth_for(u32_t f) { return f <= 4 ? 5 : f <= 8 ? 6 : 7; }

TEST(N64StageKernels, Avx2MatchesPortable) {
  Rng rng(11);
  for (const auto& s : kShapes) {
    const u32_t f = s[0];
    BuiltEntry be(f, s[1], depth_for(f));
    const N64_TableEntry* e = be.entry;
    // W is the number of 32-bit input words in one row, R points of f - 1 words each; rows is the
    // number of 64-bit words in the reduce destination.
    const u64_t R = e->row_points, W = R * (f - 1), rows = e->all_primes_stride_bytes / 8;
    SCOPED_TRACE(testing::Message() << "f " << f << " m " << s[1]);
    // input: unpack and reduce of random words, all-ones words among them
    std::vector<u32_t> words(W);
    // Every seventh word is all ones, so both kernels also see points at the top of their range.
    for (u64_t i = 0; i < W; i++) words[i] = i % 7 == 0 ? ~0u : (u32_t)rng.next();
    std::vector<u64_t> work[2], dst[2];
    const N64_InputKernels in[2] = {n64_input_kernels_of(n64_kernels_portable(), f),
                                    n64_input_kernels_of(n64_kernels_avx2(), f)};
    for (int v = 0; v < 2; v++) {
      work[v].assign(N64_InputStage::work_bytes(e) / 8, 0);
      // The 0x1234 fill makes any word the kernels skip part of the comparison, so the two
      // variants must also leave the same words untouched.
      dst[v].assign(rows, 0x1234);
      in[v].unpack(e, work[v].data(), words.data());
      in[v].reduce(e, dst[v].data(), work[v].data());
    }
    // The intermediate work area is compared as well as the final rows, so the unpacked form must
    // agree between variants, not just the reduced result.
    EXPECT_EQ(work[0], work[1]);
    EXPECT_EQ(dst[0], dst[1]);
    // output: normalisation of any 64-bit values, packing of random limbs
    std::vector<u64_t> X[2];
    X[0].resize(rows);
    for (auto& x : X[0]) x = rng.next();
    // Both variants normalise identical copies of the same random values.
    X[1] = X[0];
    std::vector<u64_t> limbs(f * R);
    for (auto& x : limbs) x = rng.next();
    std::vector<u32_t> packed[2];
    const N64_OutputKernels out[2] = {n64_output_kernels_of(n64_kernels_portable(), f),
                                      n64_output_kernels_of(n64_kernels_avx2(), f)};
    for (int v = 0; v < 2; v++) {
      out[v].normalise(e, X[v].data(), 9);
      // The 16 guard words after the W packed words keep the fill pattern only if pack writes
      // nothing past its row.
      packed[v].assign(W + 16, 0xCDCDCDCDu);
      out[v].pack(e, limbs.data(), packed[v].data());
      for (u64_t i = W; i < W + 16; i++) ASSERT_EQ(packed[v][i], 0xCDCDCDCDu) << "written past the row";
    }
    EXPECT_EQ(X[0], X[1]);
    EXPECT_EQ(packed[0], packed[1]);
  }
}

}  // namespace
