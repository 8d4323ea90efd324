// The out-of-core 64-bit NTT: sizing for a memory limit, the memory estimates,
// and the operations over the block pipeline.
#include "multiply/ntt64/n64_swap_transform.h"
#include <algorithm>
#include "multiply/ntt64/n64_block_passes.h"
#include "multiply/ntt64/n64_swap_stages.h"
#include "multiply/ntt64/n64_transform.h"
#include "multiply/ntt_swap_fit.h"
#include "multiply/ntt_tuning.h"
#include "multiply/swap_pipeline.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/parallel/frameworks.h"
#include "platform/console/status_line.h"

namespace kzp {

namespace {

// The least c with 2^c >= n, capped at 63: n = 5 gives 3, and both n = 0 and n = 1 give 0.
u32_t ceil_log2(u64_t n) {
  u32_t c = 0;
  while (c < 63 && ((u64_t)1 << c) < n) c++;
  return c;
}

// A work buffer below an operation's need is refused before anything moves,
// with both sizes, so the caller's memory plan can be told apart from a fault.
void require_buffer(const char* where, u64_t bytes, u64_t need) {
  // A buffer exactly as large as the need passes; only a smaller one throws.
  if (bytes < need) throw_BufferTooSmall(where, bytes, need);
}

// Rounds p up to the next multiple of 4096 and leaves an aligned p as it is; 4097 becomes 8192.
// The 4096 that plan_passes adds to scratch_bytes covers this skip.
char* aligned_4096(char* p) { return (char*)(((uintptr_t)p + 4095) & ~(uintptr_t)4095); }

// The pipeline's view of a table entry: its block passes with the entry bound.
class N64_EntryPasses final : public fpb_t {
 public:
  // Binds the entry and its pass table once, so each override only puts the entry in front of the
  // pipeline's untyped arguments. A null pass table is refused here, before any pass runs.
  explicit N64_EntryPasses(const N64_TableEntry* entry) : e(entry), passes(entry->passes.get()) {
    if (passes == nullptr) assertion_failure("Invalid Function Parameters:   ", "N64_SwapTransform", "");
  }

  void square_block(u32_t shift, u64_t count, void* buffer, void* end, BasicParallelizer& fw, u64_t tasks,
                    void* context) override {
    // Each override expects its context to be the N64_PassContext that the operation below hands
    // to the pipeline.
    passes->square_block(e, shift, count, (u64_t*)buffer, end, fw, tasks, *(const N64_PassContext*)context);
  }
  void multiply_block(u32_t shift, u64_t count, void* a, void* b, void* end, BasicParallelizer& fw, u64_t tasks,
                      void* context) override {
    passes->multiply_block(e, shift, count, (u64_t*)a, (u64_t*)b, end, fw, tasks, *(const N64_PassContext*)context);
  }
  void forward_pass(u32_t g, u64_t L, void* buffer, u32_t b, u64_t c0, void* end, BasicParallelizer& fw, u64_t tasks,
                    void* context) override {
    passes->forward_pass(e, g, L, (u64_t*)buffer, b, c0, end, fw, tasks, *(const N64_PassContext*)context);
  }
  void inverse_pass(u32_t g, u64_t L, void* buffer, u32_t b, u64_t c0, void* end, BasicParallelizer& fw, u64_t tasks,
                    void* context) override {
    passes->inverse_pass(e, g, L, (u64_t*)buffer, b, c0, end, fw, tasks, *(const N64_PassContext*)context);
  }
  void forward_input(u32_t d, u64_t L, const void* input, void* units, u32_t k, u64_t c0, void* end,
                     BasicParallelizer& fw, u64_t tasks, void* context) override {
    // The input is read as 32-bit words, the unit in which run_forward counts n.
    passes->forward_input(e, d, L, (const u32_t*)input, (u64_t*)units, k, c0, end, fw, tasks,
                          *(const N64_PassContext*)context);
  }
  u64_t inverse_output(u32_t d, u64_t L, void* output, void* units, u32_t k, u64_t c0, void* end, BasicParallelizer& fw,
                       u64_t tasks, void* context) override {
    return passes->inverse_output(e, d, L, output, (u64_t*)units, k, c0, end, fw, tasks,
                                  *(const N64_PassContext*)context);
  }

