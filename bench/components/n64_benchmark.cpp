// The N64 member: every size of its (f, m) pairs, each over a lookup table of
// its own row.
#include <algorithm>
#include "bench/components/component_bench.h"
#include "multiply/ntt64/n64_prime_sets.h"
#include "multiply/ntt64/n64_table.h"
#include "multiply/ntt64/n64_transform.h"
#include "platform/console/console.h"
#include "platform/memory/guarded_block.h"

namespace tarnex {

using namespace kzp;

// Sizes are sorted by capacity ascending, with ties ordered by smaller f first. The scan then goes
// from the largest size down and keeps a size only if its footprint at word width W is no larger
// than every footprint after it. This drops any size that a larger capacity beats in memory. For
// example, capacities 100 and 200 with footprints 50 and 40 keep only 200.
void sort_and_prune(std::vector<TransformSize>& sizes, u32_t W) {
  std::sort(sizes.begin(), sizes.end(), [](const TransformSize& a, const TransformSize& b) {
    return a.capacity != b.capacity ? a.capacity < b.capacity : a.f < b.f;
  });
  std::vector<TransformSize> kept;
  u64_t smallest_later = ~(u64_t)0;
  // The i-- > 0 form visits indexes size()-1 down to 0 and does nothing on an empty vector.
  for (upL_t i = sizes.size(); i-- > 0;) {
    const u64_t footprint = sizes[i].footprint(W);
    if (footprint <= smallest_later) kept.push_back(sizes[i]);
    smallest_later = std::min(smallest_later, footprint);
  }
  // Sizes were gathered largest first, so reversing restores ascending capacity.
  std::reverse(kept.begin(), kept.end());
  sizes = kept;
}

namespace {

// The row shift s and the largest level of the pair's primes; false when the
// pair has no prime set.
bool pair_levels(u32_t f, u32_t m, u32_t& s, u32_t& kmax) {
  const N64_PrimeSet* set = n64_prime_set(f, m);
  // Callers skip any pair without a prime set, so no size is made for it.
  if (set == nullptr) return false;
  s = N64_LookupTable::entry(N64_global_table_storage(), f, m)->row_shift;
  kmax = set->kmax;
  return true;
}

TransformSize n64_size(u32_t f, u32_t m, u32_t k) { return {f, m, k, n64_capacity(f, m, k)}; }

}  // namespace

// This yields 20 pairs, f from 5 to 9 and m in 1, 3, 5, 7; only f and m are filled, and k and
// capacity stay 0.
std::vector<TransformSize> n64_pairs() {
  std::vector<TransformSize> pairs;
  for (u32_t f = 5; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) pairs.push_back({f, m, 0, 0});
  return pairs;
}

std::vector<TransformSize> list_n64_sizes() {
  std::vector<TransformSize> sizes;
  for (const TransformSize& p : n64_pairs()) {
    u32_t s, kmax;
    if (!pair_levels(p.f, p.m, s, kmax)) continue;
    // No sizes come from a pair whose kmax is below s + 4.
    for (u32_t k = s + 4; k <= kmax; k++) sizes.push_back(n64_size(p.f, p.m, k));
  }
  sort_and_prune(sizes, 64);
  return sizes;
}

OwnedBuffer build_n64_size_table(const TransformSize& size) {
  N64_LookupTable table;
  table.configure(1);
  // Only this pair's row is enabled, at the default depth for m, so the table holds just what one
  // size needs.
  table.rows[size.f][size.m / 2] = {N64_LookupTable::default_depth(size.m), 1};
  table.table_bytes = table.get_size();
  // The memory is rounded up to a multiple of 8 bytes; for example, 1001 becomes 1008.
  OwnedBuffer block(aligned_malloc(nullptr, (upL_t)((table.get_memory() + 7) / 8 * 8), 64));
  table.build_at((char*)block.get());
  return block;
}

namespace {

// One size: the split, a table of the size's row alone, the timed products.
bool benchmark_n64_size(BenchmarkSetup& setup, const TransformSize& size) {
  const NTT_Parameters p{(s32_t)size.f, (s32_t)size.m, (s32_t)size.k, size.capacity};
  return benchmark_ntt_size(
      setup, size, [&](u64_t tds) { return instance_bytes(N64_Transform(p, tds)); },
      [&](u64_t tds, const std::function<void(BasicTransform&)>& run) {
        // The table is built inside the callback, so it outlives t for the whole run and is freed
        // when the callback returns.
        OwnedBuffer block = build_n64_size_table(size);
        N64_Transform t(block.get(), p, setup.framework.get(), tds);
        run(t);
      });
}

}  // namespace

void read_setup(BenchmarkSetup& setup) {
  setup.memory = Console::read_size("Bytes: ", 'T');
  Console::newline();
  // Threads are limited to the range 1 to MAX_BENCH_THREADS.
  setup.threads = Console::read_int_range("Threads: ", 1, MAX_BENCH_THREADS, 'T');
  Console::newline();
  // The time is read as a whole number of seconds; 0 still gives each instance one product,
  // because the worker loop runs at least once.
  setup.seconds = (double)Console::read_int_range("Benchmark time (in seconds): ", 0, ~(u64_t)0, 'T');
  Console::newline();
}

void prompt_n64_benchmark() {
  Console::println("\n\nPlease Select a Memory Cap:\n");
  Console::println("Enter a memory limit: (e.g. 768MB, 2.5GB, etc...)");
  BenchmarkSetup setup;
  read_setup(setup);
  setup.make();
  for (const TransformSize& pair : n64_pairs()) {
    u32_t s, kmax;
    if (!pair_levels(pair.f, pair.m, s, kmax)) continue;
    // A false result abandons the rest of this pair's k values, which have larger capacities, and
    // moves on to the next pair.
    for (u32_t k = s + 4; k <= kmax; k++)
      if (!benchmark_n64_size(setup, n64_size(pair.f, pair.m, k))) break;
  }
}

}  // namespace tarnex
