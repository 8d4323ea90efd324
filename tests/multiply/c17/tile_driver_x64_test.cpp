// The tiles of the 48-bit NTT: the forward tile against the plain formula of
// the tile's first L levels with the twiddles of block 0 of a 2^L-row pass,
// cyclic and negacyclic, and the inverse tile as its inverse up to 2^L.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "multiply/c17/c17_tile_driver.h"
#include "tests/multiply/c17/packed_block.h"
#include "tests/multiply/c17/residue_stage.h"

namespace {

using namespace kzp;
namespace nv = c17naive;
using c17test::Aligned;
using c17test::Entry;
using c17test::prime_of;

using Stage = c17test::ResidueStage;
using c17test::stage_value;

u64_t mod(s64_t x, u64_t p) {
  const s64_t r = x % (s64_t)p;
  return (u64_t)(r < 0 ? r + (s64_t)p : r);
}

struct Case {
  u32_t f, m, A, B;
};
// Tile depths 6, 4, 3 and 4.
const Case cases[] = {{4, 1, 8, 8}, {5, 3, 6, 7}, {9, 5, 5, 7}, {6, 7, 5, 7}};

TEST(C17Tiles, ForwardTileIsTheFirstLevelsWithTheBlockTwiddlesAndTheInverseUndoesIt) {
  for (const Case& cs : cases)
    for (u32_t L = 2; L <= 7; L++)
      for (u8_t cyclic : {(u8_t)1, (u8_t)0}) {
        Entry E(cs.f, cs.m, cs.A, cs.B, false);
        const C17_TableEntry& e = E.e;
        if (L > e.tile_depth) continue;  // tiles hold at most the tile depth
        SCOPED_TRACE(testing::Message() << "f " << cs.f << " m " << cs.m << " L " << L << (cyclic ? " cyclic" : " negacyclic"));
        const u64_t D = (u64_t)1 << L, trw = 4 * e.packed_stride, stride = 2, R = e.points;
        Aligned scratch(D * 4 * e.padded_vectors_all), extra(4 * e.padded_vectors_all + 8 * e.prime_count * R);
        Aligned data(((D - 1) * stride + 1) * trw);
        std::vector<C17_TwiddleRecord> buffer(e.prime_count << L);
        C17_TwiddleState state;
        if (cyclic)
          C17_twiddles_fwd(state, buffer.data(), e, L, L, 0);
        else
          C17_twiddles_fwd_h(state, buffer.data(), e, L, L, 0);
        Stage stage(e);
        C17_fwd_tile(&e, cyclic, &stage, 11, L, scratch.p, data.p, stride, state, extra.p);
        const u64_t kmax = e.prime_set->kmax;
        if (L <= 5)
          for (u32_t j = 0; j < e.prime_count; j++) {
            const u64_t p = prime_of(e, j);
            // w of order R*2^L (cyclic) or R*2^(L+1) (negacyclic), u = w^R; the
            // set root has order m*2^kmax.
            const u32_t order = e.shift + L + (cyclic ? 0 : 1);
            const u64_t w = nv::pow(e.prime_set->roots[j], (u64_t)1 << (kmax - order), p), u = nv::pow(w, R, p);
            for (u64_t r = 0; r < D; r++) {
              const u64_t k = nv::rev((u32_t)r, L), o = cyclic ? k : 2 * k + 1;
              for (u64_t q = 0; q < R; q += (q % 7 == 0 ? 1 : 5)) {
                u64_t sum = 0;
                for (u64_t n = 0; n < D; n++)
                  sum = (sum + nv::mul(mod(stage_value(p, 11 + n * stride, j, q), p), nv::pow(u, n * o, p), p)) % p;
                const u64_t want = nv::mul(sum, nv::pow(w, o * q, p), p);
                ASSERT_EQ(c17_packed_residue(data.p + r * stride * trw + 4 * j * e.packed_vectors, 1, q, 0), want)
                    << "prime " << j << " row " << r << " point " << q;
              }
            }
          }
        // The inverse tile gives back 2^L times the rows (an output window
        // ending at word 0 leaves them in the scratch).
        std::vector<C17_TwiddleRecord> ibuffer(e.prime_count << L);
        C17_TwiddleState istate;
        if (cyclic)
          C17_twiddles_inv(istate, ibuffer.data(), e, L, L, 0);
        else
          C17_twiddles_inv_h(istate, ibuffer.data(), e, L, L, 0);
        C17_OutputStageStorage place;
        C17_OutputStage* out = make_C17_OutputStage(&place, &e, VST_Window{nullptr, 0, 0}, e.shift + L, 0, nullptr, 0);
        EXPECT_EQ(C17_inv_tile(&e, cyclic, out, 11, L, scratch.p, data.p, stride, istate, extra.p), 0u);
        out->~C17_OutputStage();
        for (u32_t j = 0; j < e.prime_count; j++) {
          const u64_t p = prime_of(e, j);
          for (u64_t n = 0; n < D; n++)
            for (u64_t q = 0; q < R; q++)
              ASSERT_EQ(nv::residue(scratch.p[n * 4 * e.padded_vectors_all + 4 * j * e.padded_vectors + q], p),
                        nv::mul(mod(stage_value(p, 11 + n * stride, j, q), p), D % p, p))
                  << "prime " << j << " row " << n << " point " << q;
        }
      }
}

}  // namespace
