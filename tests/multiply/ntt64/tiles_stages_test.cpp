// The tiles with the real input and output stages: an operand loaded by the
// input stage, a forward tile, an inverse tile and the output stage (scaling by
// 2^-c: a radix-1 shape whose length exponent is the tile's c) give the
// operand's words back.
#include <gtest/gtest.h>
#include <vector>
#include "multiply/ntt64/n64_input_stage.h"
#include "multiply/ntt64/n64_output_stage.h"
#include "multiply/ntt64/n64_tiles.h"
#include "multiply/ntt64/n64_twiddles.h"
#include "tiles_fixture.h"

using namespace kzp;
using namespace n64test;

namespace {

TEST(N64TilesWithStages, OperandComesBackThroughBothStages) {
  Rng rng(41);
  for (u32_t f : {3u, 6u}) {
    BuiltEntry be(f, 1, kSmall ? 7 : 8);
    const N64_TableEntry* e = be.entry;
    for (u32_t c : {2u, 3u, kSmall ? 4u : 5u})
      for (bool neg : {false, true}) {
        ASSERT_LE(c, e->levels) << "the slot's tile buffer holds tiles of up to the tile depth";
        SCOPED_TRACE(testing::Message() << "f=" << f << " c=" << c << (neg ? " negacyclic" : " cyclic"));
        const u64_t rows = 1ull << c, row_words = e->row_points * (f - 1);
        const u64_t length = rows * row_words - row_words / 2 - 3;  // the last row cut short
        std::vector<u32_t> operand(length);
        for (u32_t& w : operand) w = (u32_t)rng.next();
        N64_InputStageStorage in_storage;
        N64_InputStage* in = make_N64_InputStage(&in_storage, e, operand.data(), length);
        ASSERT_NE(in, nullptr);
        Slot slot(e);
        Data D(e, rows);
        N64_TwiddleState st;
        (neg ? NTT64_twiddles_fwd_n : NTT64_twiddles_fwd)(&st, slot.records.v, e, c, c, 0);
        NTT64_fwd_tile(e, !neg, in, 0, c, slot.tile.v, D.row(0), 1, &st, slot.stage.v);

        std::vector<u32_t> out(rows * row_words, 0xdeadbeef);
        Buf seams(N64_OutputStage::seam_buffer_bytes(e, c) / 8);
        N64_OutputStageStorage out_storage;
        N64_OutputStage* stage =
            make_N64_OutputStage(&out_storage, e, N64_Window{out.data(), 0, out.size()}, c, c, seams.v, c);
        ASSERT_NE(stage, nullptr);
        (neg ? NTT64_twiddles_inv_n : NTT64_twiddles_inv)(&st, slot.records.v, e, c, c, 0);
        NTT64_inv_tile(e, !neg, stage, 0, c, slot.tile.v, D.row(0), 1, &st, slot.stage.v);
        EXPECT_EQ(stage->finish_linear(), 0);
        for (u64_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], i < length ? operand[i] : 0u) << "word " << i;
      }
  }
}

}  // namespace
