// The component stress tester: multiplies a large deterministic operand by
// itself with one algorithm on many threads at once and checks every product
// against the residue of the operand's square modulo 2^61 - 1.
#pragma once
#include <string>
#include <vector>
#include "multiply/catalogue.h"
#include "platform/types.h"

namespace tarnex {

// The most worker threads a test starts.
constexpr kzp::u64_t STRESS_MAX_THREADS = 65536;

class StressTester {
 public:
  kzp::u64_t memory;         // bytes of working memory for the whole test
  kzp::u64_t threads;        // worker threads of each component test
  kzp::u64_t seconds = 120;  // duration of one component test
  bool stop_on_error = true;
  std::vector<bool> enabled;  // one bit per component row, in table order

  // The rows tested; the catalogue's stress components unless a test swaps them.
  const std::vector<kzp::StressComponent>* components;
  // Test hook: stop after this many iterations (0: run until a stop rule fires).
  kzp::u64_t max_iterations = 0;

  // The defaults: 15/16 of the available memory, one thread per processor,
  // 120 seconds per component, stop on error, every row chosen.
  StressTester();

  // The thread count of a request: 0 becomes 1, more than the maximum the maximum.
  void set_threads(kzp::u64_t n);

  bool any_enabled() const;
  void enable_all();
  void disable_all();

  // Chooses the row whose code is given. A row without its algorithm prints
  // "Algorithm <code> is not available." and changes nothing. False when no
  // row has that code.
  bool choose(const std::string& code);

  // The interactive screen; returns after the test it starts has ended, with
  // that test's result (run()).
  bool menu();
  // The continuous test over the chosen rows; returns when a stop rule fires.
  // False when the test could not start (the memory asked for is beyond the
  // address space), found errors, or had nothing to run.
  bool run();
  // Tests one component on the working memory. Answers the number of failures
  // (0: passed or skipped); ran tells whether any product was attempted.
  kzp::u64_t run_component(const kzp::Multiplier64& multiplier, void* working, kzp::u64_t memory_bytes,
                           kzp::u64_t thread_count, kzp::u64_t duration, bool& ran) const;
};

// The shortest product the test runs: it makes an operand of 8 words.
constexpr kzp::u64_t STRESS_MIN_WORDS = 16;

// Bytes a component test with n-word products on T threads needs.
kzp::u64_t stress_memory_need(const kzp::Multiplier64& multiplier, kzp::u64_t n, kzp::u64_t T);
// The product length in words for a component test; 0 (after printing why) when
// not even the shortest fits.
kzp::u64_t find_stress_size(const kzp::Multiplier64& multiplier, kzp::u64_t memory, kzp::u64_t T);

// "Passed" in green or "Failed" in red, then white.
void print_pass_fail(bool passed);

}  // namespace tarnex
