// The N64 transform object: parameter search, construction and sizes, memory
// estimates and the redundancy check. The operations are in n64_transform_ops.cpp.
#include "multiply/ntt64/n64_transform.h"
#include <mutex>
#include "multiply/ntt64/n64_output_stage.h"
#include "multiply/ntt_tuning.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {

namespace {

// Adapts n64_capacity to the callback that the list searches take; for f = 3, m = 1, k = 1 it
// gives (2*64*1) << 0 = 128 bits.
u64_t capacity_of(u32_t f, u32_t m, u32_t k) { return n64_capacity(f, m, k); }

// Finds the smallest c with 2^c >= n: n = 0 or 1 gives 0, and n = 5 gives 3 (4 < 5 <= 8).
u32_t ceil_log2(u64_t n) {
  u32_t c = 0;
  while (((u64_t)1 << c) < n) c++;
  return c;
}

}  // namespace

NTT_Parameters N64_search_parameters(u64_t bits) {
  NTT_Parameters p = {0, 0, 0, 0};
  // The primary vector is searched only when it is non-empty, because N64_get_parameters needs a
  // non-empty vector; when neither vector reaches bits, ntt_no_parameters is the only way out.
  if (N64_tuning_primary.count != 0 && N64_get_parameters(p, bits, N64_tuning_primary)) return p;
  if (N64_get_parameters(p, bits, N64_tuning_secondary)) return p;
  ntt_no_parameters();
}

bool N64_get_parameters(NTT_Parameters& p, u64_t bits, const NTT_TuningList& vector) {
  return ntt_search_list(p, bits, vector.entries, vector.count, capacity_of);
}

u64_t N64_get_memory(const NTT_TuningList& vector, u64_t bits, u64_t tasks) {
  return ntt_list_memory<N64_Transform>(vector.entries, vector.count, bits, tasks, capacity_of);
}

u64_t N64_get_memory_crt(const NTT_TuningList& vector, u64_t bits, u64_t tasks) {
  return ntt_list_memory_crt<N64_Transform>(vector.entries, vector.count, bits, tasks, capacity_of);
}

void* N64_global_table_storage() {
  alignas(64) static char storage[N64_ENTRY_STORAGE_BYTES];
  static std::once_flag once;
  // Because the storage is filled once under call_once, concurrent first callers wait, and every
  // call returns the same storage.
  std::call_once(once, [] {
    N64_LookupTable table;
    table.configure(N64_LIMIT_BITS);
    for (u32_t f = 3; f <= 9; f++)
      for (u32_t m = 1; m <= 7; m += 2) {
        const N64_PrimeSet* set = n64_prime_set(f, m);
        if (set == nullptr) continue;
        // Rows are indexed by f and m/2, so odd m = 1, 3, 5, 7 map to slots 0..3; a disabled row
        // gets depth 0 and so init(set, -1, 0).
        const N64_LookupTable::Row& r = table.rows[f][m / 2];
        const s32_t d = r.enabled ? r.depth : 0;
        N64_TableEntry* e = N64_LookupTable::entry(storage, f, m);
        e->init(set, d - 1, d);
        e->passes.set(n64_block_passes);
      }
  });
  return storage;
}

N64_Transform::N64_Transform(const NTT_Parameters& p, u64_t tasks) {
  construct(p, N64_global_table_storage(), nullptr, tasks);
  length_bits = p.capacity;
}

N64_Transform::N64_Transform(u64_t bits, u64_t tasks) {
  construct(N64_search_parameters(bits), N64_global_table_storage(), nullptr, tasks);
  length_bits = bits;
}

N64_Transform::N64_Transform(void* table_storage, u64_t bits, BasicParallelizer* fw, u64_t tasks) {
  construct(N64_search_parameters(bits), table_storage, fw, tasks);
  length_bits = bits;
  // Only construct sets entry, so the built check has to follow it.
  check_table_built(entry->built());
}

