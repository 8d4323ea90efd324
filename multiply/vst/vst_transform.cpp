// The VST transform object: construction and sizes, memory estimates, the
// redundancy check. The operations are in vst_transform_ops.cpp.
#include "multiply/vst/vst_transform.h"
#include <cfenv>
#if defined(TARNEX_X64)
#include <immintrin.h>
#endif
#include "multiply/vst/vst_stages.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {

namespace {

NTT_Parameters parameters_of(const NTT_TuningEntry& e) { return {e.f, e.m, e.k, vst_capacity(e.f, e.m, e.k)}; }

bool rounds_to_nearest() {
#if defined(TARNEX_X64)
  return (_mm_getcsr() & 0x6000) == 0;
#else
  return std::fegetround() == FE_TONEAREST;
#endif
}

}  // namespace

VST_Transform::VST_Transform(const NTT_Parameters& p, u64_t t) {
  construct(p, VST_global_table_storage(), nullptr, t);
  length_bits = p.capacity;
}

VST_Transform::VST_Transform(u64_t bits, u64_t t) {
  construct(vst_choose_parameters(bits), VST_global_table_storage(), nullptr, t);
  length_bits = bits;
}

VST_Transform::VST_Transform(void* storage, u64_t bits, BasicParallelizer* fw, u64_t t) {
  construct(vst_choose_parameters(bits), storage, fw, t);
  length_bits = bits;
  check_table_built(entry->built());
}

VST_Transform::VST_Transform(void* storage, const NTT_Parameters& p, BasicParallelizer* fw, u64_t t) {
  construct(p, storage, fw, t);
  length_bits = p.capacity;
  check_table_built(entry->built());
}

void VST_Transform::construct(const NTT_Parameters& p, void* storage, BasicParallelizer* fw, u64_t requested) {
  if (storage == nullptr || p.f < 4 || p.f > 9 || p.m < 1 || p.m > 7 || (p.m & 1) == 0)
    assertion_failure("Invalid Function Parameters:   ", "", "");
  params = p;
  capacity_bits = p.capacity;
  entry = vst_entry(storage, (u32_t)p.f, (u32_t)p.m);
  framework = fw;
  requested_tasks = requested;
  const s32_t s = (s32_t)entry->row_shift;
  if (p.k < s + 4) InvalidTransformParametersException().fire();
  levels = (u32_t)(p.k - s);
  const s32_t table_levels = (s32_t)entry->outer_levels;
  outer = std::min<s32_t>(table_levels, (s32_t)levels - 2);
  const u32_t spread = levels - (u32_t)outer;
  tasks = requested == 0 ? 1 : requested;
  if (spread < 64 && tasks > ((u64_t)1 << spread)) tasks = (u64_t)1 << spread;
  task_bits = (s32_t)vst_ceil_log2(tasks);

  const u64_t w = entry->row_stride, d = entry->max_depth;
  work_bytes = tasks * 32 * w * (1 + ((u64_t)1 << d));
  twiddle_bytes = tasks * 128 * entry->f * ((u64_t)1 << d);
  row_bytes = tasks * 32 * entry->f * w;
  seam_bytes = vst_seam_area_bytes(entry->f, (u32_t)(outer + task_bits));
  scratch_bytes = work_bytes + twiddle_bytes + row_bytes + seam_bytes;
  buffer_bytes = entry->packed_row_bytes << levels;
}

bool VST_Transform::same_parameters(const BasicTransform& other) const {
  const VST_Transform& o = static_cast<const VST_Transform&>(other);
  return params.f == o.params.f && params.m == o.params.m && params.k == o.params.k;
}

void VST_Transform::check_redundancy(u64_t value) const { VST_check_redundancy(value, params.k, entry); }

