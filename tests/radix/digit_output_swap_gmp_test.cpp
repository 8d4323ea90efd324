// The decimal and hexadecimal output of numbers held in swap storage against
// GMP's mpz_get_str of floor(x 10^n) (and of the fraction's words), at sizes
// whose conversion runs through several levels on disk, with 1 and 4 tasks
// giving identical files.
#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "multiply/lookup_tables.h"
#include "multiply/registry.h"
#include "numbers/swap_float.h"
#include "platform/parallel/framework_registry.h"
#include "radix/cbr_swap.h"
#include "radix/digit_output_swap.h"
#include "radix_test_util.h"
#include "tests/numbers/gmp_util.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/memory_swap.h"
#include "tests/storage/temp_folder.h"

using namespace kzp;
using namespace radixtest;
using numtest::Mpz;
using storage_test::read_bytes;
using storage_test::TempFolder;
using Words = std::vector<u64_t>;

namespace {

// mpz_get_str of z with leading zeros up to `digits` characters.
std::string text_of(const mpz_t z, int base, u64_t digits) {
  std::string s(mpz_sizeinbase(z, base) + 2, '\0');
  mpz_get_str(s.data(), base, z);
  s.resize(std::char_traits<char>::length(s.c_str()));
  if (s == "0") s.clear();
  return std::string(digits - s.size(), '0') + s;
}

// The decimal and hexadecimal files of the number (fraction words, least
// significant first, and an integer word) written over swap files.
std::pair<std::string, std::string> swap_output(const Words& fraction, u64_t integer, u64_t n, u64_t a, upL_t tasks) {
  const u64_t d = swap_decimal_words(n);
  std::unique_ptr<BasicParallelizer> framework = make_parallelizer(tasks == 1 ? "none" : "pushpool");
  storage_test::MemoryDescriptor swap;
  u64_t disk = 0, products = 0;
  kzp_mul_memory_S(swap64_registry(), disk, products, 2 * d + 200, 262144, tasks, false);
  const upL_t bytes = (upL_t)std::max(swap_output_memory(d, n, a, tasks), products);
  std::vector<u64_t> area(bytes / 8 + 16);
  SwapRunContext ctx;
  ctx.tables = &lookup_tables_for_size(4 * (d + 16) * 64)->tables;
  ctx.framework = framework.get();
  ctx.tasks = tasks;
  ctx.scratch = (void*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
  ctx.scratch_bytes = bytes;
  ctx.swap = &swap;
  Words stored = fraction;
  stored.push_back(integer);
  std::unique_ptr<SwapFile> f = swap.make_swapfile_u64(stored.size());
  f->write(0, 8 * stored.size(), stored.data());
  SwapFloatO x(f, stored.size(), stored.size(), -(s64_t)fraction.size());

  TempFolder folder;
  OutputDigitStats stats;
  kzp_test::ScopedCapture capture;
  write_hex_S(stats, a, DigitOutputSettings{folder.path, 0}, "Test", "Case", ctx, x);
  write_decimal_S(stats, n, DigitOutputSettings{folder.path, 0}, "Test", "Case", ctx, x);
  return {read_bytes(folder / "Test - Dec - Case.txt"), read_bytes(folder / "Test - Hex - Case.txt")};
}

TEST(DigitOutputSwapGmp, RandomNumbersAndSquareRootOfTwo) {
  const u64_t n = 400000, a = 300000;
  const size_t L = (size_t)(n / 19) + 16;
  std::mt19937_64 rng(53);
  // frac(sqrt 2) to L words: floor(sqrt(2 * 2^(128 L))) less its integer word.
  Words root;
  {
    Mpz s;
    mpz_set_ui(s, 2);
    mpz_mul_2exp(s, s, 128 * L);
    mpz_sqrt(s, s);
    root = numtest::from_mpz<u64_t>(s, L + 1);
    root.pop_back();
  }
  struct Case {
    const char* what;
    Words fraction;
    u64_t integer;
  };
  for (const Case& c : std::vector<Case>{{"random", random_fraction<u64_t>(rng, L, 3), 7}, {"sqrt 2", root, 1}}) {
    Mpz X, p;
    numtest::to_mpz(X, c.fraction.data(), c.fraction.size());
    const std::string hex = std::to_string(c.integer) + "." + text_of(X, 16, 16 * L).substr(0, a);
    mpz_ui_pow_ui(p, 10, n);
    mpz_mul(X, X, p);
    mpz_tdiv_q_2exp(X, X, 64 * L);
    const std::string dec = std::to_string(c.integer) + "." + text_of(X, 10, n);

    // Ranges of 1024 digit words in memory: five levels on disk.
    SwapConversionHooks::max_range_words = 1024;
    const auto one = swap_output(c.fraction, c.integer, n, a, 1);
    const auto four = swap_output(c.fraction, c.integer, n, a, 4);
    SwapConversionHooks::max_range_words = 0;
    EXPECT_TRUE(one.first == dec) << c.what;
    EXPECT_TRUE(one.second == hex) << c.what;
    EXPECT_TRUE(four == one) << c.what;
  }
}

}  // namespace
