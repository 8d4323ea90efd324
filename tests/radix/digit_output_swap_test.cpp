// The digit output of a number held in swap storage, against the output of the
// same number in memory (identical files) and the naive conversion, with the
// working memory from the least the output accepts up.
#include "radix/digit_output_swap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "digits/kqd_format.h"
#include "multiply/lookup_tables.h"
#include "multiply/registry.h"
#include "numbers/swap_float.h"
#include "platform/parallel/frameworks.h"
#include "platform/memory/stack_allocator.h"
#include "platform/console/status_line.h"
#include "radix/cbr_swap.h"
#include "radix/digit_output.h"
#include "radix_test_util.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/memory_swap.h"
#include "tests/storage/temp_folder.h"
#include "radix/cbr_check.h"

using namespace kzp;
using namespace radixtest;
using storage_test::read_bytes;
using storage_test::TempFolder;

namespace {

using Words = std::vector<u64_t>;

// A swap run context over swap files in memory and a working memory of the
// given size, with the tables a run configures through both registries (the
// swap rows' own, such as corvo's HNT point products, among them).
struct SwapRun {
  storage_test::LabelledDescriptor swap;
  std::unique_ptr<BasicParallelizer> framework;
  LookupTableEntry tables;
  std::vector<u64_t> area;
  StatusLine status{1.0, false, 79};
  SwapRunContext ctx;
  SwapRun(upL_t bytes, u64_t table_words, upL_t tasks)
      : framework(make_parallelizer(tasks == 1 ? "none" : "pushpool")), area(bytes / 8 + 16) {
    LookupTableSet set;
    RamRegistry64::configure_tables(ram64_registry(), set, table_words * 64);
    SwapRegistry::configure_tables(swap64_registry(), set, table_words * 64);
    LookupTableBuffer::allocate_and_build(tables, set);
    ctx.tables = &tables.tables;
    ctx.framework = framework.get();
    ctx.tasks = tasks;
    ctx.scratch = (void*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
    ctx.scratch_bytes = bytes;
    ctx.swap = &swap;
    ctx.status = &status;
    swap.status = &status;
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

// The decimal output over swap: the same files as the output in memory, from
// a conversion that fits one range in memory to one cut over several levels on
// disk, with the fewest and with more tasks, and the digits against the naive
// conversion where it is cheap.
TEST(DigitOutputSwap, DecimalDigitsMatchTheOutputInMemory) {
  std::mt19937_64 rng(43);
  struct Case {
    u64_t digits;
    int pattern;  // of random_fraction: 0 random, 1 all ones, 2 zeros, 3 runs
    u64_t range;  // digit words the working memory converts at once
    upL_t tasks;
    u64_t per_file;  // 0 a text file
    bool integer;
  };
  const u64_t big = SMALL ? 4000 : 60000;
  const u64_t all = ~u64_t(0) >> 20;
  for (Case c : std::vector<Case>{{1, 0, 64, 1, 0, false},
                                  {19, 0, 64, 1, 0, true},
                                  {101, 1, 64, 1, 0, false},
                                  {1500, 0, 64, 1, 0, true},  // two levels on disk
                                  {1500, 2, 64, 1, 0, false},
                                  {big, 0, 64, 1, 0, false},  // many levels
                                  {big, 1, 64, 1, 1000, true},
                                  {big, 3, 200, 1, 0, true},
                                  {big, 3, 200, 4, 0, true},
                                  {big, 0, all, 1, KQD_ONE_FILE, false}}) {
    Words fraction = random_fraction<u64_t>(rng, (size_t)(c.digits / 19 + 6), c.pattern);
    const u64_t integer = 3;
    RamOutput want(fraction, c.integer, integer, c.digits, c.per_file, false);

    // The least memory the output asks for, and never less than the products
    // of the run need; the ranges in memory capped to the case's.
    const u64_t d = swap_decimal_words(c.digits);
    u64_t disk = 0, products = 0;
    kzp_mul_memory_S(swap64_registry(), disk, products, 2 * d + 200, 262144, c.tasks, false);
    const upL_t memory = (upL_t)std::max(swap_output_memory(d, c.digits, 0, c.tasks), products);
    SwapRun run(memory, 4 * (d + 16), c.tasks);
    SwapConversionHooks::max_range_words = c.range;
    Words stored = fraction;
    if (c.integer) stored.push_back(integer);
    // Zero words on top of a fraction are not stored.
    while (!stored.empty() && stored.back() == 0) stored.pop_back();
    SwapFloatO x = run.make(stored, -(s64_t)fraction.size());
    TempFolder folder;
    OutputDigitStats stats;
    kzp_test::ScopedCapture capture;
    write_decimal_S(stats, c.digits, DigitOutputSettings{folder.path, c.per_file}, "Test", "Case", run.ctx, x);
    const std::string where = std::to_string(c.digits) + " digits, pattern " + std::to_string(c.pattern) + ", range " +
                              std::to_string(c.range) + ", " + std::to_string(c.tasks) + " tasks";
    EXPECT_EQ(files_of(folder.path), files_of(want.folder.path)) << where;
    for (int v = 0; v < 10; v++) EXPECT_EQ(stats.counts.dec[v], want.stats.counts.dec[v]) << where;
    EXPECT_EQ(stats.last_digits.first, want.stats.last_digits.first) << where;
    EXPECT_STREQ(stats.last_digits.text, want.stats.last_digits.text) << where;
    EXPECT_EQ(stats.binary_hash, want.stats.binary_hash) << where;
    ASSERT_TRUE(stats.reader != nullptr);
    EXPECT_EQ(stats.reader->get_digits(), want.stats.reader->get_digits()) << where;
    if (c.digits <= 1500 && c.pattern != 1) {
      std::string naive = c.integer ? "3." : "0.";
      Words v = fraction;
      for (u64_t i = 0; i < c.digits; i++)
        naive += (char)('0' + kzp_mul_uW_ip(v.data(), v.size(), u64_t(10), u64_t(0)));
      EXPECT_EQ(read_bytes(folder / "Test - Dec - Case.txt"), naive) << where;
    }
    const std::string out = capture.sink.text;
    EXPECT_LT(out.find("Base Converting:\n"), out.find("Verifying Base Conversion...\n")) << where;
    // One time for the whole conversion, however many ranges it converts in
    // memory.
    const size_t from = out.find("Base Converting:\n"), to = out.find("Verifying Base Conversion...\n");
    const std::string conversion = out.substr(from, to - from);
    EXPECT_EQ(conversion.find("Time:"), conversion.rfind("Time:")) << where << conversion;
    EXPECT_NE(conversion.find("Time:"), std::string::npos) << where;
    EXPECT_NE(out.find("Writing Decimal Digits:   " + to_string_commas(c.digits) + "  digits written\n"),
              std::string::npos)
        << where;
    // Only the digit files are left: every swap file is gone.
    EXPECT_EQ(run.swap.live_files.size(), 1u) << where;
  }
  SwapConversionHooks::max_range_words = 0;
}

// The output in the least working memory its estimates allow, at digit
// counts where a product's length and its transform's buffer do not rise
// together: every product of the conversion and of its proof takes a
// transform that fits the memory (the proof's final product for 5,000,000
// digits took one of 8.9 MB in 6.5 MB and the run ended with error code
// 268435456), and the digits are those of the output in memory.
TEST(DigitOutputSwap, EveryProductRunsInTheLeastMemory) {
  // corvo's products (HNT) fit the least memory of these outputs with or
  // without choosing (the sizing tests cover its transforms), and these sizes
  // take minutes under its emulator.
  if (SMALL) GTEST_SKIP();
  std::mt19937_64 rng(61);
  struct Case {
    u64_t digits;
    upL_t tasks;
  };
  for (const Case& c : std::vector<Case>{{4300000, 1}, {5000000, 1}, {5800000, 2}}) {
    const u64_t d = swap_decimal_words(c.digits);
    const Words fraction = random_fraction<u64_t>(rng, (size_t)(d + 8), 0);
    u64_t memory = swap_output_memory(d, c.digits, 0, c.tasks), disk = 0;
    ASSERT_EQ(decimal_output_memory_S(0, c.digits, memory, 262144, c.tasks, memory, disk), nullptr);
    SwapRun run((upL_t)memory, 2 * (d + 16), c.tasks);
    SwapFloatO x = run.make(fraction, -(s64_t)fraction.size());
    TempFolder folder;
    OutputDigitStats stats;
    {
      kzp_test::ScopedCapture capture;
      write_decimal_S(stats, c.digits, DigitOutputSettings{folder.path, 0}, "Test", "Case", run.ctx, x);
    }
    const std::string where = std::to_string(c.digits) + " digits in " + std::to_string(memory) + " bytes";
    EXPECT_EQ(run.swap.live_files.size(), 1u) << where;
    RamOutput want(fraction, false, 0, c.digits, 0, false);
    EXPECT_EQ(read_bytes(folder / "Test - Dec - Case.txt"), read_bytes(want.folder / "Test - Dec - Case.txt")) << where;
  }
}

// x just above 10^-19: its top fraction words alone are just below it, so the
// top part of the cut reads 0 and then nines with a next digit of nines, while
// the bottom part begins with zeros: the carry runs back through the whole top
// part.
TEST(DigitOutputSwap, ACarryAcrossTheCutRunsThroughATopPartOfNines) {
  const u64_t n = 1500, d = swap_decimal_words(n);
  constexpr u64_t R = 10000000000000000000ull;
  // ceil(2^(64 L) / 10^19) by long division, L the words the conversion reads.
  const size_t L = (size_t)((double)d * (19 * 3.321928094887362 / 64)) + 4;
  Words fraction(L);
  u64_t rem = 1;  // below R; the division goes bit by bit, as 32-bit code has no wider word
  for (size_t i = L; i-- > 0;) {
    u64_t q = 0;
    for (int bit = 0; bit < 64; bit++) {
      const bool over = (rem >> 63) != 0;
      rem <<= 1;
      q <<= 1;
      if (over || rem >= R) {
        rem -= R;
        q |= 1;
      }
    }
    fraction[i] = q;
  }
  for (size_t i = 0; rem != 0 && i < L && ++fraction[i] == 0; i++) {
  }
  SwapConversionHooks::max_range_words = 64;
  u64_t disk = 0, products = 0;
  kzp_mul_memory_S(swap64_registry(), disk, products, 2 * d + 200, 262144, 1, false);
  SwapRun run((upL_t)std::max(swap_output_memory(d, n, 0, 1), products), 4 * (d + 16), 1);
  SwapFloatO x = run.make(fraction, -(s64_t)L);
  TempFolder folder;
  OutputDigitStats stats;
  kzp_test::ScopedCapture capture;
  write_decimal_S(stats, n, DigitOutputSettings{folder.path, 0}, "Test", "Case", run.ctx, x);
  SwapConversionHooks::max_range_words = 0;
  EXPECT_EQ(read_bytes(folder / "Test - Dec - Case.txt"), "0." + std::string(18, '0') + "1" + std::string(n - 19, '0'));
}

// The swap files of the decimal output at their peak, in the conversion and
// in its proof, against the estimates the formulas plan the disk by: for
// conversions from one range in memory to many levels on disk.
SwapDescriptor* peak_swap = nullptr;
u64_t conversion_peak = 0;

TEST(DigitOutputSwap, PeakDiskStaysWithinTheEstimate) {
  std::mt19937_64 rng(43);
  struct Case {
    u64_t digits;
    u64_t range;  // digit words the working memory converts at once
    upL_t tasks;
  };
  const std::vector<Case> cases =
      SMALL ? std::vector<Case>{{3000, 64, 1}, {3000, 100000, 1}}
            : std::vector<Case>{
                  {3000, 64, 1}, {200000, 64, 2}, {200000, 1500, 4}, {200000, 100000, 1}, {2000000, 20000, 8}};
  for (const Case& c : cases) {
    const u64_t d = swap_decimal_words(c.digits);
    u64_t disk = 0, products = 0;
    kzp_mul_memory_S(swap64_registry(), disk, products, 2 * d + 200, 262144, c.tasks, false);
    const upL_t memory = (upL_t)std::max(swap_output_memory(d, c.digits, 0, c.tasks), products);
    SwapConversionHooks::max_range_words = c.range;
    SwapRun run(memory, 4 * (d + 16), c.tasks);
    SwapFloatO x = run.make(random_fraction<u64_t>(rng, (size_t)(d + 8), 0), -(s64_t)(d + 8));
    const u64_t held = run.swap.bytes_current;
    u64_t ram1 = 0, disk1 = 0, ram2 = 0, disk2 = 0, ram = 0, total = 0;
    kzd_CBRv2_memory_S(d, memory, 262144, c.tasks, ram1, disk1);
    ASSERT_EQ(kzd_CBRv2_scratch_S(d, memory, 262144, c.tasks, ram2, disk2), 0);
    ASSERT_EQ(decimal_output_memory_S(held, c.digits, memory, 262144, c.tasks, ram, total), nullptr);
    EXPECT_EQ(total, held + 8 * d + std::max(disk1, disk2));

    peak_swap = &run.swap;
    run.swap.bytes_peak = held;
    SwapConversionHooks::converted = [](SwapFile&, u64_t) {
      conversion_peak = peak_swap->bytes_peak;
      peak_swap->bytes_peak = peak_swap->bytes_current;
    };
    TempFolder folder;
    OutputDigitStats stats;
    kzp_test::ScopedCapture capture;
    write_decimal_S(stats, c.digits, DigitOutputSettings{folder.path, 0}, "Test", "Case", run.ctx, x);
    SwapConversionHooks::converted = nullptr;
    SwapConversionHooks::max_range_words = 0;
    const std::string where = std::to_string(c.digits) + " digits, range " + std::to_string(c.range);
    EXPECT_LE(conversion_peak, held + 8 * d + disk1) << where;
    EXPECT_LE(run.swap.bytes_peak, held + 8 * d + disk2) << where;
    // Bounds, but not loose ones: they are what the disk is planned by. (The
    // proof's product is planned over swap; a run may find it fits memory.)
    if (disk1 > 0) {
      EXPECT_LE(held + 8 * d + disk1, 2 * conversion_peak) << where;
    }
  }
}

// The decimal output of 1400 digits with the hooks set, in the least memory.
void failing_output(void (*converted)(SwapFile&, u64_t), void (*split)(SwapFloatO&), const std::string& folder,
                    const Words& fraction) {
  SwapConversionHooks::converted = converted;
  SwapConversionHooks::split = split;
  SwapConversionHooks::max_range_words = 64;
  u64_t disk = 0, products = 0;
  kzp_mul_memory_S(swap64_registry(), disk, products, 600, 262144, 1, false);
  SwapRun run((upL_t)std::max(swap_output_memory(80, 1400, 0, 1), products), 1024, 1);
  SwapFloatO x = run.make(fraction, -(s64_t)fraction.size());
  OutputDigitStats stats;
  write_decimal_S(stats, 1400, DigitOutputSettings{folder, 0}, "Test", "Bad", run.ctx, x);
}

// A conversion whose digit words were corrupted after it, and one whose split
// products are broken every time: both end with the system's message, and no
// digit file exists.
TEST(DigitOutputSwap, FailuresAreFatalAndWriteNothing) {
  std::mt19937_64 rng(47);
  const Words fraction = random_fraction<u64_t>(rng, 80, 0);
  struct Case {
    void (*converted)(SwapFile&, u64_t);
    void (*split)(SwapFloatO&);
    const char* message;
  };
  for (Case c : std::vector<Case>{{[](SwapFile&out, u64_t d) {
                                     u64_t w = 0;
                                     out.read(8 * (d / 2), 8, &w);
                                     w ^= 1;
                                     out.write(8 * (d / 2), 8, &w);
                                   },
                                   nullptr, "R = [0-9]+\nB = [0-9]+\n(.|\n)*Base Conversion Failed: Checksum Mismatch"},
                                  {nullptr,
                                   [](SwapFloatO&y) {
                                     // The top fraction word of the product.
                                     const s64_t at = -1 - y.exp;
                                     u64_t w = y.get_word(-1) ^ (u64_t(1) << 40);
                                     y.T.file->write(y.T.offset + 8 * (u64_t)at, 8, &w);
                                   },
                                   "Overlap Mismatch(.|\n)*(Radix Conversion Failed - Reattempting...\n(.|\n)*){2}"
                                   "Radix Conversion Failed after 3 attempts"}}) {
    TempFolder folder;
    EXPECT_EXIT(
        {
          kzp_test::prepare_fatal_child();
          failing_output(c.converted, c.split, folder.path, fraction);
        },
        ::testing::ExitedWithCode(1), c.message);
    EXPECT_TRUE(storage_test::list(folder.path).empty());
  }
}

// The status lines a computation showed, each as its labels' texts joined.
std::vector<std::string> shown;
void record_line(const std::vector<StatusLabel>& labels) {
  std::string line;
  for (const StatusLabel& l : labels) line += l.text;
  shown.push_back(line);
}
bool any_line(const std::string& part) {
  for (const std::string& l : shown)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// On a terminal the digits written so far are drawn again after every chunk
// on one line; the window of the hexadecimal digits is half the working
// memory, and less than 16 words of it end the run.
TEST(DigitOutputSwap, DigitsWrittenAreShownAfterEveryChunk) {
  const std::string clear = "\r" + std::string(79, ' ') + "\r";
  std::mt19937_64 rng(51);
  struct Case {
    upL_t memory;
    u64_t digits;
    std::vector<u64_t> shown;  // the totals after each chunk
  };
  // 4096 bytes: 85 words (1,360 digits) a chunk; 768 bytes: 16 words.
  for (const Case& c : std::vector<Case>{{4096, 3000, {1360, 2720, 3000}}, {768, 600, {256, 512, 600}}}) {
    SwapRun run(c.memory, 64, 1);
    SwapFloatO x = run.make(random_fraction<u64_t>(rng, 200, 0), -200);
    TempFolder folder;
    OutputDigitStats stats;
    kzp_test::ScopedCapture capture;
    {
      kzp_test::TerminalStdout terminal;
      write_hex_S(stats, c.digits, DigitOutputSettings{folder.path, 0}, "Test", "Case", run.ctx, x);
    }
    std::string want = "Writing Hexadecimal Digits:   ";
    for (u64_t total : c.shown)
      want += clear + "Writing Hexadecimal Digits:   " + to_string_commas(total) + "  digits written";
    EXPECT_EQ(capture.sink.text, want + "\n") << c.memory;
    EXPECT_EQ(read_bytes(folder / "Test - Hex - Case.txt").size(), 2 + c.digits);
  }
  // The decimal digits, one chunk.
  {
    const u64_t digits = 1000, d = swap_decimal_words(digits);
    u64_t disk = 0, products = 0;
    kzp_mul_memory_S(swap64_registry(), disk, products, 2 * d + 200, 262144, 1, false);
    SwapRun run((upL_t)std::max(swap_output_memory(d, digits, 0, 1), products), 4 * (d + 16), 1);
    SwapFloatO x = run.make(random_fraction<u64_t>(rng, (size_t)d + 6, 0), -(s64_t)d - 6);
    TempFolder folder;
    OutputDigitStats stats;
    kzp_test::ScopedCapture capture;
    {
      kzp_test::TerminalStdout terminal;
      write_decimal_S(stats, digits, DigitOutputSettings{folder.path, 0}, "Test", "Case", run.ctx, x);
    }
    EXPECT_NE(capture.sink.text.find("Writing Decimal Digits:   " + clear +
                                     "Writing Decimal Digits:   1,000  digits written\n"),
              std::string::npos)
        << capture.sink.text;
  }
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        SwapRun run(767, 64, 1);
        SwapFloatO x = run.make({1, 2, 3}, -3);
        OutputDigitStats stats;
        TempFolder folder;
        write_hex_S(stats, 40, DigitOutputSettings{folder.path, 0}, "Test", "Case", run.ctx, x);
      },
      ::testing::ExitedWithCode(1), "Memory Allocation Failure\\.");
}

// The binary side of the proof over swap: floor(x_k R^d) mod 2^61 - 1
// against the naive conversion's digits, with the power built in the working
// memory, or there at first and then over swap files when its squares
// outgrow it; the final product of the power and the fraction through its
// two transform files under their labels when it does not fit memory.
TEST(DigitOutputSwap, BinarySideOverSwapIsTheResidueOfTheFloor) {
  constexpr u64_t R = DecimalRadix<u64_t>::R;
  std::mt19937_64 rng(53);
  struct Case {
    u64_t d;
    bool small_memory;         // the least the final product over swap needs
    u64_t memory_power_words;  // the powering leaves memory beyond these
  };
  const u64_t big = SMALL ? 300 : 3000;
  int transforms = 0;
  for (const Case& c : std::vector<Case>{
           {1, false, 0}, {37, false, 0}, {big, false, 0}, {37, true, 0}, {big, true, 0}, {big, true, 40}}) {
    const std::string where = std::to_string(c.d) + (c.small_memory ? " digits, least memory" : " digits") +
                              ", power words in memory " + std::to_string(c.memory_power_words);
    const u64_t k = (u64_t)((double)c.d * (19 * 3.321928094887362 / 64)) + 4;
    const Words fraction = random_fraction<u64_t>(rng, (size_t)k + 5, 0);
    SwapTransformHolder h;
    const u64_t least = SwapMul64_dispatch_make(h, (upL_t)(2 * k + 16), 0, 262144, 1)->scratch_bytes + 4096;
    SwapRun run(c.small_memory ? (upL_t)least : upL_t(64) << 20, 4 * (c.d + 16), 1);
    SwapFloatO x = run.make(fraction, -(s64_t)fraction.size());
    u64_t residue = 0;
    SwapConversionHooks::memory_power_words = c.memory_power_words;
    const int r = CBRv2_power_table_S(run.ctx, c.d, x, residue);
    SwapConversionHooks::memory_power_words = 0;
    ASSERT_EQ(r, 0) << where;
    const Words top(fraction.end() - (ptrdiff_t)k, fraction.end());
    const Words digits = naive_digits<u64_t>(R, top, c.d);
    EXPECT_EQ(residue, hash_radix_words<u64_t>(R, digits.data(), c.d)) << where;
    // Squares beyond the memory go over swap.
    EXPECT_EQ(run.swap.made_with("kqr_CBR_square_").empty(), c.memory_power_words == 0) << where;
    EXPECT_EQ(run.swap.live_files.size(), 1u) << where;  // x alone
    // The files of the final product with the labels standing when each was made.
    const auto ta = run.swap.made_with("kqr_Ta.sf"), tb = run.swap.made_with("kqr_Tb.sf"),
               product = run.swap.made_with("kqr_Product.sf");
    ASSERT_EQ(product.size(), 1u) << where;
    if (ta.empty()) continue;
    transforms++;
    ASSERT_EQ(ta.size(), 1u) << where;
    ASSERT_EQ(tb.size(), 1u) << where;
    auto tail = [](const std::string& line) { return line.substr(line.size() - 5); };
    EXPECT_EQ(ta[0].second.substr(0, 14), "Multiplying...") << where;
    EXPECT_EQ(tail(ta[0].second), "  MA-") << where;
    EXPECT_EQ(tail(tb[0].second), "  MB-") << where;
    EXPECT_EQ(tail(product[0].second), "  MI-") << where;
  }
  EXPECT_GT(transforms, 0);
}

// The steps of a conversion over swap files as its status line shows them:
// the squarings, the splits on disk with their halves, the ranges converted
// in memory (loading their fraction, storing their digits), the hashing of
// the digit words chunk by chunk.
TEST(DigitOutputSwap, ConversionShowsItsSteps) {
  std::mt19937_64 rng(59);
  const u64_t digits = 1500, d = swap_decimal_words(digits);
  u64_t disk = 0, products = 0;
  kzp_mul_memory_S(swap64_registry(), disk, products, 2 * d + 200, 262144, 1, false);
  SwapRun run((upL_t)std::max(swap_output_memory(d, digits, 0, 1), products), 4 * (d + 16), 1);
  SwapFloatO x = run.make(random_fraction<u64_t>(rng, (size_t)d + 6, 0), -(s64_t)d - 6);
  SwapConversionHooks::max_range_words = 64;
  shown.clear();
  StatusLine::on_push = record_line;
  TempFolder folder;
  OutputDigitStats stats;
  {
    kzp_test::ScopedCapture capture;
    write_decimal_S(stats, digits, DigitOutputSettings{folder.path, 0}, "Test", "Case", run.ctx, x);
  }
  StatusLine::on_push = nullptr;
  SwapConversionHooks::max_range_words = 0;
  EXPECT_TRUE(any_line("Squaring...    ( ")) << shown.size();
  // A split on disk: its product's size in digits; then its halves.
  const std::regex split("^Converting\\.\\.\\.  -  \\( [0-9,]+ \\)  $");
  EXPECT_TRUE(
      std::any_of(shown.begin(), shown.end(), [&](const std::string& l) { return std::regex_search(l, split); }));
  EXPECT_TRUE(any_line("0: Loading..."));
  EXPECT_TRUE(any_line("1: Storing..."));
  EXPECT_TRUE(any_line("Hashing Decimal...  ( 0 / "));
  EXPECT_TRUE(any_line("Powering...   ( "));
  EXPECT_TRUE(any_line("Hashing Power...  "));
  EXPECT_TRUE(any_line("Hashing Binary... "));
}

}  // namespace
