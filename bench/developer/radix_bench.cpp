// Radix conversion against GMP's mpz_get_str, in one run.
//
// For each size, one random integer X of that many decimal digits (L 64-bit
// words). GMP turns X into its decimal text on one thread. Ours, on one task
// (framework "none") and on every hardware thread (the computation default):
//   convert  the fraction X / 2^(64 L) into words of 10^19 (the conversion of
//            every computed constant), then the words into digit characters;
//   text     the decimal text of the integer X itself: the power of ten, its
//            reciprocal, the scaling product, the conversion and the digits.
//   check    the proof of the conversion: the residue of the converted words
//            against floor(x 10^(19 n)) formed in binary (the power of 10^19
//            and its product with the fraction).
// Each time is the minimum over its samples; the ratios are GMP's time over
// ours (above 1: we are faster). FLINT 3's decimal text of a constant of the
// same digit count is shown beside them when the peer program is there
// (--flint; it computes the constant first, which is not counted).
//
// The decimal word kernels (vector and portable forms) are measured apart, in
// digits per second over one run of words that stays in the last-level cache.
//
// --quick runs small sizes and checks every digit: the converted words within
// one unit of GMP's floor(x 10^(19 n)), and the integer's text equal to
// mpz_get_str's. Any mismatch makes the program exit with 1.
//
// --no-gmp leaves GMP out (its text of 10^8 digits takes tens of seconds);
// --tasks 1 or --tasks all measures one side only.
//
// Usage: radix_bench [--quick] [--digits d1,d2,...] [--samples N] [--flint] [--no-gmp] [--tasks 1|all]
#include <gmp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "digits/digit_kernels.h"
#include "multiply/lookup_tables.h"
#include "multiply/multiplier.h"
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/frameworks.h"
#include "platform/hashes/hash61.h"
#include "platform/memory/guarded_block.h"
#include "multiply/mul_context.h"
#include "platform/parallel/threads.h"
#include "radix/cbr_check.h"
#include "radix/cbr_convert.h"
#include "radix/cbr_plan.h"
#include "radix/cbr_residues.h"
#include "radix/float_text.h"
#include "radix/radix_kernels.h"

using namespace kzp;

