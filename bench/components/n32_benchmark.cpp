// The N32 member: every size of its (f, m) pairs, each over a lookup table of
// its own row.
#include "bench/components/component_bench.h"
#include "multiply/ntt32/n32_table.h"
#include "multiply/ntt32/n32_transform.h"
#include "platform/console/console.h"
#include "platform/memory/guarded_block.h"

namespace tarnex {

using namespace kzp;

namespace {

// The row shift s and the largest level kmax of the pair, from its entry of
// the process-wide storage.
void pair_levels(u32_t f, u32_t m, u32_t& s, u32_t& kmax) {
  const N32_TableEntry* e = N32_LookupTable::entry(N32_global_table_storage(), f, m);
  s = e->row_shift;
  kmax = e->max_depth;
}

TransformSize n32_size(u32_t f, u32_t m, u32_t k) { return {f, m, k, n32_capacity(f, m, k)}; }

}  // namespace

std::vector<TransformSize> n32_pairs() {
  static const u32_t pairs[17][2] = {{4, 3}, {4, 7}, {5, 1}, {5, 3}, {5, 5}, {6, 1}, {6, 3}, {6, 5}, {7, 3},
                                     {7, 5}, {8, 3}, {8, 5}, {8, 7}, {9, 1}, {9, 3}, {9, 5}, {9, 7}};
  std::vector<TransformSize> list;
  for (const auto& p : pairs) list.push_back({p[0], p[1], 0, 0});
  return list;
}

std::vector<TransformSize> list_n32_sizes() {
  std::vector<TransformSize> sizes;
  for (const TransformSize& p : n32_pairs()) {
    u32_t s, kmax;
    pair_levels(p.f, p.m, s, kmax);
    for (u32_t k = s + 4; k <= kmax; k++) sizes.push_back(n32_size(p.f, p.m, k));
  }
  sort_and_prune(sizes, 32);
  return sizes;
}

OwnedBuffer build_n32_size_table(const TransformSize& size) {
  N32_LookupTable table;
  table.configure(1);
  table.rows[size.f][size.m / 2] = {N32_LookupTable::default_depth(size.m), true};
  table.get_size();
  OwnedBuffer block(aligned_malloc(nullptr, (upL_t)((table.get_memory() + 7) / 8 * 8), 64));
  table.build_at((char*)block.get());
  return block;
}

namespace {

// One size: the split, a table of the size's row alone, the timed products.
bool benchmark_n32_size(BenchmarkSetup& setup, const TransformSize& size) {
  const NTT_Parameters p{(s32_t)size.f, (s32_t)size.m, (s32_t)size.k, size.capacity};
  return benchmark_ntt_size(
      setup, size, [&](u64_t tds) { return instance_bytes(N32_Transform(p, tds)); },
      [&](u64_t tds, const std::function<void(BasicTransform&)>& run) {
        OwnedBuffer block = build_n32_size_table(size);
        N32_Transform t(block.get(), p, setup.framework.get(), tds);
        run(t);
      });
}

}  // namespace

void prompt_n32_benchmark() {
  Console::println("\n\nPlease Select a Memory Cap:\n");
  Console::println("Enter a memory limit: (e.g. 768MB, 2.5GB, etc...)");
  BenchmarkSetup setup;
  read_setup(setup);
  setup.make();
  for (const TransformSize& pair : n32_pairs()) {
    u32_t s, kmax;
    pair_levels(pair.f, pair.m, s, kmax);
    for (u32_t k = s + 4; k <= kmax; k++)
      if (!benchmark_n32_size(setup, n32_size(pair.f, pair.m, k))) break;
  }
}

}  // namespace tarnex
