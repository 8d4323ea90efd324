/*
 * Keeps, for each word size and for ram and swap, a registry of rows that pair an upper product
 * size in words with the algorithm serving it. Products, range products, transform creation and
 * memory estimates are routed through these registries. Each registry is built once from a default
 * list of bit thresholds divided by its word size; rows of algorithms the program lacks are
 * skipped, and thresholds are checked to rise. Range products trim their window and operands
 * first, so the row is looked up by the trimmed product's length. Memory estimates walk the rows
 * from the bottom up to the row of the size asked for and take the largest need met on the way.
 */
#include "multiply/registry.h"
#include <algorithm>
#include <utility>
#include "multiply/catalogue.h"
#include "storage/swap_file.h"
#include "platform/exceptions.h"

namespace kzp {

// Reached from the memory walks when the size asked for lies past the threshold of every row.
void throw_no_algorithm() {
  // Code -4 without a message, printed and thrown.
  kz_exception e(std::string(), -4);
  e.action = ACTION_PRINT_THROW;
  e.fire();
  throw e;  // not reached: the action throws
}

template <typename Algorithm>
MultiplierRegistry<Algorithm>::MultiplierRegistry(const char* name, u64_t word_bits, std::vector<RegistryDefault> list,
                                                  const Algorithm* (*find)(std::string))
    : name(name), word_bits(word_bits) {
  // Bits become words by integer division, e.g. the non-x86 BKT row of 16384 bits gives 512 words
  // in a 32-bit registry and 256 in a 64-bit one; find returns null for a code the program lacks.
  for (const RegistryDefault& d : list) add_threshold(d.threshold_bits / word_bits, find(d.code));
}

template <typename Algorithm>
void MultiplierRegistry<Algorithm>::add_threshold(u64_t threshold, const Algorithm* algorithm) {
  if (algorithm == nullptr) return;
  // Thresholds must rise strictly; a threshold equal to the previous one counts as a fault too.
  if (!rows_.empty() && threshold <= rows_.back().threshold) {
    kz_exception(0, "Thresholds must be increasing.").fire();
  }
  // threshold * word_bits > limit, without overflowing the product.
  if (threshold > algorithm->limit / word_bits) {
    kz_exception(0, "Thresholds is larger than maximum size.").fire();
  }
  rows_.push_back({threshold, algorithm});
}

template <typename Algorithm>
void MultiplierRegistry<Algorithm>::configure_tables(const MultiplierRegistry& registry, LookupTableSet& set,
                                                     u64_t bits) {
  // Each row below the size reserves its table at its full threshold; the first row that reaches
  // the size reserves only up to it, and the walk stops. Example: rows of 512 and 32768 words at
  // 32 bits and bits = 100000 reserve 16384, then 100000.
  for (const Row& r : registry.rows_) {
    u64_t row_bits = r.threshold * registry.word_bits;
    if (row_bits >= bits) {
      r.algorithm->reserve_table(set, bits);
      break;
    }
    r.algorithm->reserve_table(set, row_bits);
  }
  // Set even when no row reaches bits.
  set.size = bits;
}

// One registry kind per algorithm interface: ram 32-bit, ram 64-bit, and swap (shared by both word
// sizes).
template class MultiplierRegistry<Multiplier32>;
template class MultiplierRegistry<Multiplier64>;
template class MultiplierRegistry<SwapMultiplier>;

// The default rows {code, threshold in bits}. corvo's x87 FFT serves a range of
// its own (up to 2^20 points of 14 bits), and its hybrid NTT takes over above it
// and in swap mode; rows of algorithms a program lacks are skipped.
const std::vector<RegistryDefault>& ram_default_list() {
#if defined(TARNEX_X86)
  // corvo's VST runs the portable kernels, four to five times slower than
  // NTT64; its row starts where the hybrid NTT ends (2^38 bits), beyond what a
  // 32-bit address space holds in memory, so no product of corvo's reaches it.
  static const std::vector<RegistryDefault> list = {
      {"BKT", 6400},
      {"FFT", 14680064},
      {"HNT", 274877906944ull},
      {"VST", 329853488332800ull},
      {"NTT64", 4035225266123964416ull},
  };
#else
  // Karatsuba stays ahead of the FFT up to products of about 300 words (single
  // products) and 250 words (pairs sharing one transformed operand): below
  // that the FFT's fixed costs of a transform outweigh its lower growth.
  static const std::vector<RegistryDefault> list = {
      {"BKT", 16384},
      {"FFT", 1048576},
      {"VST", 329853488332800ull},
      {"NTT64", 4035225266123964416ull},
  };
#endif
  return list;
}

const std::vector<RegistryDefault>& swap_default_list() {
#if defined(TARNEX_X86)
  static const std::vector<RegistryDefault> list = {
      {"HNT", 274877906944ull},
      {"VST", 329853488332800ull},
      {"NTT64", 4035225266123964416ull},
  };
#else
  static const std::vector<RegistryDefault> list = {
      {"VST", 329853488332800ull},
      {"NTT64", 4035225266123964416ull},
  };
#endif
  return list;
}

// Built on first call; ram and swap of one word size take the same bit list, so their rows differ
// only in which algorithms find returns.
const RamRegistry32& ram32_registry() {
  static const RamRegistry32 r("Ram: 32-bit Word", 32, ram_default_list(), get_multiplier_ram32);
  return r;
}
const SwapRegistry& swap32_registry() {
  static const SwapRegistry r("Swap: 32-bit Word", 32, swap_default_list(), get_multiplier_swap32);
  return r;
}
const RamRegistry64& ram64_registry() {
  static const RamRegistry64 r("Ram: 64-bit Word", 64, ram_default_list(), get_multiplier_ram64);
  return r;
}
const SwapRegistry& swap64_registry() {
  static const SwapRegistry r("Swap: 64-bit Word", 64, swap_default_list(), get_multiplier_swap64);
  return r;
}

namespace {
// Builds the four registries during static initialisation, in their order, so
// that a fault in a default list shows at start-up rather than mid-computation.
const bool registries_built = [] {
  ram32_registry();
  swap32_registry();
  ram64_registry();
  swap64_registry();
  return true;
}();
}  // namespace

template <typename W>
u64_t trim_sqr_window(upL_t& start, upL_t& end, const W*& in, upL_t& n) {
  // The lowest s words of the input only reach product words below the window. Example: n = 10,
  // start 14, end 20 gives s = 4, so 6 words remain and the window becomes 6 .. 12; as in the
  // range products, carries from the dropped part are not counted.
  if (start > n) {
    upL_t s = start - n;
    in += s;
    n -= s;
    start -= 2 * s;
    end -= 2 * s;
  }
  // Input words at index end or above only reach product words at end or above; the key is the
  // trimmed square's length, 2n.
  n = std::min(n, end);
  return 2 * (u64_t)n;
}

template <typename W>
u64_t trim_mul_window(upL_t& start, upL_t& end, const W*& a, upL_t& na, const W*& b, upL_t& nb) {
  // a is made the longer operand, so the drop from b (sb) is nonzero only when start also passes
  // na.
  if (na < nb) {
    std::swap(a, b);
    std::swap(na, nb);
  }
  // Example: na = 10, nb = 4, start 8, end 14 gives sa = 4 and sb = 0, so a keeps 6 words and the
  // window becomes 4 .. 10; the key is 6 + 4 = 10.
  if (start > nb) {
    upL_t sa = start - nb;
    upL_t sb = start > na ? start - na : 0;
    a += sa;
    na -= sa;
    b += sb;
    nb -= sb;
    start -= sa + sb;
    end -= sa + sb;
  }
  // Words of either operand at index end or above cannot reach the window.
  if (na > end) {
    nb = std::min(nb, end);
    na = end;
  }
  return (u64_t)na + nb;
}

template u64_t trim_sqr_window<u32_t>(upL_t&, upL_t&, const u32_t*&, upL_t&);
template u64_t trim_sqr_window<u64_t>(upL_t&, upL_t&, const u64_t*&, upL_t&);
template u64_t trim_mul_window<u32_t>(upL_t&, upL_t&, const u32_t*&, upL_t&, const u32_t*&, upL_t&);
template u64_t trim_mul_window<u64_t>(upL_t&, upL_t&, const u64_t*&, upL_t&, const u64_t*&, upL_t&);

namespace {

template <typename W, typename Registry>
void dispatch_sqr_range(const Registry& reg, const MulContext& ctx, W* out, upL_t start, upL_t end, const W* in,
                        upL_t n) {
  // Trimming comes first, so the row chosen is that of the trimmed product, and the trimmed
  // pointers, lengths and window are passed on.
  u64_t key = trim_sqr_window(start, end, in, n);
  reg.lookup(key).sqr_range(ctx, out, start, end, in, n);
}

template <typename W, typename Registry>
void dispatch_mul_range(const Registry& reg, const MulContext& ctx, W* out, upL_t start, upL_t end, const W* a,
                        upL_t na, const W* b, upL_t nb) {
  u64_t key = trim_mul_window(start, end, a, na, b, nb);
  reg.lookup(key).mul_range(ctx, out, start, end, a, na, b, nb);
}

}  // namespace

BasicTransform* RamMul32_dispatch_make(void* storage, upL_t n, upL_t tasks) {
  // The key is n itself here, while the product dispatches below use the product's length.
  return ram32_registry().lookup(n).make_transform(storage, n, tasks);
}
BasicTransform* RamMul32_dispatch_transform(void* storage, const MulContext& ctx, upL_t n) {
  return ram32_registry().lookup(n).make_transform(ctx, storage, n);
}
void RamMul32_dispatch_sqr(const MulContext& ctx, u32_t* out, const u32_t* in, upL_t n) {
  // Widened to 64 bits before doubling, so the key cannot wrap when upL_t is narrower.
  ram32_registry().lookup(2 * (u64_t)n).sqr(ctx, out, in, n);
}
void RamMul32_dispatch_mul(const MulContext& ctx, u32_t* out, const u32_t* a, upL_t na, const u32_t* b, upL_t nb) {
  ram32_registry().lookup((u64_t)na + nb).mul(ctx, out, a, na, b, nb);
}
void RamMul32_dispatch_sqr_range(const MulContext& ctx, u32_t* out, upL_t start, upL_t end, const u32_t* in, upL_t n) {
  dispatch_sqr_range(ram32_registry(), ctx, out, start, end, in, n);
}
void RamMul32_dispatch_mul_range(const MulContext& ctx, u32_t* out, upL_t start, upL_t end, const u32_t* a, upL_t na,
                                 const u32_t* b, upL_t nb) {
  dispatch_mul_range(ram32_registry(), ctx, out, start, end, a, na, b, nb);
}

BasicTransform* RamMul64_dispatch_make(void* storage, upL_t n, upL_t tasks) {
  return ram64_registry().lookup(n).make_transform(storage, n, tasks);
}
BasicTransform* RamMul64_dispatch_transform(void* storage, const MulContext& ctx, upL_t n) {
  return ram64_registry().lookup(n).make_transform(ctx, storage, n);
}
void RamMul64_dispatch_sqr(const MulContext& ctx, u64_t* out, const u64_t* in, upL_t n) {
  ram64_registry().lookup(2 * (u64_t)n).sqr(ctx, out, in, n);
}
void RamMul64_dispatch_mul(const MulContext& ctx, u64_t* out, const u64_t* a, upL_t na, const u64_t* b, upL_t nb) {
  ram64_registry().lookup((u64_t)na + nb).mul(ctx, out, a, na, b, nb);
}
void RamMul64_dispatch_sqr_range(const MulContext& ctx, u64_t* out, upL_t start, upL_t end, const u64_t* in, upL_t n) {
  dispatch_sqr_range(ram64_registry(), ctx, out, start, end, in, n);
}
void RamMul64_dispatch_mul_range(const MulContext& ctx, u64_t* out, upL_t start, upL_t end, const u64_t* a, upL_t na,
                                 const u64_t* b, upL_t nb) {
  dispatch_mul_range(ram64_registry(), ctx, out, start, end, a, na, b, nb);
}
void RamMul64_dispatch_mul_crt(const MulContext& ctx, u64_t* out, upL_t start, upL_t end, const u64_t* a, upL_t na,
                               const u64_t* b, upL_t nb) {
  // Trimmed like the range products, but served only by the 64-bit ram registry.
  u64_t key = trim_mul_window(start, end, a, na, b, nb);
  ram64_registry().lookup(key).mul_crt(ctx, out, start, end, a, na, b, nb);
}

ftp_t* SwapMul32_dispatch_make(SwapTransformHolder& holder, upL_t n, u64_t memory, upL_t min_io, upL_t tasks) {
  // The transform is made in the holder's storage and also kept in the holder.
  holder.transform = swap32_registry().lookup(n).make_transform(holder.storage, n, memory, min_io, tasks);
  return holder.transform;
}
ftp_t* SwapMul64_dispatch_make(SwapTransformHolder& holder, upL_t n, u64_t memory, upL_t min_io, upL_t tasks) {
  holder.transform = swap64_registry().lookup(n).make_transform(holder.storage, n, memory, min_io, tasks);
  return holder.transform;
}
ftp_t* SwapMul64_dispatch_transform(SwapTransformHolder& holder, const LookupTables* tables, upL_t n, u64_t memory,
                                    upL_t min_io, BasicParallelizer* framework, upL_t tasks) {
  holder.transform =
      swap64_registry().lookup(n).make_transform(holder.storage, tables, n, memory, min_io, framework, tasks);
  return holder.transform;
}
ftp_t* SwapMul_dispatch_S5(SwapTransformHolder& holder, const SwapMulContext& ctx, upL_t n) {
  // The memory budget comes from the context's scratch bytes, and min_io from its descriptor.
  return SwapMul64_dispatch_transform(holder, ctx.tables, n, ctx.scratch_bytes, ctx.descriptor->min_io_logical,
                                      ctx.framework, ctx.tasks);
}
bool SwapMul64_dispatch_can_mul_fast(const SwapMulContext& ctx, upL_t n) {
  return swap64_registry().lookup(n).can_mul_fast(ctx, n);
}
std::unique_ptr<SwapFile>& SwapMul_dispatch_sqr(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx,
                                                const std::string& name, upL_t result_words, upL_t start, upL_t end,
                                                const SwapRef& a, upL_t n) {
  // Keyed by the untrimmed square's length; start and end go to the algorithm as given.
  swap64_registry().lookup(2 * (u64_t)n).sqr(out, ctx, name, result_words, start, end, a, n);
  return out;
}
std::unique_ptr<SwapFile>& SwapMul_dispatch_mul(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx,
                                                const std::string& name, upL_t result_words, upL_t start, upL_t end,
                                                const SwapRef& a, upL_t na, const SwapRef& b, upL_t nb) {
  swap64_registry().lookup((u64_t)na + nb).mul(out, ctx, name, result_words, start, end, a, na, b, nb);
  return out;
}
std::unique_ptr<SwapFile>& SwapMul_dispatch_mul_crt(std::unique_ptr<SwapFile>& out, const SwapMulContext& ctx,
                                                    const std::string& name, upL_t result_words, upL_t start, upL_t end,
                                                    const SwapRef& a, upL_t na, const SwapRef& b, upL_t nb) {
  swap64_registry().lookup((u64_t)na + nb).mul_crt(out, ctx, name, result_words, start, end, a, na, b, nb);
  return out;
}

template <typename Registry>
u64_t kzp_mul_memory_B(const Registry& registry, u64_t n, upL_t tasks, bool crt) {
  u64_t result = 0;
  for (const auto& r : registry.rows()) {
    // A row's threshold is the largest size it serves, so the first row whose threshold reaches n
    // is n's own row, asked at n; each row below it is asked at its threshold.
    bool last = r.threshold >= n;
    upL_t at = (upL_t)(last ? n : r.threshold);
    u64_t need = crt ? r.algorithm->get_memory_crt(at, tasks) : r.algorithm->get_memory(at, tasks);
    // Example: rows of 512 and 32768 words and n = 1000 give the larger of BKT's need at 512 and
    // FFT's need at 1000.
    result = std::max(result, need);
    if (last) return result;
  }
  throw_no_algorithm();
}
template u64_t kzp_mul_memory_B<RamRegistry32>(const RamRegistry32&, u64_t, upL_t, bool);
template u64_t kzp_mul_memory_B<RamRegistry64>(const RamRegistry64&, u64_t, upL_t, bool);

namespace {

// f(algorithm, at) for each row that a product of up to n words may reach,
// at its threshold, the row of n at n; code -4 past the last row.
template <typename F>
void for_swap_rows(const SwapRegistry& registry, u64_t n, F&& f) {
  for (const auto& r : registry.rows()) {
    const bool last = r.threshold >= n;
    f(*r.algorithm, (upL_t)(last ? n : r.threshold));
    if (last) return;
  }
  throw_no_algorithm();
}

}  // namespace

void kzp_mul_memory_S(const SwapRegistry& registry, u64_t& disk, u64_t& memory, u64_t n, upL_t min_io, upL_t tasks,
                      bool crt) {
  disk = 0;
  memory = 0;
  for_swap_rows(registry, n, [&](const SwapMultiplier& algorithm, upL_t at) {
    u64_t d = 0, m = 0;
    if (crt)
      algorithm.get_memory_crt(d, m, at, min_io, tasks);
    else
      algorithm.get_memory(d, m, at, min_io, tasks);
    // Disk and memory are maximised separately, so the two results may come from different rows.
    disk = std::max(disk, d);
    memory = std::max(memory, m);
  });
}

SwapFitNeed kzp_fit_memory_S(const SwapRegistry& registry, u64_t n, u64_t memory, upL_t min_io, upL_t tasks) {
  SwapFitNeed need;
  for_swap_rows(registry, n, [&](const SwapMultiplier& algorithm, upL_t at) {
    const SwapFitNeed row = algorithm.get_fit_memory(at, memory, min_io, tasks);
    need.memory = std::max(need.memory, row.memory);
    // Memory and transform sizes are maximised separately across rows, as with disk and memory
    // above.
    need.transform = std::max(need.transform, row.transform);
  });
  return need;
}

// A square of n words is a product of 2n words.
u64_t ram_sqr_memory64(u64_t n, upL_t tasks, bool crt) { return kzp_mul_memory_B(ram64_registry(), 2 * n, tasks, crt); }

void swap_sqr_memory64(u64_t n, upL_t min_io, upL_t tasks, u64_t& memory, u64_t& disk, bool crt) {
  // kzp_mul_memory_S takes disk before memory, hence the swapped order of the two outputs.
  kzp_mul_memory_S(swap64_registry(), disk, memory, 2 * n, min_io, tasks, crt);
}

void swap_sqr_budget64(u64_t disk, u64_t n, upL_t min_io, upL_t tasks, u64_t& memory, u64_t& disk_total) {
  u64_t d = 0, m = 0;
  // n & ~1 rounds n down to even, e.g. 7 becomes 6; memory and disk_total are only ever raised, so
  // one pair can collect several budgets.
  kzp_mul_memory_S(swap64_registry(), d, m, n & ~u64_t(1), min_io, tasks, false);
  memory = std::max(memory, m);
  // Example: n = 7 adds 16 * 7 + 32 = 144 bytes to the given disk plus the product's own disk
  // need.
  disk_total = std::max(disk_total, disk + d + 16 * n + 32);
}

void swap_mul_budget64(u64_t disk, u64_t n, upL_t min_io, upL_t tasks, u64_t& memory, u64_t& disk_total) {
  u64_t d = 0, m = 0;
  kzp_mul_memory_S(swap64_registry(), d, m, n & ~u64_t(1), min_io, tasks, false);
  memory = std::max(memory, m);
  // Example: n = 9 gives e = 27, and n = 11 gives 11 + 12 + 10 = 33, since (n + 1) & ~1 rounds n
  // up to even.
  u64_t e = n < 10 ? 2 * n + 9 : n + ((n + 1) & ~u64_t(1)) + 10;
  // Example: n = 11 and e = 33 add 264 + 264 + 16 = 544 bytes.
  disk_total = std::max(disk_total, disk + d + 24 * n + 8 * e + 16);
}

}  // namespace kzp
