// The first product of every instance of a size against GMP: the N64 and N32
// members over their own tables, and the FFT member over its row's twiddle
// table.
#include <gmp.h>
#include <gtest/gtest.h>
#include "bench/components/component_bench.h"
#include "bench/stress/operand_words.h"
#include "multiply/fft/fft_parameters.h"
#include "multiply/fft/fft_transform.h"
#include "multiply/ntt32/n32_transform.h"
#include "multiply/ntt64/n64_transform.h"
#include "platform/parallel/frameworks.h"

namespace {

using namespace tarnex;

void expect_products(kzp::BasicTransform& t, upL_t w) {
  const u64_t inst = 2;
  kzp::OwnedBuffer working(kzp::aligned_malloc(nullptr, (upL_t)(inst * instance_bytes(t)), 64));
  run_transform_benchmark(t, inst, w, working.get(), 0);
  for (u64_t i = 0; i < inst; i++) {
    std::vector<u32_t> x(2 * w), expected(2 * w);
    generate_test_words_u32(x.data(), 2 * w, i * 2 * w);
    mpn_mul((mp_limb_t*)expected.data(), (const mp_limb_t*)x.data(), (mp_size_t)(w / 2),
            (const mp_limb_t*)(x.data() + w), (mp_size_t)(w / 2));
    const u32_t* got = instance_operands(t, working.get(), inst, w, i);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got)) << t.get_name() << " instance " << i;
  }
}

TEST(ComponentBenchGmp, FirstProductsOfTheMembersEqualGmp) {
  for (u32_t k : {11u, 14u}) {
    const TransformSize size{6, 3, k, kzp::n64_capacity(6, 3, k)};
    kzp::OwnedBuffer table = build_n64_size_table(size);
    kzp::N64_Transform t(table.get(), kzp::NTT_Parameters{6, 3, (kzp::s32_t)k, size.capacity}, nullptr, 1);
    expect_products(t, (upL_t)(size.capacity / 64));
  }
  // The smallest size of the N32 list, and one deep enough for the block splits
  // over two tasks.
  kzp::SpawnParallelizer spawn;
  for (const TransformSize& size :
       {TransformSize{4, 3, 11, kzp::n32_capacity(4, 3, 11)}, TransformSize{7, 5, 14, kzp::n32_capacity(7, 5, 14)}}) {
    kzp::OwnedBuffer table = build_n32_size_table(size);
    kzp::N32_Transform t(table.get(),
                         kzp::NTT_Parameters{(kzp::s32_t)size.f, (kzp::s32_t)size.m, (kzp::s32_t)size.k, size.capacity},
                         &spawn, 2);
    expect_products(t, (upL_t)(size.capacity / 64));
  }
  for (int row : {0, 40}) {
    const kzp::FFT_Parameters p = kzp::FFT_Parameters::from_row(kzp::FFT_SizeTable, row);
    kzp::OwnedBuffer table = p.make_table();
    kzp::FFT_Transform t((const kzp::FFT_TableHeader*)table.get(), p.m, p.k, p.b);
    expect_products(t, (upL_t)(p.capacity / 64));
  }
}

}  // namespace
