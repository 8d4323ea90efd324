/*
 * Chooses parameters for the row transform from the tuning lists, lays out its per-task scratch,
 * and runs the row-based forward and inverse transforms. Forward loads each row through the input
 * stage, weights it for a negacyclic product, packs each prime's row into T, then runs the split
 * passes over all rows. Inverse runs the split passes on TA with TB first, then unpacks, unweights
 * and stores each row through the output stage. It ORs together every stored row's result for the
 * redundancy check.
 */
#include "multiply/c17/c17_row_transform.h"
#include <algorithm>
#include <vector>
#include "multiply/c17/c17_forward_passes.h"
#include "multiply/c17/c17_input_stage.h"
#include "multiply/c17/c17_inverse_passes.h"
#include "multiply/c17/c17_output_stage.h"
#include "multiply/c17/c17_tables.h"
#include "multiply/ntt_tuning.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {

// construct sizes each task's twiddle area as 160*f records shifted by B, so the record must be
// exactly that size.
static_assert(sizeof(C17_TwiddleRecord) == 160, "the scratch layout counts 160 bytes a twiddle record");

namespace {

// Smallest e with 2^e >= x: 5 gives 3, 8 gives 3, and both 1 and 0 give 0.
u32_t ceil_log2(u64_t x) {
  u32_t e = 0;
  while (((u64_t)1 << e) < x) e++;
  return e;
}

// The product is formed in 128 bits before the remainder, so it is exact for any nonzero p.
u64_t mulmod_wide(u64_t x, u64_t y, u64_t p) { return (u64_t)((unsigned __int128)x * y % p); }

// Square-and-multiply from the low bit. For e = 5 (binary 101), r takes x, then x*x^4 = x^5; e = 0
// returns 1.
u64_t powmod(u64_t x, u64_t e, u64_t p) {
  u64_t r = 1;
  for (; e != 0; e >>= 1, x = mulmod_wide(x, x, p))
    if (e & 1) r = mulmod_wide(r, x, p);
  return r;
}

// A fixed factor w < p with its companion floor(w*2^64/p): x*w mod p for any
// 64-bit x in two products, the quotient estimate off by at most one.
struct Shoup {
  u64_t w, c;
  Shoup() = default;
  // Requires w < p so that the companion floor(w*2^64/p) fits in 64 bits.
  Shoup(u64_t w_, u64_t p) : w(w_), c((u64_t)(((unsigned __int128)w_ << 64) / p)) {}
  // q undershoots floor(x*w/p) by at most one, so the true x*w - q*p lies in [0, 2p). The wrapping
  // 64-bit difference therefore equals it, and one conditional subtraction makes the result
  // canonical.
  u64_t mul(u64_t x, u64_t p) const {
    const u64_t q = (u64_t)(((unsigned __int128)x * c) >> 64);
    const u64_t r = x * w - q * p;
    return r >= p ? r - p : r;
  }
};

// The weights of the negacyclic transform: point n = r*R + j of prime i
// times psi_i^n (psi_i^-n after the inverse), psi_i of order 2*m*2^k, so that
// the cyclic transform of the weighted points gives the product modulo
// x^(m*2^k) + 1. Rows are weighted in increasing order: each row's base
// psi^(rR) is the previous one's times psi^R.
class NegacyclicWeights {
 public:
  // Raising roots[i] to 2^(kmax-k-1) needs k + 1 <= kmax, which is checked first. For the inverse,
  // psi^(m*2^(k+1) - 1) is psi^-1: with m = 3 and k = 10, the exponent is 6143.
  NegacyclicWeights(const C17_TableEntry& e, u32_t k, bool inverse) : e_(e), R_(e.points) {
    const C17_PrimeSet& set = *e.prime_set;
    if (k + 1 > set.kmax) assertion_failure("Invalid Function Parameters:   ", "", "");
    const u32_t f = e.prime_count;
    powers_.resize((size_t)f * R_);
    for (u32_t i = 0; i < f; i++) {
      const u64_t p = set.primes[i];
      u64_t psi = powmod(set.roots[i], (u64_t)1 << (set.kmax - k - 1), p);
      if (inverse) psi = powmod(psi, ((u64_t)e.m << (k + 1)) - 1, p);
      u64_t w = 1;
      // Stores psi^0 .. psi^(R-1) with their companions; when the loop ends, w has advanced once
      // more, to psi^R.
      for (u64_t j = 0; j < R_; j++, w = mulmod_wide(w, psi, p)) powers_[i * R_ + j] = Shoup(w, p);
      step_[i] = Shoup(w, p);  // psi^R
      // Row 0 starts from base psi^0.
      base_[i] = 1;
    }
  }

