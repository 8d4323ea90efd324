// The VST member: every size of its 24 (f, m) pairs, each over a lookup table
// of its own row.
#include "bench/components/component_bench.h"
#include "multiply/vst/vst_lookup_table.h"
#include "multiply/vst/vst_prime_sets.h"
#include "multiply/vst/vst_table.h"
#include "multiply/vst/vst_transform.h"
#include "platform/console/console.h"
#include "platform/memory/guarded_block.h"

namespace tarnex {

using namespace kzp;

namespace {

// The row shift s and the largest level of the pair's primes; false when the
// pair has no prime set.
bool vst_pair_levels(u32_t f, u32_t m, u32_t& s, u32_t& kmax) {
  const VST_PrimeSet* set = vst_prime_set(f, m);
  if (set == nullptr) return false;
  s = vst_row_shift(m);
  kmax = set->kmax;
  return true;
}

TransformSize vst_size(u32_t f, u32_t m, u32_t k) { return {f, m, k, vst_capacity(f, m, k)}; }

// A table of the size's row alone.
OwnedBuffer build_vst_size_table(const TransformSize& size) {
  VST_LookupTable table;
  table.configure(1);
  for (auto& fr : table.rows)
    for (auto& r : fr) r = {0, 0};
  table.rows[size.f][size.m / 2] = {VST_LookupTable::default_depth(size.m), 1};
  table.get_size();
  OwnedBuffer block(aligned_malloc(nullptr, (upL_t)((table.get_memory() + 7) / 8 * 8), 64));
  table.build_at((char*)block.get());
  return block;
}

bool benchmark_vst_size(BenchmarkSetup& setup, const TransformSize& size) {
  const NTT_Parameters p{(s32_t)size.f, (s32_t)size.m, (s32_t)size.k, size.capacity};
  return benchmark_ntt_size(
      setup, size, [&](u64_t tds) { return instance_bytes(VST_Transform(p, tds)); },
      [&](u64_t tds, const std::function<void(BasicTransform&)>& run) {
        OwnedBuffer block = build_vst_size_table(size);
        VST_Transform t(block.get(), p, setup.framework.get(), tds);
        run(t);
      });
}

}  // namespace

std::vector<TransformSize> list_vst_sizes() {
  std::vector<TransformSize> sizes;
  for (u32_t f = 4; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      u32_t s, kmax;
      if (!vst_pair_levels(f, m, s, kmax)) continue;
      for (u32_t k = s + 4; k <= kmax; k++) sizes.push_back(vst_size(f, m, k));
    }
  sort_and_prune(sizes, 64);
  return sizes;
}

void prompt_vst_benchmark() {
  Console::println("\n\nPlease Select a Memory Cap:\n");
  Console::println("Enter a memory limit: (e.g. 768MB, 2.5GB, etc...)");
  BenchmarkSetup setup;
  read_setup(setup);
  setup.make();
  for (u32_t f = 4; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      u32_t s, kmax;
      if (!vst_pair_levels(f, m, s, kmax)) continue;
      for (u32_t k = s + 4; k <= kmax; k++)
        if (!benchmark_vst_size(setup, vst_size(f, m, k))) break;
    }
}

}  // namespace tarnex
