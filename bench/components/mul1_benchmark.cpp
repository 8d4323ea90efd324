// The basecase product's rate for small operands, 32-bit and 64-bit words.
#include "bench/components/component_bench.h"
#include "bench/stress/operand_words.h"
#include "words/kernels.h"
#include "platform/system/clocks.h"
#include "platform/console/console.h"
#include "platform/memory/guarded_block.h"
#include "platform/word_mul.h"

namespace tarnex {

using namespace kzp;

namespace {

// The operands and timing loop are set up once, then the product is repeated in batches of 10000
// until at least 4 seconds have passed. The clock is read only once per batch, so a run can
// overshoot by up to one batch, but the printed rate divides by the real elapsed time.
template <typename W>
void bench_basecase(upL_t n) {
  Console::print("        bench_mul1<");
  Console::print_right_s(2, (s64_t)(8 * sizeof(W)));
  Console::print(">(");
  Console::print_right_commas(5, (s64_t)n);
  Console::print("):  ");
  // The product takes 2n words and each operand n words, all 64-byte aligned.
  OwnedBuffer product(aligned_malloc(nullptr, 2 * n * sizeof(W), 64));
  OwnedBuffer a_block(aligned_malloc(nullptr, n * sizeof(W), 64)), b_block(aligned_malloc(nullptr, n * sizeof(W), 64));
  W* out = (W*)product.get();
  W* A = (W*)a_block.get();
  W* B = (W*)b_block.get();
  if constexpr (sizeof(W) == 8) {
    generate_test_words(A, n, 0);
    // B is drawn from sequence position n, just past A's n words.
    generate_test_words(B, n, n);
  } else {
    generate_test_words_u32(A, n, 0);
    generate_test_words_u32(B, n, n);
  }
  const WallClock start = WallClock::now();
  u64_t count = 0;
  double spent;
  do {
    for (int i = 0; i < 10000; i++) {
      // When n is 1, mul_wide returns the low word and writes the high word to out[1]; MUL1_SIZES
      // never contains 1, so only direct calls reach this branch.
      if (n == 1) {
        out[0] = mul_wide(A[0], B[0], out[1]);
      } else if constexpr (sizeof(W) == 8) {
        kzb_MULB_c64i_mulB(out, A, n, B, n);
      } else {
        kzb_MULB_c32i_mulB(out, A, n, B, n);
      }
    }
    count += 10000;
    spent = WallClock::seconds(WallClock::now(), start);
  } while (spent < 4.0);
  // The rate is count / spent; for example, 3,000,000 products in 4.2 s prints about 714286.
  Console::print_double_left(16, (double)count / spent, 6);
  Console::println("Multiplies / sec");
}

const upL_t MUL1_SIZES[] = {2, 4, 8, 10, 15, 20, 30, 50, 100};

}  // namespace

void bench_mul1(upL_t n) { bench_basecase<u64_t>(n); }
void bench_mul1_u32(upL_t n) { bench_basecase<u32_t>(n); }

void bench_mul1_all() {
  // All 32-bit sizes run first, then all 64-bit sizes.
  for (upL_t n : MUL1_SIZES) bench_mul1_u32(n);
  for (upL_t n : MUL1_SIZES) bench_mul1(n);
}

}  // namespace tarnex