namespace {

const char* const PEER = TARNEX_FLINT3_DEFAULT;
constexpr double DIGITS_PER_WORD = 19.265919722494797;
constexpr u64_t R = DecimalRadix<u64_t>::R;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The minimum time of one call over `samples` calls.
double best_time(int samples, const std::function<void()>& f) {
  double best = 1e30;
  for (int i = 0; i < samples; i++) {
    const double t = now();
    f();
    best = std::min(best, now() - t);
  }
  return best;
}

std::vector<u64_t> parse_list(const char* s) {
  std::vector<u64_t> v;
  while (*s) {
    v.push_back((u64_t)std::strtod(s, nullptr));
    const char* c = std::strchr(s, ',');
    if (!c) break;
    s = c + 1;
  }
  return v;
}

bool failed = false;
void check(bool ok, const std::string& what) {
  if (ok) return;
  std::printf("MISMATCH: %s\n", what.c_str());
  failed = true;
}

// A 64-byte aligned heap block.
struct Block {
  void* p;
  explicit Block(u64_t bytes) : p(aligned_malloc(nullptr, (upL_t)bytes, 64)) {}
  ~Block() { aligned_free(p); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
};

// One task or every thread: a framework, its task count, the run's tables.
struct Side {
  std::unique_ptr<BasicParallelizer> framework;
  upL_t tasks;
  const char* name;
};

// Words of 10^19 that the L words of a fraction determine.
u64_t radix_words(u64_t L) { return (u64_t)((double)L * 64 * 0.30102999566398120 / 19) + 1; }

// The fraction's digits: conversion into n words, then characters.
void convert_to_text(const LookupTables* tables, const Side& s, const std::vector<u64_t>& x, u64_t n, Block& block,
                     std::vector<u64_t>& words, std::vector<u8_t>& text) {
  const int r = CBRv2_convert_ram<u64_t>(tables, R, words.data() + n, n, nullptr, x.data() + x.size(), x.size(),
                                         block.p, s.framework.get(), s.tasks, nullptr);
  if (r != 0) {
    std::printf("conversion failed: %d\n", r);
    std::exit(1);
  }
  dec_words_to_chars(text.data(), words.data(), n);
  dec_values_to_chars(text.data(), (upL_t)(19 * n));
}

// The conversion's proof: the words' residue against the binary side's.
bool check_conversion(const LookupTables* tables, const Side& s, const std::vector<u64_t>& x,
                      const std::vector<u64_t>& words, u64_t n, Block& block, u64_t block_bytes) {
  const u64_t r0 = hash_radix_words<u64_t>(R, words.data(), n, s.framework.get(), s.tasks);
  u64_t b0 = 0;
  if (CBRv2_power_table<u64_t>(tables, R, n, x.data() + x.size(), x.size(), b0, block.p, block_bytes,
                               s.framework.get(), s.tasks, nullptr) != 0)
    return false;
  return b0 == r0 || hash61_sub(r0, b0) == 1 || hash61_sub(b0, r0) == 1;
}

// The integer's text through the library's decimal text.
const char* integer_text(const LookupTables* tables, const Side& s, std::vector<u64_t>& X, Block& scratch,
                         u64_t scratch_bytes, std::vector<char>& buffer) {
  BigInt<u64_t> b;
  b.T = X.data();
  b.L = X.size();
  b.sign = 1;
  MulContext ctx;
  ctx.tables = tables;
  ctx.framework = s.framework.get();
  ctx.tasks = s.tasks;
  ctx.scratch = scratch.p;
  ctx.scratch_bytes = (upL_t)scratch_bytes;
  return format_dec(ctx, buffer.data(), b);
}

// FLINT's seconds for the decimal text of Pi at digits on threads; negative
// when the peer is missing or says nothing we understand.
double flint_text_time(u64_t digits, upL_t threads) {
  if (access(PEER, X_OK) != 0) return -1;
  const std::string cmd =
      std::string(PEER) + " pi " + std::to_string(digits) + " " + std::to_string(threads) + " -q 2>&1";
  FILE* f = popen(cmd.c_str(), "r");
  if (f == nullptr) return -1;
  double text = -1;
  char line[512];
  while (std::fgets(line, sizeof(line), f)) {
    const char* t = std::strstr(line, "text ");
    if (t) text = std::atof(t + 5);
  }
  pclose(f);
  return text;
}

void kernel_throughput() {
  const u64_t n = 1 << 16;  // 1.2 MB of digits: stays in the cache
  std::mt19937_64 rng(5);
  std::vector<u64_t> w(n);
  for (auto& x : w) x = rng() % R;
  std::vector<u8_t> out(19 * n);
  std::printf("\ndecimal word kernel, %llu words a call:\n", (unsigned long long)n);
  struct Form {
    const char* name;
    const RadixKernels& k;
  };
  std::vector<Form> forms = {{"portable", radix_kernels_portable()}};
#if defined(TARNEX_X64)
  forms.push_back({"avx2", radix_kernels_avx2()});
#endif
  for (const Form& f : forms) {
    const double dt = best_time(30, [&] { f.k.dec64(out.data(), w.data(), n); });
    const double ht = best_time(30, [&] { f.k.hex64(out.data(), w.data(), n); });
    std::printf("  %-9s decimal %8.2f G digits/s   hexadecimal %8.2f G digits/s\n", f.name, 19.0 * n / dt / 1e9,
                16.0 * n / ht / 1e9);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, flint = false, gmp_side = true;
  const char* only = nullptr;
  int samples = 0;
  std::vector<u64_t> digit_list = {10000000, 100000000};
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--quick")) {
      quick = true;
      digit_list = {1000, 30000, 300000};
    } else if (!std::strcmp(argv[i], "--digits") && i + 1 < argc) {
      digit_list = parse_list(argv[++i]);
    } else if (!std::strcmp(argv[i], "--samples") && i + 1 < argc) {
      samples = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--flint")) {
      flint = true;
    } else if (!std::strcmp(argv[i], "--no-gmp")) {
      gmp_side = false;
    } else if (!std::strcmp(argv[i], "--tasks") && i + 1 < argc) {
      only = argv[++i];
    }
  }

