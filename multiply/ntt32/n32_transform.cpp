// The N32 transform object: parameter search, construction and sizes, memory
// estimates, the redundancy check and the operations.
#include "multiply/ntt32/n32_transform.h"
#include "multiply/ntt32/n32_drivers.h"
#include "multiply/ntt32/n32_input_stage.h"
#include "multiply/ntt32/n32_output_stage.h"
#include "multiply/ntt_tuning.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {

namespace {

// Adapts n32_capacity to the capacity callback the shared list helpers take, so the search and
// both memory estimates size entries alike.
u64_t capacity(u32_t f, u32_t m, u32_t k) { return n32_capacity(f, m, k); }

// Counts up to the smallest c with 2^c >= n: n = 0 or 1 gives 0, and n = 5 gives 3 because 4 < 5
// <= 8.
u32_t ceil_log2(u64_t n) {
  u32_t c = 0;
  while (((u64_t)1 << c) < n) c++;
  return c;
}

}  // namespace

bool N32_get_parameters(NTT_Parameters& p, u64_t bits, const NTT_TuningList& list) {
  return ntt_search_list(p, bits, list.entries, list.count, capacity);
}

NTT_Parameters N32_search_parameters(u64_t bits) {
  NTT_Parameters p = {0, 0, 0, 0};
  // The primary list is consulted only when it has entries, since N32_get_parameters needs at
  // least one. An empty primary list leaves the secondary one to decide alone, and a miss in both
  // ends in ntt_no_parameters.
  if (N32_tuning_primary.count != 0 && N32_get_parameters(p, bits, N32_tuning_primary)) return p;
  if (N32_get_parameters(p, bits, N32_tuning_secondary)) return p;
  ntt_no_parameters();
}

u64_t N32_get_memory(const NTT_TuningList& list, u64_t bits, u64_t tasks) {
  return ntt_list_memory<N32_Transform>(list.entries, list.count, bits, tasks, capacity);
}

u64_t N32_get_memory_crt(const NTT_TuningList& list, u64_t bits, u64_t tasks) {
  return ntt_list_memory_crt<N32_Transform>(list.entries, list.count, bits, tasks, capacity);
}

// The same entries the CRT memory estimate passes over are passed over here, so
// the estimate covers the transform chosen.
bool N32_crt_parameters(NTT_Parameters& half, u64_t bits) {
  // Walks the same two lists as N32_search_parameters, but an entry that reaches bits is still
  // passed over when n32_has_crt_half rejects its (m, k).
  for (const NTT_TuningList* list : {&N32_tuning_primary, &N32_tuning_secondary})
    for (upL_t i = 0; i < list->count; i++) {
      const NTT_TuningEntry& e = list->entries[i];
      const u64_t cap = n32_capacity((u32_t)e.f, (u32_t)e.m, (u32_t)e.k);
      if (cap >= bits && n32_has_crt_half((u32_t)e.m, (u32_t)e.k)) {
        // The half keeps f and m, drops one level of k and records cap / 2: for (4, 3, 24), of
        // capacity 0x90000000, the half is (4, 3, 23) with 0x48000000.
        half = {e.f, e.m, e.k - 1, cap / 2};
        return true;
      }
    }
  return false;
}

N32_Transform::N32_Transform(const NTT_Parameters& p, u64_t t) {
  construct(p, N32_global_table_storage(), nullptr, t);
  // Set after construct, which leaves length_bits alone. These parameter constructors record the
  // capacity, while the bits constructors record the requested length.
  length_bits = p.capacity;
}

N32_Transform::N32_Transform(u64_t bits, u64_t t) {
  construct(N32_search_parameters(bits), N32_global_table_storage(), nullptr, t);
  length_bits = bits;
}

N32_Transform::N32_Transform(void* table_storage, u64_t bits, BasicParallelizer* fw, u64_t t) {
  construct(N32_search_parameters(bits), table_storage, fw, t);
  length_bits = bits;
  // Only the constructors over caller storage hand the entry's built flag to check_table_built;
  // those over the global storage may sit on unbuilt entries.
  check_table_built(entry->built());
}

N32_Transform::N32_Transform(void* table_storage, const NTT_Parameters& p, BasicParallelizer* fw, u64_t t) {
  construct(p, table_storage, fw, t);
  length_bits = p.capacity;
  check_table_built(entry->built());
}

