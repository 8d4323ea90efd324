// The HNT member: every row of this program's length tables from a minimum
// product length on (the primary table, then the extension rows past its last
// capacity), each over lookup tables widened for that row's points.
#include "bench/components/component_bench.h"
#include "multiply/hnt/hnt_multiplier.h"
#include "multiply/lookup_tables.h"
#include "platform/console/console.h"

namespace tarnex {

using namespace kzp;

std::vector<HNT_Length> list_hnt_sizes() {
  const HNT_Build& b = hnt_build();
  std::vector<HNT_Length> rows;
  auto add = [&](const HNT_LengthRow& r) {
    HNT_Length l;
    l.k = r.k;
    l.c = r.c;
    l.derive();
    if (rows.empty() || l.capacity > rows.back().capacity) rows.push_back(l);
  };
  for (u64_t i = 0; i < b.primary_rows; i++) add(b.primary[i]);
  for (const HNT_LengthRow& r : b.extension) add(r);
  return rows;
}

void prompt_hnt_benchmark() {
  Console::println("\n\nSelect a minimum convolution bit-length:");
  const u64_t minimum = Console::read_int_range("Minimum Bit-Length: ", 0, ~(u64_t)0, 'T');
  Console::println("Enter a memory limit: (e.g. 768MB, 2.5GB, etc...)");
  Console::println("This limit does not include lookup/twiddle tables.");
  BenchmarkSetup setup;
  read_setup(setup);
  setup.make();
  for (const HNT_Length& row : list_hnt_sizes()) {
    // The list is in ascending capacity, so rows below the minimum come first and are passed over
    // one by one; a minimum of 0 keeps every row.
    if (row.capacity < minimum) continue;
    Console::print("k = " + std::to_string(row.k) + " | c = " + std::to_string(row.c) + " | ");
    InstanceSplit split;
    // A false return, whether from a skipped parameter set or from "Insufficient Memory", ends the
    // whole benchmark here, not just this row.
    if (!choose_instances(
            setup.memory, setup.threads,
            [&](u64_t tds) {
              // This sizing probe is built with null tables and a null framework only to read its
              // byte counts for each candidate threads-per-instance value.
              return instance_bytes(HNT_Transform(row, row.capacity, tds, nullptr, nullptr, hnt_build()));
            },
            split))
      return;
    LookupTableSet set;
    set.size = row.capacity;
    // The lookup tables are reserved and built for this row's capacity alone, and they live until
    // the end of this loop iteration.
    HNT_reserve_table(set, row.capacity);
    LookupTableEntry tables;
    LookupTableBuffer::allocate_and_build(tables, set);
    HNT_Transform t(row, row.capacity, split.tds, &tables.tables, setup.framework.get(), hnt_build());
    const double secs =
        run_transform_benchmark(t, split.inst, (upL_t)(row.capacity / 64), setup.working.data, setup.seconds);
    Console::print("cbitlen = ");
    Console::print_right_commas(17, (s64_t)row.capacity);
    Console::print(" | tds/inst = ");
    Console::print_right_s(2, (s64_t)split.tds);
    Console::print("/");
    Console::print_right_s(2, (s64_t)split.inst);
    Console::print(" | secs = ");
    Console::println_double(secs, 6);
  }
}

}  // namespace tarnex
