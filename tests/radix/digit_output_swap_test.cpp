// The digit output of a number held in swap storage, against the output of the
// same number in memory (identical files) and the naive conversion, with the
// working memory from the least the output accepts up.
#include "radix/digit_output_swap.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "digits/kqd_format.h"
#include "multiply/lookup_tables.h"
#include "numbers/swap_float.h"
#include "platform/frameworks.h"
#include "platform/stack_allocator.h"
#include "radix/digit_output.h"
#include "radix_test_util.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/memory_swap.h"
#include "tests/storage/temp_folder.h"

using namespace kzp;
using namespace radixtest;
using storage_test::read_bytes;
using storage_test::TempFolder;

namespace {

using Words = std::vector<u64_t>;

// A swap run context over swap files in memory and a working memory of the
// given size.
struct SwapRun {
  storage_test::MemoryDescriptor swap;
  std::unique_ptr<BasicParallelizer> framework;
  std::vector<u64_t> area;
  SwapRunContext ctx;
  SwapRun(upL_t bytes, u64_t table_words, upL_t tasks)
      : framework(make_parallelizer(tasks == 1 ? "none" : "pushpool")), area(bytes / 8 + 16) {
    ctx.tables = &lookup_tables_for_size(table_words * 64)->tables;
    ctx.framework = framework.get();
    ctx.tasks = tasks;
    ctx.scratch = (void*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
    ctx.scratch_bytes = bytes;
    ctx.swap = &swap;
  }
  // The float of the words (least significant first) with the given exponent.
  SwapFloatO make(const Words& w, s64_t exp) {
    std::unique_ptr<SwapFile> f = swap.make_swapfile_u64(w.size() + SWAPFLOAT_MALLOC_EXTRA);
    if (!w.empty()) f->write(0, 8 * w.size(), w.data());
    return SwapFloatO(f, w.size() + SWAPFLOAT_MALLOC_EXTRA, w.size(), exp);
  }
};

// Every file under a folder, by its path below the folder, with its bytes.
using Files = std::vector<std::pair<std::string, std::string>>;
void collect(Files& all, const std::string& folder, const std::string& below) {
  for (const std::string& name : storage_test::list(folder + below)) {
    const std::string path = below + "/" + name;
    struct stat st;
    if (::stat((folder + path).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      collect(all, folder, path);
    else
      all.emplace_back(path, read_bytes(folder + path));
  }
}
Files files_of(const std::string& folder) {
  Files all;
  collect(all, folder, "");
  return all;
}

// The same number's output in memory, into its own folder.
struct RamOutput {
  TempFolder folder;
  OutputDigitStats stats;
  RamOutput(const Words& fraction, bool with_integer, u64_t integer, u64_t digits, u64_t per_file, bool hex) {
    Words w = fraction;
    if (with_integer) w.push_back(integer);
    BigFloat<u64_t> x;
    x.T = w.data();
    x.L = w.size();
    x.exp = -(s64_t)fraction.size();
    std::unique_ptr<BasicParallelizer> none = make_parallelizer("none");
    StackAllocator arena(nullptr, (upL_t)64 << 20);
    RunContext rc;
    rc.tables = &lookup_tables_for_size(2 * (digits / 19 + 16) * 64)->tables;
    rc.framework = none.get();
    rc.tasks = 1;
    rc.allocator = &arena;
    kzp_test::ScopedCapture capture;
    const DigitOutputSettings settings{folder.path, per_file};
    if (hex)
      write_hex_B<u64_t>(stats, digits, settings, "Test", "Case", rc, x);
    else
      write_decimal_B<u64_t>(stats, digits, settings, "Test", "Case", rc, x);
  }
};

TEST(DigitOutputSwap, HexadecimalDigitsStreamInWindows) {
  std::mt19937_64 rng(41);
  struct Case {
    u64_t digits;
    u64_t per_file;  // 0 a text file
    upL_t memory;    // working memory in bytes
    bool integer;
  };
  const u64_t big = SMALL ? 3000 : 100000;
  for (Case c : std::vector<Case>{{1, 0, 4096, false},
                                  {17, 0, 4096, true},
                                  {1000, 0, 4096, false},
                                  {big, 0, 8192, true},
                                  {big, 0, 64 << 20, false},
                                  {big, 1000, 1 << 20, true},
                                  {777, KQD_ONE_FILE, 1 << 20, false}}) {
    Words fraction = random_fraction<u64_t>(rng, (size_t)(c.digits / 16 + 2), 3);
    fraction.back() |= 1;
    RamOutput want(fraction, c.integer, 0xABC, c.digits, c.per_file, true);

    SwapRun run(c.memory, 64, 1);
    SwapFloatO x = run.make(c.integer ? [&] {
      Words w = fraction;
      w.push_back(0xABC);
      return w;
    }()
                                      : fraction,
                            -(s64_t)fraction.size());
    TempFolder folder;
    OutputDigitStats stats;
    kzp_test::ScopedCapture capture;
    write_hex_S(stats, c.digits, DigitOutputSettings{folder.path, c.per_file}, "Test", "Case", run.ctx, x);
    EXPECT_EQ(files_of(folder.path), files_of(want.folder.path)) << c.digits << " " << c.memory;
    for (int v = 0; v < 16; v++) EXPECT_EQ(stats.counts.hex[v], want.stats.counts.hex[v]) << c.digits;
    EXPECT_EQ(capture.sink.text, "Writing Hexadecimal Digits:   " + to_string_commas(c.digits) + "  digits written\n");
  }
}

// Low zero words that a swap float does not store are read as zeros.
TEST(DigitOutputSwap, HexadecimalDigitsBelowTheStoredWordsAreZeros) {
  SwapRun run(4096, 64, 1);
  SwapFloatO x = run.make({0x0123456789abcdefull}, -1);
  TempFolder folder;
  OutputDigitStats stats;
  kzp_test::ScopedCapture capture;
  write_hex_S(stats, 40, DigitOutputSettings{folder.path, 0}, "Test", "Case", run.ctx, x);
  EXPECT_EQ(read_bytes(folder / "Test - Hex - Case.txt"), "0.0123456789abcdef" + std::string(24, '0'));
  EXPECT_EQ(stats.counts.hex[0], 25u);
}

}  // namespace
