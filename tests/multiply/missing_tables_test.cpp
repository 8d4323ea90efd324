// An algorithm reached by its code (stress tester, benchmarks, Test Swap
// Multiply) may be handed a lookup-table set that was built for other
// algorithms: the set's size covers the product, but the algorithm's own entry
// was never built. Every product over such a set is refused with "Lookup table
// is too small." before a word is written, in memory and over swap.
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include "multiply/catalogue.h"
#include "multiply/lookup_tables.h"
#include "multiply/multiplier.h"
#include "multiply/swap_context.h"
#include "multiply/swap_multiplier.h"
#include "platform/exceptions.h"
#include "multiply/mul_context.h"
#include "tests/multiply/mul_test_util.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/memory_swap.h"

namespace {

using namespace kzp;

constexpr upL_t N = 1000;  // operand words: a product of 2000 64-bit words
constexpr u64_t FILL = 0x5A5A5A5A5A5A5A5Aull;

// The tables of `donor` only, built, with a size that claims every product.
struct DonorTables {
  LookupTableEntry entry;
  explicit DonorTables(const char* donor, const char* own = nullptr) {
    LookupTableSet set;
    get_multiplier_ram64(donor)->reserve_table(set, 2 * N * 64);
    if (own != nullptr) get_multiplier_ram64(own)->reserve_table(set, 2 * N * 64);
    LookupTableBuffer::allocate_and_build(entry, set);
    entry.tables.size = ~u64_t(0);
  }
};

// Runs f and expects the refusal.
template <typename F>
void expect_refused(const char* what, F&& f) {
  SCOPED_TRACE(what);
  kzp_test::ScopedCapture quiet;
  try {
    f();
    ADD_FAILURE() << "not refused";
  } catch (const kz_exception& e) {
    EXPECT_STREQ(e.what(), "Lookup table is too small.");
  }
}

struct Case {
  const char* code;
  const char* donor;  // an algorithm whose tables lie in another slot
};

const std::vector<Case>& ram_cases() {
  static const std::vector<Case> cases = {
    {"NTT64", "VST"},
    {"NTT32", "NTT64"},
    {"VST", "NTT64"},
    {"FFT", "NTT64"},
#if defined(TARNEX_X64)
    {"C17", "NTT64"},
#endif
  };
  return cases;
}

TEST(MissingTables, InMemoryProductsAreRefusedBeforeWriting) {
  std::mt19937_64 rng(17);
  const auto a = multest::random_words<u64_t>(rng, N), b = multest::random_words<u64_t>(rng, N);
  for (const Case& c : ram_cases()) {
    SCOPED_TRACE(c.code);
    const Multiplier64& m = *get_multiplier_ram64(c.code);
    const DonorTables without(c.donor);
    const upL_t bytes = std::max(m.get_memory(2 * N, 1), m.get_memory_crt(2 * N, 1));
    multest::TestContext run(bytes);
    run.ctx.tables = &without.entry.tables;
    std::vector<u64_t> out(2 * N, FILL);
    expect_refused("square", [&] { m.sqr(run.ctx, out.data(), a.data(), N); });
    expect_refused("product", [&] { m.mul(run.ctx, out.data(), a.data(), N, b.data(), N); });
    expect_refused("half-length product", [&] { m.mul_crt(run.ctx, out.data(), 0, 2 * N, a.data(), N, b.data(), N); });
    expect_refused("transform", [&] {
      alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
      m.make_transform(run.ctx, storage, 2 * N);
    });
    EXPECT_EQ(out, std::vector<u64_t>(2 * N, FILL));

    // The same set with the algorithm's own tables added serves the product:
    // the refusal above is the missing entry's.
    const DonorTables with(c.donor, c.code);
    run.ctx.tables = &with.entry.tables;
    m.mul(run.ctx, out.data(), a.data(), N, b.data(), N);
    EXPECT_EQ(out, multest::naive_mul(a, b));
  }
}

TEST(MissingTables, SwapTransformsAndProductsAreRefused) {
  const Case cases[] = {{"NTT64", "VST"}, {"VST", "NTT64"}};
  std::mt19937_64 rng(18);
  const auto a = multest::random_words<u64_t>(rng, N), b = multest::random_words<u64_t>(rng, N);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const SwapMultiplier& m = *get_multiplier_swap64(c.code);
    const DonorTables without(c.donor);
    storage_test::MemoryDescriptor d;
    auto A = d.make_swapfile_u64(N, "A.sf"), B = d.make_swapfile_u64(N, "B.sf");
    A->write(0, 8 * N, a.data());
    B->write(0, 8 * N, b.data());
    u64_t disk = 0, memory = 0;
    m.get_memory(disk, memory, 2 * N, d.min_io_logical, 1);
    multest::TestContext area((upL_t)memory);
    SwapMulContext ctx;
    static_cast<MulContext&>(ctx) = area.ctx;
    ctx.tables = &without.entry.tables;
    ctx.descriptor = &d;
    expect_refused("swap transform", [&] {
      SwapTransformHolder h;
      m.make_transform(h.storage, ctx.tables, 2 * N, memory, d.min_io_logical, nullptr, 1);
    });
    std::unique_ptr<SwapFile> out;
    expect_refused("square", [&] { m.sqr(out, ctx, "C.sf", 2 * N, 0, 2 * N, {A.get(), 0}, N); });
    expect_refused("half-length product", [&] {
      m.mul_crt(out, ctx, "C.sf", 2 * N, 0, 2 * N, {A.get(), 0}, N, {B.get(), 0}, N);
    });
    EXPECT_EQ(out, nullptr);
  }
}

}  // namespace