  // Row r of f unpacked prime rows (c + 1 vectors apart), canonical in and out;
  // rows in increasing order from 0.
  void apply(u64_t* row) {
    // Point j of row r becomes x*psi^j*psi^(rR) = x*psi^(rR+j). Then the base advances by psi^R,
    // which is why each row must be applied once, in increasing order: row 2 uses base psi^(2R).
    for (u32_t i = 0; i < e_.prime_count; i++) {
      const u64_t p = e_.prime_set->primes[i];
      const Shoup base(base_[i], p);
      const Shoup* pw = &powers_[i * R_];
      // Prime i's unpacked row starts 4*i*padded_vectors words into the buffer.
      u64_t* x = row + 4 * i * e_.padded_vectors;
      for (u64_t j = 0; j < R_; j++) x[j] = base.mul(pw[j].mul(x[j], p), p);
      base_[i] = step_[i].mul(base_[i], p);
    }
  }

 private:
  const C17_TableEntry& e_;
  u64_t R_;
  std::vector<Shoup> powers_;
  // Fixed room for nine primes, indexed by i < prime_count.
  Shoup step_[9];
  u64_t base_[9];
};

}  // namespace

// List A is tried when it is nonempty, then list B. A vector whose entry has no tables (depth_b
// zero) or whose k exceeds the entry's kmax is rejected. A match from A that fails this check
// reaches ntt_no_parameters without consulting B.
NTT_Parameters C17_row_parameters(u64_t bits) {
  NTT_Parameters p = {0, 0, 0, 0};
  if ((!C17_tuning_A.empty() && VST_get_parameters(p, bits, C17_tuning_A)) ||
      VST_get_parameters(p, bits, C17_tuning_B)) {
    // Past the global limit a vector may name a pair that gets no tables, or
    // a length beyond its prime set's roots: no transform serves those.
    const C17_TableEntry& e = C17_global_table_entries()[c17_entry_index((u32_t)p.f, (u32_t)p.m)];
    if (e.depth_b != 0 && (u32_t)p.k <= e.kmax) return p;
  }
  ntt_no_parameters();
}

// Takes the first entry, over both lists in order, whose full capacity covers bits and whose k - 1
// still leaves the s + 4 levels that construct requires. It halves that entry to k - 1 and full/2
// bits.
bool C17_row_crt_parameters(NTT_Parameters& half, u64_t bits) {
  for (const NTT_TuningList* v : {&C17_tuning_A, &C17_tuning_B})
    for (upL_t i = 0; i < v->count; i++) {
      const NTT_TuningEntry& e = v->entries[i];
      const u64_t full = vst_capacity(e.f, e.m, e.k);
      if (full < bits || (u32_t)e.k - 1 < C17_row_shift(e.m) + 4) continue;
      half = {e.f, e.m, e.k - 1, full / 2};
      return true;
    }
  return false;
}

// Here the length is the vector's own capacity; the bits constructor below records the requested
// bits instead.
C17_RowTransform::C17_RowTransform(const NTT_Parameters& p, upL_t tasks) {
  construct(C17_global_table_storage(), p, nullptr, tasks);
  length_bits = p.capacity;
}

C17_RowTransform::C17_RowTransform(u64_t bits, upL_t tasks) {
  construct(C17_global_table_storage(), C17_row_parameters(bits), nullptr, tasks);
  length_bits = bits;
}

// Over a set's storage the entry must have its tables: a set reserved for
// other rows lays out only the entries' records.
C17_RowTransform::C17_RowTransform(void* storage, u64_t bits, BasicParallelizer* fw, upL_t tasks) {
  construct(storage, C17_row_parameters(bits), fw, tasks);
  length_bits = bits;
  check_table_built(has_tables());
}

C17_RowTransform::C17_RowTransform(void* storage, const NTT_Parameters& p, BasicParallelizer* fw, upL_t tasks) {
  construct(storage, p, fw, tasks);
  length_bits = p.capacity;
  check_table_built(has_tables());
}