void N32_Transform::construct(const NTT_Parameters& p, void* table_storage, BasicParallelizer* fw, u64_t t) {
  // The storage and the (f, m) prime set are checked before the entry lookup below, which needs
  // both.
  if (table_storage == nullptr || n32_prime_set((u32_t)p.f, (u32_t)p.m) == nullptr)
    assertion_failure("Invalid Function Parameters:", "", "");
  params = p;
  conv_bits = p.capacity;
  // The entry depends on f and m only; k decides only how many row levels (k - row_shift) the
  // transform spans over it.
  entry = N32_LookupTable::entry(table_storage, (u32_t)p.f, (u32_t)p.m);
  framework = fw;
  const s32_t s = (s32_t)entry->row_shift;
  // At least four row levels are required, matching the tuning lists' deep_enough check: with
  // row_shift 3, k = 7 gives 4 levels and passes, while k = 6 fires.
  if (p.k - s < 4) InvalidTransformParametersException().fire();
  levels = (u32_t)(p.k - s);
  // outer_levels = min(table_levels, levels - 2), so at least two levels stay below the outer
  // ones: levels 9 with table_levels 10 gives 7, and a spread of 2.
  outer_levels = entry->table_levels < (s32_t)levels - 2 ? entry->table_levels : (s32_t)levels - 2;
  const u32_t spread = levels - (u32_t)outer_levels;
  tasks = t == 0 ? 1 : t;
  // Tasks are capped at 2^spread, and the spread < 64 guard keeps the shift defined. With spread
  // 2, t = 8 becomes 4 with task_log 2, and t = 0 becomes 1.
  if (spread < 64 && tasks > ((u64_t)1 << spread)) tasks = (u64_t)1 << spread;
  task_log = (s32_t)ceil_log2(tasks);
  // The row and twiddle slices scale with tasks: 32 bytes per row vector and 320 bytes per twiddle
  // unit, the size of one N32_TwiddleRecord.
  row_scratch_bytes = 32 * tasks * entry->row_scratch_vectors;
  twiddle_scratch_bytes = 320 * tasks * entry->twiddle_units;
  stage_scratch_bytes = tasks * entry->stage_bytes;
  // The seam buffer is one shared part, sized from the same outer_levels + task_log that
  // run_inverse later hands to the output stage.
  seam_bytes = N32_OutputStage::seam_buffer_bytes(entry, (u32_t)(outer_levels + task_log));
  // There is one row of all primes per row index: 2^levels rows of all_row_bytes each.
  buffer_bytes = entry->all_row_bytes << levels;
  // The sum follows the slice accessors' order (row, stage, twiddle, seam), so changing one size
  // here moves every later slice.
  scratch_bytes = row_scratch_bytes + stage_scratch_bytes + twiddle_scratch_bytes + seam_bytes;
}

bool N32_Transform::same_parameters(const BasicTransform& other) const {
  // A product may pair transforms of two engines: never the same parameters.
  const N32_Transform* o = dynamic_cast<const N32_Transform*>(&other);
  // Only f, m and k are compared, so transforms that differ in tasks, framework or nominal length
  // still match.
  return o != nullptr && params.f == o->params.f && params.m == o->params.m && params.k == o->params.k;
}

// As for the 64-bit NTT: the top words of exactly normalised coefficients
// (below N*2^(2D), D = 16(f-1)) are at most N - 1, so a correct product stays
// below 2^(k + ceil(log2 m)), the square of all ones at full capacity too.
void N32_Transform::check_redundancy(u32_t top) const {
  // The bound is 2^(k + radix_log): with k = 20 and radix_log 2 it is 2^22, and
  // ntt_check_redundancy compares the OR of the block tops against it.
  const u32_t bound = (u32_t)1 << (((u32_t)params.k + (u32_t)entry->radix_log) & 31);
  ntt_check_redundancy(top, bound);
}

// The negacyclic transform always takes the split path, which weights the
// operand in its tiles.
void N32_Transform::run_forward(void* T, const u32_t* in, upL_t n, u8_t cyclic, void* scratch) {
  // A transform over the global entries gives sizes only: it has no tables.
  if (!entry->built()) kz_exception(0, "Lookup table is too small.").fire();
  // An operand of n words fills 32n bits, so a capacity of 262144 admits n up to 8192.
  if ((u64_t)n * 32 > conv_bits) fatal_ConvolutionTooSmall("N32", (u64_t)n * 32, conv_bits);
  N32_InputStageStorage storage;
  // The input stage lives in local storage for this call only; the loader hands its rows to the
  // drivers.
  const N32_RowLoader stage = n32_row_loader(make_N32_InputStage(&storage, entry, in, n));
  if (cyclic && single_block())
    N32_forward_single(entry, stage, levels, row_slice(scratch), (u32_t*)T, stage_slice(scratch));
  else
    N32_forward_blocks(entry, cyclic, stage, levels, (u32_t)outer_levels, row_slice(scratch), (u32_t*)T,
                       twiddle_slice(scratch), stage_slice(scratch), framework, tasks);
}