// The largest value a correct product gives. A point holds a D-bit digit of an
// operand, D = 24*(f-1), so 0 <= digit < 2^D. Every coefficient Z of a product
// of N = m*2^k points is a sum of at most N products of two digits, each term
// with sign + (linear, cyclic) or +/- (negacyclic):
//
//   |Z| <= N*(2^D - 1)^2 < N*2^(2D)
//
// (a linear product has fewer terms; a window ORs a subset of the rows; the
// 64-bit word forms move the same bits). The CRT leaves Z as limbs 48 bits
// apart, Z = t*2^(2D) + sum_(j<f-1) l_j*2^(48j), the lower limbs exact doubles,
// |l_j| < 2^52, so their sum is below 16.0001*2^(2D) and the top limb is
//
//   |t| < N + 16.0001,   folded t ^ (t >> 63) = |t| or |t| - 1 <= N + 16.
//
// The OR of such values stays below 2^b, b the bit length of N + 16; with
// n(m) = 1, 2, 3, 3 the bit length of m = 1, 3, 5, 7, m*2^k + 16 < 2^(k + n(m))
// once 2^k > 16, and every VST length has k >= 9. So the check fails only at
// 2^(k + n(m)). This equals 2^(k + ceil(log2 m)) except for m = 1, where the
// square of all ones at full capacity already makes t = 2^k (and a
// negacyclic one ORs 2^k with 2^k - 1). A damaged residue throws Z anywhere
// in (-M/2, M/2], where top limbs reach M/2^(2D+1) >= 2^40: far above.
void VST_check_redundancy(u64_t value, s32_t k, const VST_TableEntry* entry) {
  const u32_t n = 32 - (u32_t)__builtin_clz(entry->m);  // bit length of m
  const u64_t bound = (u64_t)1 << (((u32_t)k + n) & 63);
  if (value < bound) return;
  print_error(std::string("Redundancy Check Failed:  ") + "Coefficient is too large.");
  if (!rounds_to_nearest()) print_error("The FPU Control Word has been corrupted.");
  kz_exception e(std::string(), 1);
  e.title = "Generic Exception";
  e.action = ACTION_PRINT_THROW;
  e.fire();
  throw e;  // not reached: the action throws
}

u64_t VST_get_memory(const NTT_TuningList& vector, u64_t bits, u64_t tasks) {
  u64_t largest = 0;
  for (upL_t i = 0; i < vector.count; i++) {
    const NTT_Parameters p = parameters_of(vector.entries[i]);
    const VST_Transform t(p, tasks);
    largest = std::max(largest, t.scratch_bytes + 2 * t.buffer_bytes);
    if (p.capacity >= bits) break;
  }
  return largest;
}

u64_t VST_get_memory_crt(const NTT_TuningList& vector, u64_t bits, u64_t tasks) {
  u64_t largest = 0;
  for (upL_t i = 0; i < vector.count; i++) {
    const NTT_Parameters p = parameters_of(vector.entries[i]);
    const NTT_Parameters half{p.f, p.m, p.k - 1, p.capacity / 2};
    try {
      const VST_Transform t(half, tasks);
      largest = std::max(largest, t.scratch_bytes + 5 * t.buffer_bytes / 2);
    } catch (const InvalidTransformParametersException&) {
      continue;  // no half-length transform: the entry serves no CRT product
    }
    if (p.capacity >= bits) break;
  }
  return largest;
}

bool VST_crt_parameters(NTT_Parameters& half, u64_t bits) {
  for (const NTT_TuningList* v : {&VST_tuning_primary, &VST_tuning_secondary}) {
    for (upL_t i = 0; i < v->count; i++) {
      const NTT_TuningEntry& e = v->entries[i];
      const u64_t cap = vst_capacity(e.f, e.m, e.k);
      if (cap >= bits && (s32_t)e.k - 1 >= (s32_t)vst_row_shift(e.m) + 4) {
        half = {e.f, e.m, e.k - 1, cap / 2};
        return true;
      }
    }
  }
  return false;
}

void print_f64_vector(const double* values, upL_t count) {
  Console::print("{");
  for (upL_t i = 0; i < count; i++) {
    if (i != 0) Console::print(", ");
    Console::print_s((s64_t)values[i]);
  }
  Console::print("}");
}

}  // namespace kzp