// Rows number 2^(k - s). As an example, take k = 20, s = 6, tile_depth 10 and 32 tasks requested:
// row_levels is 14, tile_levels is min(10, 12) = 10, tasks is min(32, 2^4) = 16, and task_levels
// is 4. A request of 0 tasks becomes 1, and 5 tasks give task_levels 3.
void C17_RowTransform::construct(const void* storage, const NTT_Parameters& p, BasicParallelizer* fw, upL_t requested) {
  params = p;
  capacity_bits = p.capacity;
  framework = fw;
  entry = c17_storage_entry(storage, (u32_t)p.f, (u32_t)p.m);
  const u32_t s = entry->shift;
  if ((u32_t)p.k < s + 4) InvalidTransformParametersException().fire();
  const u32_t f = (u32_t)p.f, B = entry->depth_b;
  row_levels = (u32_t)p.k - s;
  tile_levels = std::min(entry->tile_depth, row_levels - 2);
  tasks = std::min<u64_t>(std::max<u64_t>(requested, 1), (u64_t)1 << (row_levels - tile_levels));
  task_levels = ceil_log2(tasks);
  const u64_t c1 = entry->padded_vectors;
  // Scratch is laid out as rows, stage, twiddles, then seam area, each of the first three split
  // evenly over tasks. Each task gets 2^B + 1 rows of padded 32-byte vectors.
  rows_bytes = tasks * 32 * c1 * (((u64_t)1 << B) + 1);
  stage_bytes = tasks * 32 * c1 * f;
  twiddle_bytes = (tasks * 160 * f) << B;
  seam_bytes = vst_seam_area_bytes(f, tile_levels + task_levels);
  scratch_bytes = rows_bytes + stage_bytes + twiddle_bytes + seam_bytes;
  // Each of the 2^row_levels rows holds f packed prime rows of 32-byte vectors.
  buffer_bytes = ((u64_t)f * entry->packed_vectors * 32) << row_levels;
}

// Only f, m and k are compared; a transform of another class compares unequal.
bool C17_RowTransform::same_parameters(const BasicTransform& other) const {
  const C17_RowTransform* o = dynamic_cast<const C17_RowTransform*>(&other);
  return o != nullptr && o->params.f == params.f && o->params.m == params.m && o->params.k == params.k;
}

// The per-task offset divides the total by tasks, which is exact because every total is tasks
// times a per-task size.
u64_t* C17_RowTransform::task_rows(void* scratch, u64_t i) const {
  return (u64_t*)((char*)scratch + i * (rows_bytes / tasks));
}
u64_t* C17_RowTransform::task_stage(void* scratch, u64_t i) const {
  return (u64_t*)((char*)scratch + rows_bytes + i * (stage_bytes / tasks));
}
void* C17_RowTransform::task_twiddles(void* scratch, u64_t i) const {
  return (char*)scratch + rows_bytes + stage_bytes + i * (twiddle_bytes / tasks);
}
s64_t* C17_RowTransform::seam_area(void* scratch) const {
  return (s64_t*)((char*)scratch + rows_bytes + stage_bytes + twiddle_bytes);
}

void C17_RowTransform::check_redundancy(u64_t word) const {
  C17_check_redundancy(word, (u32_t)params.k, (u32_t)params.m);
}

// The input stage is built on the stack over the n input words, which must fit the capacity in
// bits. A zero cyclic flag selects the negacyclic weights inside C17_row_forward.
void C17_RowTransform::run_forward(void* T, const u32_t* in, upL_t n, u8_t cyclic, void* scratch) {
  if ((u64_t)n * 32 > capacity_bits) fatal_ConvolutionTooSmall("C17", (u64_t)n * 32, capacity_bits);
  C17_InputStageStorage place;
  const InputStage* stage = make_C17_InputStage(&place, entry, in, n);
  C17_row_forward(*this, cyclic, stage, (u64_t*)T, scratch);
}