  const upL_t threads = (upL_t)std::max<u64_t>(1, Threads::active_processors());
  Side sides[2] = {{make_parallelizer("none"), 1, "1 task"}, {default_parallelizer(), threads, "all"}};
  if (quick) gmp_side = true;
  std::printf("%12s %8s %10s %10s %10s %10s %9s %9s %10s\n", "digits", "tasks", "GMP s", "convert s", "check s",
              "text s", "GMP/conv", "GMP/text", "FLINT txt");
  for (u64_t digits : digit_list) {
    const int reps = samples > 0 ? samples : digits >= 50000000 ? 2 : 3;
    const u64_t L = (u64_t)((double)digits / DIGITS_PER_WORD) + 1;
    std::mt19937_64 rng(digits);
    std::vector<u64_t> X(L);
    for (auto& w : X) w = rng();
    X.back() |= 1;

    // GMP: the integer's text on one thread.
    mpz_t z;
    mpz_init(z);
    mpz_import(z, L, -1, 8, 0, 0, X.data());
    std::string gmp(mpz_sizeinbase(z, 10) + 2, '\0');
    double gmp_time = -1;
    if (gmp_side) {
      gmp_time = best_time(digits >= 50000000 ? 1 : reps, [&] { mpz_get_str(gmp.data(), 10, z); });
      gmp.resize(std::strlen(gmp.c_str()));
    }

    const u64_t n = radix_words(L);
    u64_t largest = 64;
    {
      CBRv2Plan<u64_t> plan;
      kzp_CBRv2_ci_btrf_init<u64_t>(plan, nullptr, R, n, nullptr, 1, 1);
      for (u32_t i = 0; i < plan.levels; i++) largest = std::max(largest, plan.product_words[i]);
    }
    const LookupTables* tables = &lookup_tables_for_size(std::max(largest, 2 * L + 16) * 64)->tables;
    std::vector<u64_t> words(n);
    std::vector<u8_t> text(19 * n);
    const upL_t r = (upL_t)((double)L * DEC_RADIX_PER_WORD<u64_t> + 2);
    std::vector<char> buffer(19 * r + 26);

    for (Side& s : sides) {
      if (only != nullptr && std::strcmp(only, s.tasks == 1 && s.framework->key() == "none" ? "1" : "all") != 0)
        continue;
      Block block(cbr_memory_bytes<u64_t>(R, n, s.tasks));
      upL_t scratch_bytes = 0;
      to_string_dec_memory<u64_t>(scratch_bytes, L + INT_DEC_GUARD_WORDS, r, s.tasks);
      // Untimed first calls: threads awake, pages touched.
      convert_to_text(tables, s, X, n, block, words, text);
      double convert_time = best_time(reps, [&] { convert_to_text(tables, s, X, n, block, words, text); });
      double check_time = -1;
      {
        alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
        u64_t P = 0, total = 0, buffer = 0, extra = 0;
        CBRv2_psize<u64_t>(R, n, s.tasks, storage, P, total, buffer, extra);
        Block check_block(total);
        bool ok = true;
        check_time = best_time(reps, [&] { ok = ok && check_conversion(tables, s, X, words, n, check_block, total); });
        check(ok, std::to_string(digits) + " digits: the conversion's proof");
      }
      double text_time = -1;
      {
        Block scratch(scratch_bytes);
        const char* t = integer_text(tables, s, X, scratch, scratch_bytes, buffer);
        if (quick) check(gmp == t, std::to_string(digits) + " digits: the integer's text");
        text_time = best_time(reps, [&] { integer_text(tables, s, X, scratch, scratch_bytes, buffer); });
      }
      if (quick) {
        // floor(X 10^(19 n) / 2^(64 L)) against our words, within one unit.
        mpz_t p, q, ours;
        mpz_inits(p, q, ours, nullptr);
        mpz_ui_pow_ui(p, 10, 19 * n);
        mpz_mul(q, z, p);
        mpz_tdiv_q_2exp(q, q, 64 * L);
        std::string our_text(text.begin(), text.end());
        mpz_set_str(ours, our_text.c_str(), 10);
        mpz_sub(q, q, ours);
        mpz_abs(q, q);
        check(mpz_cmp_ui(q, 1) <= 0, std::to_string(digits) + " digits: the converted words");
        mpz_clears(p, q, ours, nullptr);
      }
      const double fl = flint && !quick ? flint_text_time(digits, s.tasks) : -1;
      char fl_text[32] = "-";
      if (fl > 0) std::snprintf(fl_text, sizeof fl_text, "%.3f", fl);
      char g[3][32] = {"-", "-", "-"};
      if (gmp_side) {
        std::snprintf(g[0], sizeof g[0], "%.3f", gmp_time);
        std::snprintf(g[1], sizeof g[1], "%.2f", gmp_time / convert_time);
        std::snprintf(g[2], sizeof g[2], "%.2f", gmp_time / text_time);
      }
      std::printf("%12llu %8s %10s %10.3f %10.3f %10.3f %9s %9s %10s\n", (unsigned long long)digits, s.name, g[0],
                  convert_time, check_time, text_time, g[1], g[2], fl_text);
      std::fflush(stdout);
    }
    mpz_clear(z);
  }
  if (!quick) kernel_throughput();
  return failed ? 1 : 0;
}