N64_Transform::N64_Transform(void* table_storage, const NTT_Parameters& p, BasicParallelizer* fw, u64_t tasks) {
  construct(p, table_storage, fw, tasks);
  length_bits = p.capacity;
  check_table_built(entry->built());
}

void N64_Transform::construct(const NTT_Parameters& p, void* table_storage, BasicParallelizer* fw, u64_t tasks) {
  convolution_bits = p.capacity;
  params = p;
  if (table_storage == nullptr || p.f < 3 || p.f > 9 || p.m < 1 || p.m > 7 || (p.m & 1) == 0) {
    assertion_failure("Invalid Function Parameters:", "", "");
  }
  entry = N64_LookupTable::entry(table_storage, (u32_t)p.f, (u32_t)p.m);
  // A slot whose f disagrees with p.f is rejected before any size is derived from it.
  if (entry->f != (u32_t)p.f) assertion_failure("Invalid Function Parameters:", "", "");
  framework = fw;

  const s32_t s = (s32_t)entry->row_shift;
  // Worked case: k = 20 with row_shift 6 gives 14 levels; with entry->levels = 10, outer_levels =
  // min(12, 10) = 10 and spread is 4, so 32 tasks are capped to 16 blocks with block_log 4. Any k
  // below s + 4 would leave fewer than 4 levels.
  if (p.k < s + 4) InvalidTransformParametersException().fire();
  levels = (u32_t)(p.k - s);
  outer_levels = levels - 2 < entry->levels ? levels - 2 : entry->levels;

  const u32_t spread = levels - outer_levels;
  blocks = tasks == 0 ? 1 : tasks;
  // The spread < 64 test keeps the shift below 64 bits.
  if (spread < 64 && blocks > ((u64_t)1 << spread)) blocks = (u64_t)1 << spread;
  block_log = ceil_log2(blocks);

  // A non-positive dmax counts as 0, so the twiddle work is at least blocks*320*f bytes.
  const u64_t D = entry->dmax > 0 ? (u64_t)entry->dmax : 0;
  block_scratch_bytes = blocks * 32 * entry->block_span;
  twiddle_work_bytes = blocks * 320 * ((u64_t)entry->f << D);
  row_area_bytes = blocks * entry->all_primes_stride_bytes;
  seam_bytes = N64_OutputStage::seam_buffer_bytes(entry, outer_levels + block_log);

  // One row of all primes for each transform row, 2^levels rows in all.
  buffer_bytes = entry->all_primes_row_bytes << levels;
  scratch_bytes = block_scratch_bytes + row_area_bytes + twiddle_work_bytes + seam_bytes;
}

bool N64_Transform::same_parameters(const BasicTransform& other) const {
  // A transform of another class fails the cast and compares unequal; only f, m and k are
  // compared, not the capacity.
  const N64_Transform* o = dynamic_cast<const N64_Transform*>(&other);
  return o != nullptr && params.f == o->params.f && params.m == o->params.m && params.k == o->params.k;
}

void N64_Transform::check_redundancy(u64_t top) const { n64_check_redundancy(top, params, entry); }

// A correct product's coefficients V of N = m*2^k points, D-bit digits
// (D = 32(f-1)), have |V| <= N*(2^D - 1)^2 < N*2^(2D) in every form (linear,
// cyclic, negacyclic, windows). The CRT normalises V exactly, so the top
// V >> 2D (or (-V - 1) >> 2D) is at most N - 1 and their OR stays below
// 2^(k + ceil(log2 m)): the square of all ones at full capacity passes.
void n64_check_redundancy(u64_t top, const NTT_Parameters& params, const N64_TableEntry* entry) {
  // The & 63 keeps the shift defined; for example, k = 20 and log2_m = 2 give the bound 2^22.
  ntt_check_redundancy(top, (u64_t)1 << ((u32_t)(params.k + (s32_t)entry->log2_m) & 63));
}

}  // namespace kzp