// finish 0 is linear and is the only case checked against capacity; 1 is cyclic, and 2 is
// negacyclic. Only 2 passes cyclic 0, so only it weights the rows, and only it returns a nonzero
// top (the wrap flag).
u32_t C17_RowTransform::run_inverse(void* TA, const void* TB, u32_t* out, upL_t first, upL_t end, int finish,
                                    void* scratch) {
  if (finish == 0 && (u64_t)end * 32 > capacity_bits) fatal_ConvolutionTooSmall("C17", (u64_t)end * 32, capacity_bits);
  C17_OutputStageStorage place;
  C17_OutputStage* stage = make_C17_OutputStage(&place, entry, VST_Window{out, first, end}, (u32_t)params.k, row_levels,
                                                seam_area(scratch), tile_levels + task_levels);
  const u64_t word = C17_row_inverse(*this, finish == 2 ? 0 : 1, stage, (u64_t*)TA, (const u64_t*)TB, scratch);
  u32_t top = 0;
  if (finish == 0) {
    stage->finish_linear();
  } else if (finish == 1) {
    stage->finish_cyclic();
  } else {
    top = (u32_t)stage->finish_negacyclic();
  }
  check_redundancy(word);
  return top;
}

// Rows through the stages in this thread, the passes over all rows at once.
void C17_row_forward(const C17_RowTransform& t, u8_t cyclic, const InputStage* stage, u64_t* T, void* scratch) {
  const C17_TableEntry& e = *t.entry;
  const C17_TableKernels& K = c17_table_kernels();
  u64_t* row = t.task_stage(scratch, 0);
  u64_t* work = t.task_rows(scratch, 0);
  const u64_t rows = (u64_t)1 << t.row_levels, stride = 4 * e.packed_stride;
  std::unique_ptr<NegacyclicWeights> weights;
  if (!cyclic) weights = std::make_unique<NegacyclicWeights>(e, (u32_t)t.params.k, false);
  for (u64_t r = 0; r < rows; r++) {
    stage->load(row, r, work);
    if (weights) weights->apply(row);
    for (u32_t i = 0; i < e.prime_count; i++)
      K.pack_row(&e.prime_blocks[i], row + 4 * i * e.padded_vectors, T + r * stride + 4 * i * e.packed_vectors);
  }
  C17_forward_split(K, &e, t.row_levels, work, T, (C17_TwiddleRecord*)t.task_twiddles(scratch, 0));
}

u64_t C17_row_inverse(const C17_RowTransform& t, u8_t cyclic, C17_OutputStage* stage, u64_t* TA, const u64_t* TB,
                      void* scratch) {
  const C17_TableEntry& e = *t.entry;
  const C17_TableKernels& K = c17_table_kernels();
  u64_t* row = t.task_stage(scratch, 0);
  u64_t* work = t.task_rows(scratch, 0);
  // The inverse passes run over all rows before any row is unpacked.
  C17_inverse_split(K, &e, t.row_levels, work, TA, TB, (C17_TwiddleRecord*)t.task_twiddles(scratch, 0));
  const u64_t rows = (u64_t)1 << t.row_levels, stride = 4 * e.packed_stride, W = c17_row_words(&e);
  std::unique_ptr<NegacyclicWeights> weights;
  if (!cyclic) weights = std::make_unique<NegacyclicWeights>(e, (u32_t)t.params.k, true);
  u64_t word = 0;
  // Stops at the first row whose first word reaches the window's top. With W = 1000 and hi = 2500,
  // rows 0, 1 and 2 are stored.
  for (u64_t r = 0; r < rows && r * W < stage->window.hi; r++) {
    for (u32_t i = 0; i < e.prime_count; i++)
      K.unpack_row(&e.prime_blocks[i], TA + r * stride + 4 * i * e.packed_vectors, row + 4 * i * e.padded_vectors);
    if (weights) weights->apply(row);
    // The OR of the store results is what check_redundancy examines.
    word |= stage->store_row(row, r, work);
  }
  return word;
}

// Memory of the row transform over the list's entries, with vst_capacity giving each entry's
// capacity.
u64_t C17_row_get_memory(const NTT_TuningList& vector, u64_t bits, u64_t tasks) {
  return ntt_list_memory<C17_RowTransform>(vector.entries, vector.count, bits, tasks, vst_capacity);
}

// The same for the halved CRT variant of the list.
u64_t C17_row_get_memory_crt(const NTT_TuningList& vector, u64_t bits, u64_t tasks) {
  return ntt_list_memory_crt<C17_RowTransform>(vector.entries, vector.count, bits, tasks, vst_capacity);
}

}  // namespace kzp
