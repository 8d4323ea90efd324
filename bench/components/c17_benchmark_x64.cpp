// The C17 member: every size of its 24 (f, m) pairs, each over a table of its
// own pair.
#include <algorithm>

#include "bench/components/component_bench.h"
#include "multiply/c17/c17_lookup_table.h"
#include "multiply/c17/c17_prime_sets.h"
#include "multiply/c17/c17_transform.h"
#include "multiply/c17/c17_tables.h"
#include "platform/console/console.h"
#include "platform/memory/guarded_block.h"

namespace tarnex {

using namespace kzp;

namespace {

// The (f, m) pairs in entry order, f = 4..9, m = 1, 3, 5, 7.
struct Pair {
  u32_t f, m;
};
Pair pair_of(u32_t i) { return {4 + i / 4, 1 + 2 * (i % 4)}; }

// The shortest k of the pair (four row levels at least) and the longest: one
// level below the prime set's top, so that the weighted transform has its
// weights, within the multipliers' limit.
u32_t first_level(const Pair& p) { return std::max<u32_t>(11, C17_row_shift(p.m) + 4); }
u32_t top_level(const Pair& p) {
  u32_t k = c17_prime_set(p.f, p.m)->kmax - 1;
  while (k > first_level(p) && vst_capacity(p.f, p.m, k) > C17_LIMIT_BITS) k--;
  return k;
}

}  // namespace

std::vector<TransformSize> list_c17_sizes() {
  std::vector<TransformSize> sizes;
  for (u32_t i = 0; i < 24; i++) {
    const Pair p = pair_of(i);
    for (u32_t k = first_level(p); k <= top_level(p); k++) sizes.push_back({p.f, p.m, k, vst_capacity(p.f, p.m, k)});
  }
  sort_and_prune(sizes, 64);
  return sizes;
}

namespace {

// The 24 entries with the tables of (f, m) built, in a guarded block.
OwnedBuffer build_c17_pair_table(u32_t f, u32_t m) {
  C17_LookupTable table;
  table.limit_bits = 1;
  table.rows[f][m / 2] = {C17_default_depth(m), true};
  table.get_size();
  OwnedBuffer block(aligned_malloc(nullptr, (upL_t)table.get_memory(), 64));
  table.build_at((char*)block.get());
  return block;
}

bool benchmark_c17_size(BenchmarkSetup& setup, const TransformSize& size, void* storage) {
  const NTT_Parameters p{(s32_t)size.f, (s32_t)size.m, (s32_t)size.k, size.capacity};
  return benchmark_ntt_size(
      setup, size, [&](u64_t tds) { return instance_bytes(C17_Transform(p, tds)); },
      [&](u64_t tds, const std::function<void(BasicTransform&)>& run) {
        C17_Transform t(storage, p, setup.framework.get(), tds);
        run(t);
      });
}

}  // namespace

void prompt_c17_benchmark() {
  Console::println("\n\nPlease Select a Memory Cap:\n");
  Console::println("Enter a memory limit: (e.g. 768MB, 2.5GB, etc...)");
  BenchmarkSetup setup;
  read_setup(setup);
  setup.make();
  for (u32_t i = 0; i < 24; i++) {
    const Pair p = pair_of(i);
    OwnedBuffer table = build_c17_pair_table(p.f, p.m);
    for (u32_t k = first_level(p); k <= top_level(p); k++)
      if (!benchmark_c17_size(setup, {p.f, p.m, k, vst_capacity(p.f, p.m, k)}, table.get())) break;
  }
}

}  // namespace tarnex
