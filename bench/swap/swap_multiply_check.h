// Test Swap Multiply: before a computation of N digits, a square or product of
// two N-digit numbers in swap files with the swap multiplier such a
// computation would use, checked by hashes modulo 2^61 - 1 (the product's
// residue against the product of the operands' residues).
#pragma once
#include <functional>
#include <memory>
#include "multiply/lookup_tables.h"
#include "multiply/swap_multiplier.h"
#include "platform/parallel/parallel.h"
#include "platform/console/status_line.h"
#include "platform/types.h"
#include "storage/raid/raid_descriptor.h"

namespace tarnex {

// The whole feature as the Advanced Options menu starts it: the notice, the
// settings screen, the run, the teardown.
void test_swap_multiply();

class SwapMultiplyTest {
 public:
  int type = 0;  // 0 square, 1 multiply (both N x N -> 2N)
  kzp::u64_t digits = 1000000000;
  kzp::u64_t words;  // 64-bit words of each operand
  kzp::u64_t min_io = 0x40000;
  kzp::u64_t tasks;
  kzp::u64_t working_memory = 0;
  kzp::u64_t table_memory = 0;
  kzp::u64_t buffer_memory = 0x4000000;
  kzp::u64_t fixed_memory = 0;
  kzp::u64_t memory_needed;
  kzp::u64_t disk_needed = 0;
  std::unique_ptr<kzp::BasicParallelizer> framework;
  kzp::RaidFileDescriptor swap;
  const kzp::SwapMultiplier* algorithm = nullptr;
  std::unique_ptr<kzp::ftp_t> transform;
  kzp::StatusLine status{1.0, false, 79};
  // A run has taken the swap paths: their folders are the test's to tidy.
  bool paths_used = false;
  // Test hook: runs on the product file before it is hashed.
  std::function<void(kzp::SwapFile&)> before_hashing;

  SwapMultiplyTest();
  ~SwapMultiplyTest();

  // The settings loop; returns after a run.
  void menu();
  // The screen; true when the test may start.
  bool print_settings();
  void ask_type();
  void ask_digits();
  // The 64-bit words of an operand of n digits.
  static kzp::u64_t words_for(kzp::u64_t digits);
  // The first row of "Swap: 64-bit Word" that serves the product.
  void select_default_algorithm();
  // Rebuilds the transform and the memory and disk figures (over built tables
  // when given).
  void set_digits(const kzp::LookupTables* tables);
  // Reserves memory and buffers and runs the test. Answers whether it passed.
  bool run();
  bool run_square(void* buffer, kzp::u64_t bytes);
  bool run_multiply(void* buffer, kzp::u64_t bytes);

  // The operand writer: n test words from seed on into the stream's file from
  // its position, generated on a second thread while the last block is written.
  struct OperandStream {
    kzp::SwapFile* file = nullptr;
    kzp::u64_t position = 0;
  };
  static void write_operand(OperandStream& stream, kzp::u64_t n, kzp::u64_t seed, kzp::u64_t* buffer,
                            kzp::u64_t buffer_words, kzp::StatusLine* status);
};

}  // namespace tarnex
