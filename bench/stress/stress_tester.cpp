#include "bench/stress/stress_tester.h"
#include <sys/resource.h>
#include <atomic>
#include <cstring>
#include <memory>
#include "bench/stress/operand_words.h"
#include "multiply/lookup_tables.h"
#include "platform/memory/allocators.h"
#include "platform/system/clocks.h"
#include "platform/console/console.h"
#include "platform/exceptions.h"
#include "platform/parallel/framework_registry.h"
#include "platform/parallel/frameworks.h"
#include "platform/hashes/hash61.h"
#include "platform/memory/large_heap.h"
#include "multiply/lookup_storage.h"
#include "multiply/mul_context.h"
#include "platform/system/os_info.h"
#include "platform/parallel/threads.h"
#include "platform/console/terminal.h"

namespace tarnex {

using namespace kzp;

namespace {

u64_t up64(u64_t x) { return x > ~u64_t(0) - 63 ? ~u64_t(0) : (x + 63) & ~u64_t(63); }
u64_t sat_add(u64_t a, u64_t b) { return a > ~u64_t(0) - b ? ~u64_t(0) : a + b; }
u64_t sat_mul(u64_t a, u64_t b) { return b != 0 && a > ~u64_t(0) / b ? ~u64_t(0) : a * b; }

// Operand words of an n-word product: half of it, whole cache lines.
u64_t operand_words(u64_t n) { return (n / 2) & ~u64_t(7); }

// Residue modulo 2^61 - 1 of a little-endian word array.
u64_t residue(const u64_t* words, upL_t n) { return hash61_words64(words, n, 0); }

// Lowers the whole process to the idle class; threads started later inherit it.
void set_idle_priority() { setpriority(PRIO_PROCESS, 0, 19); }

// What the worker threads of one component test share.
struct StressShared {
  const Multiplier64* multiplier = nullptr;
  const LookupTables* tables = nullptr;
  const u64_t* operand = nullptr;
  char* regions = nullptr;
  u64_t region_bytes = 0;
  u64_t operand_words = 0;
  double seconds = 0;
  std::vector<u64_t> iterations;
  std::atomic<u64_t> errors{0};
};

class StressWorker : public BasicAction {
 public:
  explicit StressWorker(StressShared& shared) : s_(shared) {}

  void run(u64_t t) override {
    Threads::pin_to_group(t);
    const u64_t f = s_.operand_words;
    char* region = s_.regions + t * s_.region_bytes;
    u64_t* product = reinterpret_cast<u64_t*>(region);

    MulContext ctx;
    ctx.tables = s_.tables;
    ctx.framework = &static_no_parallelizer;
    ctx.tasks = 1;
    ctx.scratch = region + 16 * f;
    ctx.scratch_bytes = (upL_t)(s_.region_bytes - 16 * f);

    // The expected residue comes from the operand alone, never from an
    // algorithm's product: (a mod p)^2 = a^2 (mod p).
    u64_t expected = residue(s_.operand, (upL_t)f);
    mulmod61(expected, expected);

    WallClock start = WallClock::now();
    u64_t count = 0;
    // At least one product is always checked, whatever the duration.
    do {
      if (s_.errors.load() != 0) break;
      try {
        s_.multiplier->mul(ctx, product, s_.operand, (upL_t)f, s_.operand, (upL_t)f);
      } catch (const kz_exception&) {
        s_.errors.fetch_add(1);
        break;
      }
      if (residue(product, (upL_t)(2 * f)) != expected) {
        s_.errors.fetch_add(1);
        break;
      }
      count++;
    } while (WallClock::seconds(WallClock::now(), start) < s_.seconds);
    s_.iterations[t] = count;
  }

