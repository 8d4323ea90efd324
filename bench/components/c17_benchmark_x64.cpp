// The C17 member: every size of its 24 (f, m) pairs, each over a table of its
// own pair.
#include "bench/components/component_bench.h"
#include "multiply/c17/c17_tables.h"
#include "multiply/c17/c17_transform.h"
#include "platform/console/console.h"
#include "platform/memory/guarded_block.h"

namespace tarnex {

using namespace kzp;

namespace {

// The longest k of the pair: the prime set's, while the recombination is
// exact.
u32_t top_level(const C17_Entry& e) {
  u32_t k = e.kmax;
  while (k > C17_MIN_K && !e.exact_for(k)) k--;
  return k;
}

}  // namespace

std::vector<TransformSize> list_c17_sizes() {
  std::vector<TransformSize> sizes;
  const C17_Entry* entries = C17_global_entries();
  for (u32_t i = 0; i < 24; i++) {
    const C17_Entry& e = entries[i];
    for (u32_t k = 11; k <= top_level(e); k++) sizes.push_back({e.f, e.m, k, e.capacity(k)});
  }
  sort_and_prune(sizes, 64);
  return sizes;
}

namespace {

// The 24 entries with the tables of (f, m) built, in a guarded block.
OwnedBuffer build_c17_pair_table(u32_t f, u32_t m) {
  bool enabled[24] = {};
  enabled[c17_entry_index(f, m)] = true;
  const u64_t header = (24 * sizeof(C17_Entry) + 63) / 64 * 64;
  const u64_t bytes = header + C17_data_bytes(enabled);
  OwnedBuffer block(aligned_malloc(nullptr, (upL_t)bytes, 64));
  C17_build_entries(block.get(), (char*)block.get() + header, enabled);
  return block;
}

bool benchmark_c17_size(BenchmarkSetup& setup, const TransformSize& size, const C17_Entry* entries) {
  const NTT_Parameters p{(s32_t)size.f, (s32_t)size.m, (s32_t)size.k, size.capacity};
  return benchmark_ntt_size(
      setup, size, [&](u64_t tds) { return instance_bytes(C17_Transform(C17_global_entries(), p, nullptr, tds)); },
      [&](u64_t tds, const std::function<void(BasicTransform&)>& run) {
        C17_Transform t(entries, p, setup.framework.get(), tds);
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
  const C17_Entry* globals = C17_global_entries();
  for (u32_t i = 0; i < 24; i++) {
    const C17_Entry& e = globals[i];
    OwnedBuffer table = build_c17_pair_table(e.f, e.m);
    const C17_Entry* entries = (const C17_Entry*)table.get();
    for (u32_t k = 11; k <= top_level(e); k++)
      if (!benchmark_c17_size(setup, {e.f, e.m, k, e.capacity(k)}, entries)) break;
  }
}

}  // namespace tarnex