 private:
  // Borrowed from the table storage. Each operation makes this adapter on its own stack, so it
  // lives only for that call.
  const N64_TableEntry* e;
  const N64_BlockPasses* passes;
};

// The transform of a product over swap as the program's window: "N64", "-",
// the pass count and "F: " or "I: ", or "N64" and "-PS: " / "-PM: ".
void push_pass_labels(StatusScope& scope, u32_t passes, const char* tail) {
  scope.push("N64", 'R', 0);
  scope.push("-", 'R', 0);
  append_progress_number(scope, passes, 'R', 0);
  scope.push(tail, 'R', 1);
}

// Both sizing functions build the same list, so choose and need agree on the entry a given bits
// and memory lead to.
NTT_SwapFitList<N64_SwapTransform> fit_list(u64_t min_io, u64_t tasks) {
  return NTT_SwapFitList<N64_SwapTransform>(N64_tuning_primary, N64_tuning_secondary, n64_capacity, min_io, tasks);
}

}  // namespace

NTT_Parameters N64_swap_parameters(u64_t bits, u64_t memory, u64_t min_io, u64_t tasks) {
  return fit_list(min_io, tasks).choose(bits, memory);
}

SwapFitNeed N64_swap_fit_memory(u64_t bits, u64_t memory, u64_t min_io, u64_t tasks) {
  return fit_list(min_io, tasks).need(bits, memory);
}

// A sizing-only form: it does not call check_table_built, so tables in the global storage need not
// be built.
N64_SwapTransform::N64_SwapTransform(const NTT_Parameters& p, u64_t memory, u64_t x, u64_t t) {
  construct(p, N64_global_table_storage(), memory, x, nullptr, t);
  length_bits = p.capacity;
}

// length_bits is the requested bits here, while the forms given parameters take their capacity;
// convolution_bits is the capacity in every form.
N64_SwapTransform::N64_SwapTransform(u64_t bits, u64_t memory, u64_t x, u64_t t) {
  construct(N64_swap_parameters(bits, memory, x, t), N64_global_table_storage(), memory, x, nullptr, t);
  length_bits = bits;
}

N64_SwapTransform::N64_SwapTransform(void* table_storage, u64_t bits, u64_t memory, u64_t x, BasicParallelizer* fw,
                                     u64_t t) {
  construct(N64_swap_parameters(bits, memory, x, t), table_storage, memory, x, fw, t);
  length_bits = bits;
  // Raises when this storage holds no built tables for the chosen (f, m), before any operation
  // could read them.
  check_table_built(entry->built());
}

N64_SwapTransform::N64_SwapTransform(void* table_storage, const NTT_Parameters& p, u64_t memory, u64_t x,
                                     BasicParallelizer* fw, u64_t t) {
  construct(p, table_storage, memory, x, fw, t);
  length_bits = p.capacity;
  check_table_built(entry->built());
}

void N64_SwapTransform::construct(const NTT_Parameters& p, void* table_storage, u64_t memory, u64_t x,
                                  BasicParallelizer* fw, u64_t t) {
  convolution_bits = p.capacity;
  params = p;
  // These are the f and odd m ranges that N64_LookupTable builds entries for.
  if (table_storage == nullptr || p.f < 3 || p.f > 9 || p.m < 1 || p.m > 7 || (p.m & 1) == 0)
    assertion_failure("Invalid Function Parameters:   ", "", "");
  entry = N64_LookupTable::entry(table_storage, (u32_t)p.f, (u32_t)p.m);
  framework = fw;
  tasks = t;
  min_io = x;
  const s32_t s = (s32_t)entry->row_shift;
  // k must be at least s + 4, so that A is 4 or more and the starting a = A - 2 is at least 2.
  if (p.k < s + 4) InvalidTransformParametersException().fire();
  row_levels = (u32_t)(p.k - s);
  // The most in-memory levels whose buffers fit the limit, but never fewer
  // than the block depth allows (a limit of 0 gives the smallest).
  const u32_t D = std::max<u32_t>(2, entry->dmax > 0 ? (u32_t)entry->dmax : 0);
  // Starts from the most in-memory levels and drops one at a time, each time recomputing
  // scratch_bytes. Each step halves block_buffer_bytes: with U = 1 KiB and A = 20, a = 18 needs 1
  // GiB for that area and a = 17 needs 512 MiB.
  memory_levels = row_levels - 2;
  plan_passes();
  while (memory_levels > D && memory < scratch_bytes) {
    memory_levels--;
    plan_passes();
  }
}

void N64_SwapTransform::plan_passes() {
  // A task count of 0 is taken as 1, so the per-task areas are never sized at zero.
  if (tasks == 0) tasks = 1;
  const u32_t a = memory_levels, A = row_levels;
  const u64_t U = row_bytes();
  // Inner passes of at most nb levels, lowered (not below 3) until one block
  // of 2^(a - nb) rows reaches the minimum transfer.
  u32_t nb = std::max<u32_t>(a / 2, 2);
  while (nb > 3 && min_io > (U << (a - nb))) nb--;
  // The levels outside memory, e, are split into P nearly equal passes when they exceed nb: e = 10
  // and nb = 4 give P = 3 and e' = 3.
  const u32_t e = A - a;
  u32_t P = 1, ep = e;
  if (e > nb) {
    P = (e + nb - 1) / nb;
    ep = e / P;
  }
  // e' is held at 2 or more, also when e is 0 or 1.
  ep = std::max<u32_t>(ep, 2);
  block_levels = nb;
  pass_count = P;
  pass_levels = ep;
  // task_levels is ceil(log2 T), capped at the in-memory levels left above e': T = 6 with a - e' =
  // 5 gives 3, and a below e' gives 0.
  task_levels = std::min<u32_t>(a >= ep ? a - ep : 0, ceil_log2(tasks));

  const u64_t D = entry->dmax > 0 ? (u64_t)entry->dmax : 0;
  block_buffer_bytes = U << (a + 2);
  block_scratch_bytes = tasks * 32 * entry->block_span;
  twiddle_work_bytes = tasks * 320 * ((u64_t)entry->f << D);
  row_area_bytes = tasks * entry->all_primes_stride_bytes;
  seam_bytes = N64_SwapOutputStage::seam_bytes(entry, ep, task_levels);
  // The size of one whole transform: 2^A rows of U bytes.
  transform_bytes = U << A;
  scratch_bytes = block_buffer_bytes + block_scratch_bytes + twiddle_work_bytes + row_area_bytes + seam_bytes + 4096;
}

bool N64_SwapTransform::same_class_parameters(const ftp_t& other) const {
  // other is taken to be an N64_SwapTransform. Only f, m and k are compared, so transforms sized
  // for other memory or task counts still match.
  const N64_SwapTransform& o = static_cast<const N64_SwapTransform&>(other);
  return params.f == o.params.f && params.m == o.params.m && params.k == o.params.k;
}

void N64_SwapTransform::check_redundancy(u64_t top) const { n64_check_redundancy(top, params, entry); }

void N64_SwapTransform::run_forward(const SwapRef& out, const SwapRef& in, upL_t n, u8_t cyclic, void* buffer,
                                    u64_t bytes, StatusLine* status) {
  // The forward transform needs every area but the seam buffer.
  require_buffer("N64_SwapTransform::forward()", bytes,
                 block_scratch_bytes + twiddle_work_bytes + row_area_bytes + block_buffer_bytes);
  // An operand longer than the transform holds would be cut without a word.
  if ((u64_t)n * 32 > convolution_bits) fatal_ConvolutionTooSmall("N64", (u64_t)n * 32, convolution_bits);
  N64_SwapInputStage source;
  make_N64_SwapInputStage(&source, entry);
  char* p = (char*)buffer;
  N64_PassContext context{};
  context.block_scratch = p;
  context.twiddle_work = p + block_scratch_bytes;
  context.row_buffer = p + block_scratch_bytes + twiddle_work_bytes;
  context.cyclic = cyclic;
  context.source = &source;
  // The data buffer starts at the first page boundary after the row area and takes all the rest of
  // the caller's buffer.
  char* data = aligned_4096(p + block_scratch_bytes + twiddle_work_bytes + row_area_bytes);
  const u64_t data_bytes = bytes - (u64_t)(data - p);
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  push_pass_labels(scope, pass_count, "F: ");
  N64_EntryPasses passes(entry);
  // The input length goes to the pipeline in bytes, four per word.
  passes.forward_transform(in, 4 * (u64_t)n, row_bytes(), source.input_bytes_per_row, row_levels, memory_levels,
                           pass_levels, block_levels, out, data, data_bytes, fw, tasks, status, &context);
}

void N64_SwapTransform::forward(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes,
                                StatusLine* status) {
  // forward and forward_c run the same path with cyclic set; only forward_n clears it.
  run_forward(out, in, n, 1, buffer, bytes, status);
}
void N64_SwapTransform::forward_c(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes,
                                  StatusLine* status) {
  run_forward(out, in, n, 1, buffer, bytes, status);
}
void N64_SwapTransform::forward_n(const SwapRef& out, const SwapRef& in, upL_t n, void* buffer, u64_t bytes,
                                  StatusLine* status) {
  run_forward(out, in, n, 0, buffer, bytes, status);
}

void N64_SwapTransform::pointwise_sqr(const SwapRef& out, const SwapRef& in, void* buffer, u64_t bytes,
                                      StatusLine* status) {
  require_buffer("N64_SwapTransform::pointwise_sqr()", bytes,
                 block_scratch_bytes + twiddle_work_bytes + block_buffer_bytes);
  char* p = (char*)buffer;
  N64_PassContext context{};
  context.block_scratch = p;
  context.twiddle_work = p + block_scratch_bytes;
  // The square and the product use only block scratch and twiddle work, so the data buffer starts
  // right after them.
  char* data = aligned_4096(p + block_scratch_bytes + twiddle_work_bytes);
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  scope.push("N64", 'R', 0);
  scope.push("-PS: ", 'R', 1);
  N64_EntryPasses passes(entry);
  // The in-memory step goes over 2^(A - a) blocks of 2^a rows: A = 20 and a = 16 give 16 blocks.
  passes.me_fsqr(row_bytes(), memory_levels, (u64_t)1 << (row_levels - memory_levels), out, in, data,
                 bytes - (u64_t)(data - p), fw, tasks, status, &context);
}

void N64_SwapTransform::pointwise_mul(const SwapRef& a, const SwapRef& b, void* buffer, u64_t bytes,
                                      StatusLine* status) {
  require_buffer("N64_SwapTransform::pointwise_mul()", bytes,
                 block_scratch_bytes + twiddle_work_bytes + block_buffer_bytes);
  char* p = (char*)buffer;
  N64_PassContext context{};
  context.block_scratch = p;
  context.twiddle_work = p + block_scratch_bytes;
  char* data = aligned_4096(p + block_scratch_bytes + twiddle_work_bytes);
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  scope.push("N64", 'R', 0);
  scope.push("-PM: ", 'R', 1);
  N64_EntryPasses passes(entry);
  // Same layout and block count as pointwise_sqr, with two operand files.
  passes.me_fmul(row_bytes(), memory_levels, (u64_t)1 << (row_levels - memory_levels), a, b, data,
                 bytes - (u64_t)(data - p), fw, tasks, status, &context);
}

int N64_SwapTransform::run_inverse(const SwapRef& in, const SwapRef& out, u64_t lo, u64_t hi, int finish, void* buffer,
                                   u64_t bytes, StatusLine* status) {
  // Worker slots are capped at 2^task_levels, the split the seams were sized for: T = 6 with
  // task_levels = 2 gives 4.
  const u64_t slots = std::min<u64_t>(tasks, (u64_t)1 << task_levels);
  require_buffer("N64_SwapTransform::inverse()", bytes,
                 block_scratch_bytes + twiddle_work_bytes + row_area_bytes + seam_bytes + block_buffer_bytes);
  // lo and hi count 32-bit words, so hi*32 bits must fit the convolution.
  if (hi * 32 > convolution_bits) fatal_ConvolutionTooSmall("N64", hi * 32, convolution_bits);
  char* p = (char*)buffer;
  u64_t* seams = (u64_t*)(p + block_scratch_bytes + twiddle_work_bytes + row_area_bytes);
  char* data = aligned_4096((char*)seams + seam_bytes);
  const u64_t Z = bytes - (u64_t)(data - p);
  const u64_t U = row_bytes(), O = output_row_bytes();
  // Two batches of 2^t rows, each with its residues and its words, fit the data
  // buffer.
  u32_t t = 0;
  while (t + 1 <= row_levels - 1 && (2 * (U + O) << (t + 1)) < Z) t++;
  // t rises while two batches of 2^(t+1) rows stay below Z, never past A - 1. U + O = 1 KiB and Z
  // = 1 MiB give t = 8, since 2 KiB*2^9 is not below Z. Without room for even one pair, t falls to
  // 0, which the next check refuses because e' is at least 2.
  if (2 * (U + O) >= Z) t = 0;
  if (t < pass_levels) fatal_error("fpb_t::get_buffer_k(): Buffer is not large enough.");
  // A batch must span at least the in-memory levels as well.
  if (t < memory_levels) fatal_error("ftp_t::inverse_t(): top_bk < bk");

  N64_SwapOutputStage target;
  make_N64_SwapOutputStage(&target, entry, (u32_t)params.k, t, seams, pass_levels, task_levels, row_levels, lo);
  N64_PassContext context{};
  context.block_scratch = p;
  context.twiddle_work = p + block_scratch_bytes;
  context.row_buffer = p + block_scratch_bytes + twiddle_work_bytes;
  // The negacyclic finish clears the cyclic flag; the linear and cyclic finishes set it.
  context.cyclic = finish == 2 ? 0 : 1;
  context.target = &target;
  context.finish = task_levels;
  NoParallelizer serial;
  BasicParallelizer& fw = framework != nullptr ? *framework : serial;
  StatusScope scope(status);
  push_pass_labels(scope, pass_count, "I: ");
  N64_EntryPasses passes(entry);
  const u64_t top = passes.inverse_transform(out, 4 * lo, 4 * hi, U, O, row_levels, memory_levels, pass_levels,
                                             block_levels, in, data, Z, (u64_t)1 << t, fw, slots, status, &context);
  // The row tops are checked before any carry is written, so a coefficient out of range raises
  // first.
  check_redundancy(top);
  // The carries between the regions, over the output file, with the data
  // buffer as scratch.
  const N64_StreamWindow window{out, lo, hi};
  // The carry passes reuse the whole data buffer as Z/4 words.
  u32_t* scratch = (u32_t*)data;
  const upL_t words = (upL_t)(Z / 4);
  if (finish == 0) {
    target.finish_linear_S(window, pass_levels, row_levels - pass_levels, scratch, words);
    return 0;
  }
  // The cyclic and negacyclic finishes need the range to start at 0; inverse_c and inverse_n
  // always pass 0 and convolution_bits/32.
  if (lo != 0) fatal_error("ftp_t::inverse_t(): Cyclic convolution requires: s == 0");
  if (finish == 1) {
    target.finish_cyclic_S(window, pass_levels, row_levels - pass_levels, scratch, words);
    return 0;
  }
  target.finish_negacyclic_S(window, pass_levels, row_levels - pass_levels, scratch, words);
  // Only the negacyclic finish reports a wrap flag; the others answer 0.
  return target.wrap_flag();
}

void N64_SwapTransform::inverse_t(const SwapRef& in, const SwapRef& out, upL_t lo, upL_t hi, void* buffer, u64_t bytes,
                                  StatusLine* status) {
  run_inverse(in, out, lo, hi, 0, buffer, bytes, status);
}
void N64_SwapTransform::inverse_c(const SwapRef& in, const SwapRef& out, void* buffer, u64_t bytes,
                                  StatusLine* status) {
  run_inverse(in, out, 0, convolution_bits / 32, 1, buffer, bytes, status);
}
int N64_SwapTransform::inverse_n(const SwapRef& in, const SwapRef& out, void* buffer, u64_t bytes, StatusLine* status) {
  return run_inverse(in, out, 0, convolution_bits / 32, 2, buffer, bytes, status);
}

void N64_swap_get_memory(u64_t& disk, u64_t& memory, u64_t bits, u64_t min_io, u64_t tasks,
                         const NTT_TuningList& vector) {
  ntt_swap_list_memory<N64_SwapTransform>(disk, memory, vector.entries, vector.count, bits, min_io, tasks,
                                          n64_capacity);
}

void N64_swap_get_memory_crt(u64_t& disk, u64_t& memory, u64_t bits, u64_t min_io, u64_t tasks,
                             const NTT_TuningList& vector) {
  ntt_swap_list_memory_crt<N64_SwapTransform>(disk, memory, vector.entries, vector.count, bits, min_io, tasks,
                                              n64_capacity);
}

}  // namespace kzp