 private:
  StressShared& s_;
};

// "Preparing ..." and "Running Test: ..." stand on the line only until the
// result replaces them. Off a terminal a carriage return cannot take them back:
// they are left out, so a log holds one line per result.
void print_progress(const std::string& text) {
  if (Terminal::stdout_is_terminal()) Console::print(text);
}
void clear_console_line() {
  if (Terminal::stdout_is_terminal()) Console::clear_line(79);
}

}  // namespace

void print_pass_fail(bool passed) {
  if (passed)
    Console::print("Passed", 'G');
  else
    Console::print("Failed", 'R');
  Console::set_colour('w');
}

//  Settings

StressTester::StressTester() : components(&stress_components()) {
  u64_t available = Environment::available_physical_memory();
  if (available > Environment::MEMORY_CAP) available = Environment::MEMORY_CAP;
  memory = available / 16 * 15;
  threads = Threads::active_processors();
  if (threads == 0) threads = 1;
  enabled.assign(components->size(), true);
}

void StressTester::set_threads(u64_t n) { threads = n == 0 ? 1 : n > STRESS_MAX_THREADS ? STRESS_MAX_THREADS : n; }

bool StressTester::any_enabled() const {
  for (upL_t i = 0; i < components->size(); i++)
    if (enabled[i] && (*components)[i].multiplier != nullptr) return true;
  return false;
}

void StressTester::enable_all() { enabled.assign(components->size(), true); }
void StressTester::disable_all() { enabled.assign(components->size(), false); }

bool StressTester::choose(const std::string& code) {
  for (upL_t i = 0; i < components->size(); i++) {
    const StressComponent& row = (*components)[i];
    if (code != row.code) continue;
    if (row.multiplier != nullptr)
      enabled[i] = true;
    else
      Console::println("Algorithm " + code + " is not available.");
    return true;
  }
  return false;
}

//  Sizing

u64_t stress_memory_need(const Multiplier64& multiplier, u64_t n, u64_t T) {
  u64_t scratch = multiplier.get_memory((upL_t)n, (upL_t)T);
  LookupTableSet set;
  multiplier.reserve_table(set, sat_mul(64, n));
  u64_t tables = set.get_memory();
  u64_t regions = sat_mul(up64(sat_add(scratch, sat_mul(8, n))), T);
  // 64 more bytes: the operand starts on a cache line behind the tables.
  return up64(sat_add(sat_add(sat_add(regions, sat_mul(4, n)), tables), 64));
}

u64_t find_stress_size(const Multiplier64& multiplier, u64_t memory, u64_t T) {
  u64_t hi = 256;
  for (;;) {
    hi *= 2;
    if (multiplier.limit / 64 < hi) {
      hi = multiplier.limit / 64 + 1;
      break;
    }
    if (stress_memory_need(multiplier, hi, T) >= memory) break;
  }
  u64_t lo = 1;
  while (hi - lo > 1) {
    u64_t mid = lo + (hi - lo) / 2;
    if (stress_memory_need(multiplier, mid, T) > memory)
      hi = mid;
    else
      lo = mid;
  }
  // Below the shortest product the operand would be empty, and its product
  // would prove nothing.
  if (lo >= STRESS_MIN_WORDS && stress_memory_need(multiplier, lo, T) <= memory) return lo;
  Console::print(std::string(multiplier.code) + " Test: ");
  Console::println("Insufficient memory to run this test.", 'R');
  Console::set_colour('w');
  return 0;
}

//  Component test

u64_t StressTester::run_component(const Multiplier64& multiplier, void* working, u64_t memory_bytes, u64_t thread_count,
                                  u64_t duration, bool& ran) const {
  ran = false;
  const u64_t b = find_stress_size(multiplier, memory_bytes, thread_count);
  if (b == 0) return 0;
  ran = true;
  const u64_t S = multiplier.get_memory((upL_t)b, (upL_t)thread_count);
  const std::string code = multiplier.code;

  print_progress("Preparing " + code + " Test...");
  std::memset(working, 0, (size_t)memory_bytes);

  LookupTableSet set;
  multiplier.reserve_table(set, 64 * b);
  auto entry = std::make_unique<LookupTableEntry>();
  char* end = LookupTableBuffer::build(*entry, working, set);
  u64_t* operand = reinterpret_cast<u64_t*>(((upL_t)end + 63) & ~upL_t(63));
  const u64_t f = operand_words(b);
  generate_test_words(operand, (upL_t)f, 0);

  StressShared shared;
  shared.multiplier = &multiplier;
  shared.tables = &entry->tables;
  shared.operand = operand;
  shared.regions = reinterpret_cast<char*>(operand + f);
  shared.region_bytes = up64(S + 8 * b);
  shared.operand_words = f;
  shared.seconds = (double)duration;
  shared.iterations.assign((size_t)thread_count, 0);

  clear_console_line();
  WallClock start = WallClock::now();
  StressWorker worker(shared);
  u64_t errors = 0;
  // Each worker runs for the whole duration on its own clock; the loop only
  // starts them again when they all came back early.
  do {
    print_progress("Running Test: " + code + "...");
    Threads::run_threads(worker, 0, thread_count, -1);
    errors = shared.errors.load();
    clear_console_line();
  } while (errors == 0 && WallClock::seconds(WallClock::now(), start) < (double)duration);
  double elapsed = WallClock::seconds(WallClock::now(), start);

  // A test passes only on products it has actually checked.
  u64_t checked = 0;
  for (u64_t c : shared.iterations) checked += c;
  if (errors == 0 && checked == 0) errors = 1;

  Console::print(code + " Test: ");
  print_pass_fail(errors == 0);
  Console::print("  Test Time: ");
  Console::println_seconds(elapsed, 'T');
  return errors;
}

//  Continuous test

bool StressTester::run() {
  // A working memory beyond the address space could only be reserved in part.
  if (!Environment::check_address_space(0, memory)) return false;
  set_idle_priority();
  default_allocator->prepare();
  Console::newline();
  WallClock start = WallClock::now();
  Console::println("Starting Continuous Stress-Test...\n");

  LargeHeapBuffer working;
  {
    PushPoolParallelizer framework;
    // The pages are touched by a quarter as many workers as the task count
    // (a computation's task count is a multiple of its threads): every
    // thread of the test touches its share.
    working.allocate(&framework, (upL_t)threads * 4, "Reserving Working Memory...         ", (upL_t)memory, 4096);
    Console::newline();
  }

  bool passed = true;
  for (u64_t i = 0; max_iterations == 0 || i < max_iterations; i++) {
    Console::print_labelled_commas_u("Iteration", i, 'Y');
    Console::print("  Total Elapsed Time: ", 'w');
    Console::println_seconds(WallClock::seconds(WallClock::now(), start), 'G');

    u64_t errors = 0;
    bool any_ran = false;
    for (upL_t r = 0; r < components->size(); r++) {
      const StressComponent& row = (*components)[r];
      if (!enabled[r] || row.multiplier == nullptr) continue;
      bool ran = false;
      errors += run_component(*row.multiplier, working.data, memory, threads, seconds, ran);
      any_ran |= ran;
    }
    Console::newline();

    // An iteration that tested nothing would repeat forever without testing.
    if (!any_ran) {
      Console::println("Nothing was run. Stopping test...", 'Y');
      Console::println("", 'w');
      passed = false;
      break;
    }
    if (errors != 0) passed = false;
    if (errors != 0 && stop_on_error) {
      Console::println("Errors encountered. Stopping test...", 'R');
      Console::println("", 'w');
      break;
    }
  }
  working.release();
  return passed;
}

}  // namespace tarnex