void N32_Transform::forward(void* T, const u32_t* in, upL_t n, void* scratch) { run_forward(T, in, n, 1, scratch); }

void N32_Transform::forward_n(void* T, const u32_t* in, upL_t n, void* scratch) { run_forward(T, in, n, 0, scratch); }

bool N32_Transform::run_inverse(void* TA, const void* TB, u32_t* out, u64_t lo, u64_t hi, int finish, void* scratch) {
  if (!entry->built()) kz_exception(0, "Lookup table is too small.").fire();
  N32_OutputStageStorage storage;
  N32_OutputStage* output = make_N32_OutputStage(&storage, entry, N32_OutputWindow{out, lo, hi}, (u32_t)params.k,
                                                 levels, seam_buffer(scratch), (u32_t)(outer_levels + task_log));
  const N32_RowStorer stage = n32_row_storer(output);
  // Finishes 0 and 1 both run the cyclic blocks; only finish 2 runs the negacyclic ones.
  const u8_t cyclic = finish == 2 ? 0 : 1;
  u32_t top;
  u32_t* A = (u32_t*)TA;
  const u32_t* B = (const u32_t*)TB;
  // The single-block drivers serve only the linear finish; cyclic and negacyclic products go
  // through the block drivers even when they are small.
  if (finish == 0 && single_block()) {
    // A null B selects squaring of A alone.
    top = B ? N32_inverse_fmul_single(entry, stage, levels, row_slice(scratch), A, B, stage_slice(scratch))
            : N32_inverse_fsqr_single(entry, stage, levels, row_slice(scratch), A, stage_slice(scratch));
  } else if (B) {
    top = N32_inverse_fmul_blocks(entry, cyclic, stage, levels, (u32_t)outer_levels, row_slice(scratch), A, B,
                                  twiddle_slice(scratch), stage_slice(scratch), framework, tasks);
  } else {
    top = N32_inverse_fsqr_blocks(entry, cyclic, stage, levels, (u32_t)outer_levels, row_slice(scratch), A,
                                  twiddle_slice(scratch), stage_slice(scratch), framework, tasks);
  }
  // The cyclic finish folds the carry out of the top back in at word 0, so the
  // words are the residue modulo 2^capacity - 1.
  bool wrap = false;
  // The finish runs after the drivers have stored every row through the stage, and before the
  // redundancy check.
  if (finish == 0)
    output->finish_linear();
  else if (finish == 1)
    output->finish_cyclic();
  else
    wrap = output->finish_negacyclic() != 0;
  // The check runs after the finish, so a failing product has already been handed to out when it
  // fires.
  check_redundancy(top);
  return wrap;
}

void N32_Transform::inverse_fsqr(void* T, u32_t* out, upL_t lo, upL_t hi, void* scratch) {
  // Only hi is checked against the capacity; lo is passed through as given.
  if ((u64_t)hi * 32 > conv_bits) fatal_ConvolutionTooSmall("N32", (u64_t)hi * 32, conv_bits);
  run_inverse(T, nullptr, out, lo, hi, 0, scratch);
}

void N32_Transform::inverse_fmul(void* TA, const void* TB, u32_t* out, upL_t lo, upL_t hi, void* scratch) {
  if ((u64_t)hi * 32 > conv_bits) fatal_ConvolutionTooSmall("N32", (u64_t)hi * 32, conv_bits);
  run_inverse(TA, TB, out, lo, hi, 0, scratch);
}

void N32_Transform::inverse_fsqr_c(void* T, u32_t* out, void* scratch) {
  // This is the full residue: the window is fixed at 0 .. capacity/32, so a capacity of 262144
  // gives 8192 words.
  run_inverse(T, nullptr, out, 0, conv_bits / 32, 1, scratch);
}
void N32_Transform::inverse_fmul_c(void* TA, const void* TB, u32_t* out, void* scratch) {
  run_inverse(TA, TB, out, 0, conv_bits / 32, 1, scratch);
}
u32_t N32_Transform::inverse_fsqr_n(void* T, u32_t* out, void* scratch) {
  // The negacyclic flag becomes the returned top word t, which is 0 or 1.
  return run_inverse(T, nullptr, out, 0, conv_bits / 32, 2, scratch) ? 1 : 0;
}
u32_t N32_Transform::inverse_fmul_n(void* TA, const void* TB, u32_t* out, void* scratch) {
  return run_inverse(TA, TB, out, 0, conv_bits / 32, 2, scratch) ? 1 : 0;
}

}  // namespace kzp
