// The C17 member: every size of its 24 (f, m) pairs, each over a table of its
// own pair.
#include "bench/components/component_bench.h"
#include "multiply/c17/c17_tables.h"
#include "multiply/c17/c17_transform.h"
#include "platform/console.h"
#include "platform/guarded_block.h"

namespace tarnex {

using namespace kzp;

namespace {

// The longest k of the pair: the engine's limit, one level below the prime
// set's (the weighted transform needs it), while the recombination is exact.
u32_t top_level(const C17_Entry& e) {
  u32_t k = C17_MAX_K < e.kmax - 1 ? C17_MAX_K : e.kmax - 1;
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

bool want_one(u32_t f, u32_t m);
u32_t wanted_f = 0, wanted_m = 0;
bool want_one(u32_t f, u32_t m) { return f == wanted_f && m == wanted_m; }

// The 24 entries with the tables of (f, m) built, in a guarded block.
OwnedBuffer build_c17_pair_table(u32_t f, u32_t m) {
  wanted_f = f, wanted_m = m;
  const u64_t header = (24 * sizeof(C17_Entry) + 63) / 64 * 64;
  const u64_t bytes = header + C17_data_bytes(&want_one);
  OwnedBuffer block(aligned_malloc(nullptr, (upL_t)bytes, 64));
  C17_build_entries(block.get(), (char*)block.get() + header, &want_one);
  return block;
}

bool benchmark_c17_size(BenchmarkSetup& setup, const TransformSize& size, const C17_Entry* entries) {
  Console::print("f = " + std::to_string(size.f) + " | m = " + std::to_string(size.m) +
                 " | k = " + std::to_string(size.k) + " | ");
  const NTT_Parameters p{(s32_t)size.f, (s32_t)size.m, (s32_t)size.k, size.capacity};
  InstanceSplit split;
  if (!choose_instances(
          setup.memory, setup.threads,
          [&](u64_t tds) { return instance_bytes(C17_Transform(C17_global_entries(), p, nullptr, tds)); }, split))
    return false;
  C17_Transform t(entries, p, setup.framework.get(), split.tds);
  if (split.inst > setup.memory / instance_bytes(t)) {
    Console::println("Insufficient Memory");
    return false;
  }
  const double secs =
      run_transform_benchmark(t, split.inst, (upL_t)(size.capacity / 64), setup.working.data, setup.seconds);
  Console::print("cbitlen = ");
  Console::print_right_commas(17, (s64_t)size.capacity);
  Console::print(" | tds/inst = ");
  Console::print_right_s(2, (s64_t)split.tds);
  Console::print("/");
  Console::print_right_s(2, (s64_t)split.inst);
  Console::print(" | secs = ");
  Console::println_double(secs, 6);
  return true;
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
