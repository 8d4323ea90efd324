// The shared row loader of the input stages: which words reach unpack, the zero
// rows beyond the operand, and no read at or beyond the operand's end.
#include "multiply/input_stage.h"
#include <gtest/gtest.h>
#include <vector>
#include "guarded_words.h"

using namespace kzp;
using namespace ntt32test;

namespace {

// Unpack keeps the row's words; reduce writes them, plus one, into the
// destination, so a test sees both the source that load chose and the order.
class EchoStage : public InputStage {
 public:
  EchoStage(u64_t words, const u32_t* operand_, u64_t length_)
      : InputStage(words, operand_, length_, 4 * (words + 8)) {}
  void unpack(void* work, const u32_t* source) const override {
    for (u64_t i = 0; i < words_per_row; i++) ((u32_t*)work)[i] = source[i];
    unpacks++;
  }
  void reduce(void* destination, const void* work) const override {
    for (u64_t i = 0; i < words_per_row; i++) ((u32_t*)destination)[i] = ((const u32_t*)work)[i] + 1;
  }
  mutable int unpacks = 0;
};

TEST(InputStage, RowsInsideAcrossAndBeyondTheOperandEnd) {
  const u64_t W = 12;
  for (u64_t length : {0, 1, 11, 12, 13, 24, 30, 35}) {
    GuardedWords op(length);
    for (u64_t i = 0; i < length; i++) op[i] = 1000 + (u32_t)i;
    EchoStage stage(W, op.data(), length);
    for (u64_t row = 0; row < 4; row++) {
      std::vector<u32_t> dst(W + 8, 0xDEADBEEF), work(W, 0);
      stage.unpacks = 0;
      stage.load(dst.data(), row, work.data());
      const bool beyond = row * W >= length;
      EXPECT_EQ(stage.unpacks, beyond ? 0 : 1) << length << " " << row;
      for (u64_t i = 0; i < W + 8; i++) {
        const u64_t n = row * W + i;
        u32_t want = beyond ? 0 : i >= W ? 0xDEADBEEF : n < length ? 1001 + (u32_t)n : 1;
        ASSERT_EQ(dst[i], want) << "length " << length << " row " << row << " word " << i;
      }
    }
  }
}

}  // namespace
