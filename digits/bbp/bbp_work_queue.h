// The threaded sum of one term of a formula: worker threads take chunks of
// the term range from a shared queue, sum each with the kernel outside the
// lock and add the partial sums into one fixed-point total under it.
//
// The chunks handed out depend only on the range and the thread count, never
// on which worker takes which, and fixed-point addition is exact: the total
// does not depend on the order in which the chunks finish.
#pragma once
#include <mutex>
#include "digits/bbp/bbp_formulas.h"
#include "digits/bbp/bbp_kernels.h"
#include "platform/types.h"

namespace kzp {

class StatusLine;

class BBPWorkQueue {
 public:
  const BBPKernel& kernel;
  u64_t mul, add;
  s64_t step, base;
  bool positive;
  s64_t start, end, size;
  u64_t threads;  // 0 counts as 1
  s64_t min_chunk;
  s64_t max_chunk;  // the maximum per thread times threads
  s64_t next;       // first term not handed out yet
  s64_t done = 0;   // terms summed so far
  FixedPointWords sum;
  std::mutex lock;  // guards next, done, sum and the status line

  // Worker stacks: the kernels keep their buffers on the heap, so a small
  // stack lets tens of thousands of workers fit a 32-bit address space.
  static constexpr upL_t WORKER_STACK_BYTES = 64 * 1024;

  BBPWorkQueue(const BBPKernel& kernel, const BBPTerm& term, s64_t start, s64_t end, u64_t threads,
               s64_t max_per_thread = 100000000, s64_t min_chunk = 10000);

  // With the lock held. The size of the next chunk: the rest when fewer than
  // min_chunk terms remain, else the smallest of rest / (2*threads), the rest
  // and max_chunk, and never 0 while terms remain.
  s64_t chunk_size() const;
  // Hands out [first, last) of that size and advances next; 0 when empty.
  s64_t take_chunk(s64_t& first, s64_t& last);

  // Starts the workers (worker i pinned to processor group i), waits for all
  // of them and returns the term's sum. When the system cannot start another
  // thread just now, the next one is started as soon as an earlier one ends:
  // the chunks, and so the sum, stay the same.
  FixedPointWords run(StatusLine& line);
  void worker(u64_t index, StatusLine& line);
};

}  // namespace kzp
