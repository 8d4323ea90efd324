/*
 * These routines sit beneath each component benchmark. BenchmarkSetup::make starts a parallelizer
 * and allocates one working block of the memory the user asked for. choose_instances trades
 * instance count for threads per instance until the instances fit in that block.
 * run_transform_benchmark carves the block into every instance's scratch, then every instance's
 * pair of buffers, then every instance's operands, and times concurrent forward-forward-inverse
 * loops. benchmark_ntt_size chains sizing, construction and timing for one NTT size and prints its
 * line.
 */
#include "bench/components/component_bench.h"
#include <vector>
#include "bench/stress/operand_words.h"
#include "platform/system/clocks.h"
#include "platform/console/console.h"
#include "platform/exceptions.h"
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/frameworks.h"
#include "platform/parallel/threads.h"

namespace tarnex {

using namespace kzp;

namespace {
u64_t round64(u64_t bytes) { return (bytes + 63) / 64 * 64; }
}  // namespace

void BenchmarkSetup::make() {
#if defined(TARNEX_X64)
  // With two or more active processor groups the "cilk" parallelizer is used; otherwise a push
  // pool is used.
  if (Threads::active_groups() >= 2)
    framework = make_parallelizer("cilk");
  else
#endif
    framework = std::make_unique<PushPoolParallelizer>();
  framework->start();
  Console::print("Parallelizer: ");
  framework->print_summary(threads);
  Console::newline();
  // The working block holds exactly memory bytes, 64-aligned, and is shared by all instances.
  working.allocate(framework.get(), (upL_t)threads, "Allocating Memory...   ", (upL_t)memory, 64);
  Console::newline();
}

// The search starts at one thread per instance with one instance per thread. Each round that does
// not fit doubles tds and halves inst, adding one instance back when half instances of tds threads
// would leave threads idle. For example, with 6 threads the candidate (inst, tds) pairs are (6,1),
// (3,2), (2,4), (1,8).
bool choose_instances(u64_t memory, u64_t threads, const std::function<u64_t(u64_t)>& per_instance,
                      InstanceSplit& split) {
  split.inst = threads;
  split.tds = 1;
  for (;;) {
    u64_t bytes;
    try {
      bytes = per_instance(split.tds);
    } catch (const InvalidTransformParametersException& e) {
      Console::println_labelled("Skipped ", e.what());
      return false;
    }
    // inst * bytes <= memory, compared without the product
    if (bytes == 0 || split.inst <= memory / bytes) return true;
    if (split.inst == 1) {
      Console::println("Insufficient Memory");
      return false;
    }
    split.tds *= 2;
    const u64_t half = split.inst / 2;
    split.inst = half + (split.tds * half < threads ? 1 : 0);
  }
}

u64_t instance_bytes(const BasicTransform& t) {
  // Each instance needs its scratch, two buffers and its operand words (length_bits / 64 words of
  // 8 bytes), each rounded up to 64 bytes. For example, length_bits 2^20 gives 131072 operand
  // bytes.
  return round64(t.scratch_bytes) + 2 * round64(t.buffer_bytes) + round64(8 * (t.length_bits / 64));
}

u32_t* instance_operands(const BasicTransform& t, void* working, u64_t inst, upL_t w, u64_t i) {
  // Operands start after all inst scratches and buffer pairs; this must match the layout in
  // TransformWorker::scratch and TransformWorker::buffer.
  return (u32_t*)((char*)working + inst * (round64(t.scratch_bytes) + 2 * round64(t.buffer_bytes)) +
                  i * round64(8 * (u64_t)w));
}

namespace {

// One instance's timed loop over its own scratch, buffers and operands.
class TransformWorker : public BasicAction {
 public:
  BasicTransform& t;
  char* working;
  u64_t inst;
  upL_t w;
  double seconds;
  std::vector<double> elapsed;
  std::vector<u64_t> counts;

  TransformWorker(BasicTransform& t, char* working, u64_t inst, upL_t w, double seconds)
      : t(t), working(working), inst(inst), w(w), seconds(seconds), elapsed(inst, 0.0), counts(inst, 0) {}

  char* scratch(u64_t i) const { return working + i * round64(t.scratch_bytes); }
  // Instance i's two buffers are at slots 2i and 2i+1 of the buffer region.
  char* buffer(u64_t i, int which) const {
    return working + inst * round64(t.scratch_bytes) + (2 * i + which) * round64(t.buffer_bytes);
  }
  u32_t* operands(u64_t i) const { return instance_operands(t, working, inst, w, i); }

  void run(u64_t i) override {
    u32_t* X = operands(i);
    u32_t* Y = X + w;
    const WallClock start = WallClock::now();
    u64_t count = 0;
    double spent;
    do {
      t.forward(buffer(i, 0), X, w, scratch(i));
      t.forward(buffer(i, 1), Y, w, scratch(i));
      // The 2w-word product is written at X, covering the regions of both operands.
      t.inverse_fmul(buffer(i, 0), buffer(i, 1), X, 0, 2 * w, scratch(i));
      count++;
      spent = WallClock::seconds(WallClock::now(), start);
    } while (spent < seconds);
    // Each instance writes only its own slot, so no locking is needed.
    elapsed[(upL_t)i] = spent;
    counts[(upL_t)i] = count;
  }
};

}  // namespace

double run_transform_benchmark(BasicTransform& t, u64_t inst, upL_t w, void* working, double seconds) {
  TransformWorker worker(t, (char*)working, inst, w, seconds);
  // Instance i draws its 2w words from sequence position i*2w, so no two instances start on the
  // same words.
  for (u64_t i = 0; i < inst; i++) generate_test_words_u32(worker.operands(i), 2 * w, i * 2 * w);
  Threads::run_threads_with_caller(worker, 0, inst, 0);
  double total_seconds = 0;
  u64_t total_count = 0;
  for (u64_t i = 0; i < inst; i++) {
    total_seconds += worker.elapsed[(upL_t)i];
    total_count += worker.counts[(upL_t)i];
  }
  // The total time divided by inst is the mean wall time per instance, and dividing that by the
  // total count gives the value returned. For example, two instances of 10 s with 100 products
  // each give 20 / 2 / 200 = 0.05.
  return total_seconds / (double)inst / (double)total_count;
}

bool benchmark_ntt_size(BenchmarkSetup& setup, const TransformSize& size,
                        const std::function<u64_t(u64_t tds)>& sizes_only,
                        const std::function<void(u64_t tds, const std::function<void(BasicTransform&)>& run)>& make) {
  Console::print("f = " + std::to_string(size.f) + " | m = " + std::to_string(size.m) +
                 " | k = " + std::to_string(size.k) + " | ");
  InstanceSplit split;
  if (!choose_instances(setup.memory, setup.threads, sizes_only, split)) return false;
  bool fits = true;
  make(split.tds, [&](BasicTransform& t) {
    // The real transform is checked again, since its byte counts may differ from those of the
    // sizing probe.
    if (split.inst > setup.memory / instance_bytes(t)) {
      Console::println("Insufficient Memory");
      fits = false;
      return;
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
  });
  // A false result stops the caller's loop over larger k for this pair.
  return fits;
}

}  // namespace tarnex
