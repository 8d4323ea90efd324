// The component multiplication benchmarks: one transform algorithm at a time
// over a ladder of sizes, each size timed with the threads split into
// instances (each instance multiplying on its own) and tasks per instance,
// as many instances as the working memory holds. Also the basecase product's
// rate for small operands. No menu starts them: the program component_bench
// runs one member by name.
#pragma once
#include <functional>
#include <memory>
#include <vector>
#include "multiply/hnt/hnt_parameters.h"
#include "multiply/multiplier.h"
#include "platform/memory/guarded_block.h"
#include "platform/memory/large_heap.h"
#include "platform/parallel/parallel.h"
#include "platform/types.h"

namespace tarnex {

using kzp::u32_t;
using kzp::u64_t;
using kzp::upL_t;

// A thread count beyond this is refused by the prompt: the instances, their
// memory and the doubling of the tasks stay far from wrapping.
constexpr u64_t MAX_BENCH_THREADS = 65536;

// The answers of one run and what they make: the framework of the instances'
// own parallel work and the working memory that every size reuses.
class BenchmarkSetup {
 public:
  u64_t memory = 0;   // bytes of working memory
  u64_t threads = 1;  // 1 .. MAX_BENCH_THREADS
  double seconds = 0;
  std::unique_ptr<kzp::BasicParallelizer> framework;
  kzp::LargeHeapBuffer working;

  // Prints the framework's summary and reserves the working memory.
  void make();
};

// Reads the memory ("Bytes: ", with units), the threads and the seconds.
void read_setup(BenchmarkSetup& setup);

// The split of the threads: tds tasks in each of inst instances.
struct InstanceSplit {
  u64_t tds = 1;
  u64_t inst = 1;
};

// Starts at (1, threads) and halves the instances (doubling the tasks) until
// inst instances of per_instance(tds) bytes fit the memory. per_instance may
// throw InvalidTransformParametersException: "Skipped: " and its text are
// printed. "Insufficient Memory" when one instance does not fit. False on
// either failure.
bool choose_instances(u64_t memory, u64_t threads, const std::function<u64_t(u64_t tds)>& per_instance,
                      InstanceSplit& split);

// The working memory of one instance of a transform: its scratch, two
// transform buffers and two operands of length/64 32-bit words, each area
// rounded up to 64 bytes.
u64_t instance_bytes(const kzp::BasicTransform& t);

// The operands of instance i in the working memory of run_transform_benchmark:
//
//   | scratch 0 | .. | scratch inst-1 | A0 B0 | .. | A(inst-1) B(inst-1) | operands 0 | .. |
//
// every area rounded up to 64 bytes; X (w words) then Y (w words), which the
// product (2w words) overwrites.
u32_t* instance_operands(const kzp::BasicTransform& t, void* working, u64_t inst, upL_t w, u64_t i);

// Times products of two w-word operands (32-bit words) with inst instances
// for at least `seconds` each; answers the wall time per product at the
// instances' combined rate. The working memory must hold inst instances.
double run_transform_benchmark(kzp::BasicTransform& t, u64_t inst, upL_t w, void* working, double seconds);

// A size of an NTT-like algorithm: prime count, radix, power of two and the
// product capacity in bits ((f-1)*W*m*2^(k-1) for residues of W bits).
struct TransformSize {
  u32_t f, m, k;
  u64_t capacity;
  u64_t footprint(u32_t W) const { return ((u64_t)f * W * m) << k; }
};

// One line of an NTT-like member, "f = .. | m = .. | k = .. | " first: the
// instances chosen with the sizes-only transform of tds tasks, then `make`
// builds the transform over its tables (which it keeps alive) and the timed
// products print their line. False when the size does not fit the memory.
bool benchmark_ntt_size(
    BenchmarkSetup& setup, const TransformSize& size, const std::function<u64_t(u64_t tds)>& sizes_only,
    const std::function<void(u64_t tds, const std::function<void(kzp::BasicTransform&)>& run)>& make);

// Sorts by capacity (then f) and drops every size whose footprint is larger
// than that of some size of larger capacity after it.
void sort_and_prune(std::vector<TransformSize>& sizes, u32_t W);
// Every N64 size of the benchmark's (f, m) pairs, sorted and pruned.
std::vector<TransformSize> list_n64_sizes();
// The N64 (f, m) pairs: f = 5 .. 9, each with m = 1, 3, 5, 7.
std::vector<TransformSize> n64_pairs();
// Every N32 size of the benchmark's 17 (f, m) pairs, sorted and pruned.
std::vector<TransformSize> list_n32_sizes();
std::vector<TransformSize> n32_pairs();

// A lookup table of the N64 tuning lists' first rows and the size's own row,
// built in a guarded heap block.
kzp::OwnedBuffer build_n64_size_table(const TransformSize& size);
// The same for the N32 tuning lists and the size's row.
kzp::OwnedBuffer build_n32_size_table(const TransformSize& size);

// The rows of this program's HNT length tables by rising capacity: the primary
// table, then the extension rows past its last capacity.
std::vector<kzp::HNT_Length> list_hnt_sizes();

// The members: prompts, then every size.
void prompt_n64_benchmark();
void prompt_n32_benchmark();
void prompt_hnt_benchmark();
// Every VST size of its 24 (f, m) pairs, sorted and pruned, and the member.
std::vector<TransformSize> list_vst_sizes();
void prompt_vst_benchmark();
#if defined(TARNEX_X64)
void prompt_fft_benchmark();
// Every C17 size of its 24 (f, m) pairs, sorted and pruned, and the member.
std::vector<TransformSize> list_c17_sizes();
void prompt_c17_benchmark();
#endif
void bench_mul1(upL_t n);
void bench_mul1_u32(upL_t n);
void bench_mul1_all();

}  // namespace tarnex
