// What every NTT engine's in-memory multiplier must do alike, one row of the
// table an engine: products and half-length CRT products of 64-bit words equal
// GMP's for every task count, in exactly the memory the multiplier reports.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "multiply/c17/c17_multiplier.h"
#include "multiply/ntt64/n64_multiplier.h"
#include "multiply/vst/vst_multiplier.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/multiply/product_context.h"
#include "tests/numbers/gmp_util.h"

using namespace kzp;

namespace {

struct Engine {
  const char* code;
  const WordMultiplier<u64_t>& (*multiplier)();
  void (*reserve_table)(LookupTableSet&, u64_t);
  std::vector<upL_t> lengths;  // operand words
  u64_t seed;
  // Whether the tables reserved for a product also serve its half-length CRT
  // product (C17 builds the tables of one (f, m) pair a length, and the half
  // length may take another pair).
  bool crt;
  // The size of the tables, 0 for the product's own length (a C17 transform
  // over a set asks for the capacity of its entry, not the length asked for).
  u64_t table_bits;
};

template <class E>
const WordMultiplier<u64_t>& engine() {
  static const EngineMultiplier<u64_t, E> m;
  return m;
}

const Engine engines[] = {
    {"N64", &engine<N64_Engine>, &N64_Engine::reserve_table, {9000, 70000}, 8, true, 0},
    {"VST", &engine<VST_Engine>, &VST_Engine::reserve_table, {9000, 70000, 300000}, 8, true, 0},
    {"C17", &engine<C17_Engine>, &C17_Engine::reserve_table, {40000}, 31, false, (u64_t)1 << 24},
};

class EngineGmp : public ::testing::TestWithParam<Engine> {};

TEST_P(EngineGmp, TaskCountsGiveTheSameWords) {
  const Engine& e = GetParam();
  const WordMultiplier<u64_t>& m = e.multiplier();
  std::mt19937_64 rng(e.seed);
  for (upL_t n : e.lengths) {
    const auto a = multest::random_words<u64_t>(rng, n), b = multest::random_words<u64_t>(rng, n);
    const auto ref = numtest::gmp_product(a, b);
    const u64_t bits = e.table_bits != 0 ? e.table_bits : (u64_t)2 * n * 64;
    for (upL_t tasks : {1, 2, 3, 8}) {
      SCOPED_TRACE(testing::Message() << n << " words, " << tasks << " tasks");
      multest::ProductContext t(e.reserve_table, bits, m.get_memory(2 * n, tasks), tasks);
      std::vector<u64_t> out(2 * n);
      m.mul(t.ctx, out.data(), a.data(), n, b.data(), n);
      EXPECT_EQ(out, ref);
      EXPECT_TRUE(t.tail_intact());
      if (!e.crt) continue;
      multest::ProductContext h(e.reserve_table, bits, m.get_memory_crt(2 * n, tasks), tasks);
      std::fill(out.begin(), out.end(), 0);
      m.mul_crt(h.ctx, out.data(), 0, 2 * n, a.data(), n, b.data(), n);
      EXPECT_EQ(out, ref);
      EXPECT_TRUE(h.tail_intact());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, EngineGmp, ::testing::ValuesIn(engines),
                         [](const ::testing::TestParamInfo<Engine>& info) { return std::string(info.param.code); });

}  // namespace
