// The BBP extractor's kernels and threads, in one run:
//
// Kernel: terms per second of one core summing Frac(2^(step*k + base) /
// (mul*k + add)) over a range of Plouffe's first term, against a scalar
// reference written straight from the definition: each 2^e mod m by a
// left-to-right Montgomery power in 64-bit words, its fraction by a 128-bit
// division. Both give 64-bit fractions (the kernel with W = 2 words) and
// their sums must agree up to one unit per term. Times are the minimum over
// samples taken alternately, so that a noisy moment hurts both alike.
//
// Threads: the same term's sum through the extractor's work queue on 1 and
// on T threads (wall time), the speed-up T threads give.
//
// Formulas: a whole computation at an offset with Bellard's formula against
// Plouffe's (wall time on every thread, then the processor time).
//
// Usage: bbp_bench [--quick] [--offset N] [--threads T] [--formula-offset N]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "digits/bbp/bbp_extractor.h"
#include "digits/bbp/bbp_kernels.h"
#include "digits/bbp/bbp_work_queue.h"
#include "platform/console/console.h"
#include "platform/console/status_line.h"

using namespace kzp;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }
double cpu_now() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return (double)u.ru_utime.tv_sec + 1e-6 * (double)u.ru_utime.tv_usec + (double)u.ru_stime.tv_sec +
         1e-6 * (double)u.ru_stime.tv_usec;
}

// Montgomery arithmetic modulo an odd m below 2^63, R = 2^64.
struct Montgomery {
  u64_t m, minus_inverse, one;  // -m^-1 mod R, R mod m
  explicit Montgomery(u64_t modulus) : m(modulus) {
    u64_t x = m;  // m*m = 1 mod 8: 3 bits, doubled by each step
    for (int i = 0; i < 5; i++) x *= 2 - m * x;
    minus_inverse = 0 - x;
    one = (0 - m) % m;
  }
  u64_t reduce(unsigned __int128 t) const {
    const u64_t u = (u64_t)t * minus_inverse;
    const u64_t r = (u64_t)((t + (unsigned __int128)u * m) >> 64);
    return r >= m ? r - m : r;
  }
  u64_t square(u64_t a) const { return reduce((unsigned __int128)a * a); }
};

// 2^e mod m, e >= 1.
u64_t power_of_two_reference(u64_t e, u64_t m) {
  const Montgomery M(m);
  u64_t x = M.one;
  for (int b = 63 - __builtin_clzll(e); b >= 0; b--) {
    x = M.square(x);
    if ((e >> b) & 1) {
      x += x;
      if (x >= m) x -= m;
    }
  }
  return M.reduce(x);
}

// floor(r * 2^64 / m) for r < m: one 128-by-64-bit division instruction.
inline u64_t fraction64(u64_t r, u64_t m) {
  u64_t q, rest;
  __asm__("divq %4" : "=a"(q), "=d"(rest) : "a"((u64_t)0), "d"(r), "rm"(m));
  return q;
}

u64_t reference_sum(u64_t mul, u64_t add, s64_t step, s64_t base, s64_t first, s64_t end) {
  u64_t sum = 0;
  for (s64_t k = first; k < end; k++) {
    const u64_t m = mul * (u64_t)k + add;
    sum += fraction64(power_of_two_reference((u64_t)(step * k + base), m), m);
  }
  return sum;
}

// The same with four terms' powers interleaved, so that the processor overlaps
// their chains of dependent products (the scalar code at its best).
u64_t reference_sum_interleaved(u64_t mul, u64_t add, s64_t step, s64_t base, s64_t first, s64_t end) {
  u64_t sum = 0;
  s64_t k = first;
  for (; k + 4 <= end; k += 4) {
    const Montgomery M[4] = {Montgomery(mul * (u64_t)k + add), Montgomery(mul * (u64_t)(k + 1) + add),
                             Montgomery(mul * (u64_t)(k + 2) + add), Montgomery(mul * (u64_t)(k + 3) + add)};
    u64_t e[4], x[4];
    for (int j = 0; j < 4; j++) {
      e[j] = (u64_t)(step * (k + j) + base);
      x[j] = M[j].one;
    }
    for (int b = 63 - __builtin_clzll(e[0]); b >= 0; b--) {
      for (int j = 0; j < 4; j++) {
        x[j] = M[j].square(x[j]);
        if ((e[j] >> b) & 1) {
          x[j] += x[j];
          if (x[j] >= M[j].m) x[j] -= M[j].m;
        }
      }
    }
    for (int j = 0; j < 4; j++) sum += fraction64(M[j].reduce(x[j]), M[j].m);
  }
  return sum + reference_sum(mul, add, step, base, k, end);
}

u64_t kernel_sum(const BBPKernel& kernel, u64_t mul, u64_t add, s64_t step, s64_t base, s64_t first, s64_t end) {
  FixedPointWords w = kernel.sum(mul, add, step, base, first, end);
  return (u64_t)w[0] << 32 | w[1];
}

bool failed = false;

// A console sink that drops everything: the extractor's report is not wanted.
class Silent : public Console::OutputSink {
 public:
  void write(const char*, upL_t) override {}
  void set_attribute(int) override {}
};

void kernel_against_reference(u64_t offset, s64_t terms, int samples) {
  const u64_t mul = 8, add = 1;
  const s64_t step = -4, base = (s64_t)(4 * offset) + 2;
  const s64_t first = (s64_t)offset / 2, end = first + terms;  // exponents near 2*offset*4
  const BBPKernel kernel(2);
  u64_t a = 0, b = 0, c = 0;
  double best_kernel = 1e30, best_reference = 1e30, best_interleaved = 1e30;
  for (int i = 0; i < samples; i++) {
    double t = now();
    a = kernel_sum(kernel, mul, add, step, base, first, end);
    best_kernel = std::min(best_kernel, now() - t);
    t = now();
    b = reference_sum(mul, add, step, base, first, end);
    best_reference = std::min(best_reference, now() - t);
    t = now();
    c = reference_sum_interleaved(mul, add, step, base, first, end);
    best_interleaved = std::min(best_interleaved, now() - t);
  }
  const u64_t diff = a - b < b - a ? a - b : b - a;
  const bool agree = diff <= (u64_t)terms && b == c;
  if (!agree) failed = true;
  auto rate = [&](double seconds) { return (double)terms / seconds * 1e-6; };
  std::printf("offset %-13llu %-11s %7.2f   reference %6.2f (ratio %5.2f)   interleaved %6.2f (ratio %5.2f)   %s\n",
              (unsigned long long)offset, kernel.kernels.name, rate(best_kernel), rate(best_reference),
              best_reference / best_kernel, rate(best_interleaved), best_interleaved / best_kernel,
              agree ? "sums agree" : "SUMS DIFFER");
}

// Wall and processor seconds of one term's sum through the work queue.
void queue_seconds(u64_t offset, s64_t terms, u64_t threads, double& wall, double& processor) {
  const BBPTerm term{8, 1, -4, (s64_t)(4 * offset) + 2, true};
  const BBPKernel kernel(6);
  StatusLine line(1.0, false, 79);
  BBPWorkQueue queue(kernel, term, 0, terms, threads);
  const double t = now(), c = cpu_now();
  queue.run(line);
  wall = now() - t;
  processor = cpu_now() - c;
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  u64_t offset = 1000000000, formula_offset = 100000000;
  u64_t threads = std::max(1u, std::thread::hardware_concurrency());
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--quick"))
      quick = true;
    else if (!std::strcmp(argv[i], "--offset") && i + 1 < argc)
      offset = std::strtoull(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--threads") && i + 1 < argc)
      threads = std::strtoull(argv[++i], nullptr, 10);
    else if (!std::strcmp(argv[i], "--formula-offset") && i + 1 < argc)
      formula_offset = std::strtoull(argv[++i], nullptr, 10);
  }
  Silent silent;
  Console::set_output_sink(&silent);

  std::printf("Kernel against the scalar Montgomery reference, one core, Mterms/s (%s terms):\n",
              quick ? "3,000" : "1,048,576");
  if (quick) {
    kernel_against_reference(100000, 3000, 1);
  } else {
    for (u64_t o : {offset / 10, offset, offset * 10}) kernel_against_reference(o, 1 << 20, 7);
  }

  const s64_t queue_terms = quick ? 100000 : 200000000;
  std::printf("\nOne term's sum through the work queue, %lld terms at offset %llu:\n", (long long)queue_terms,
              (unsigned long long)offset);
  // On a machine shared with other work the wall speed-up stays below the
  // thread count; processor seconds close to one thread's show that the
  // threads add no work of their own.
  double one, one_cpu, many, many_cpu;
  queue_seconds(offset, queue_terms, 1, one, one_cpu);
  queue_seconds(offset, queue_terms, threads, many, many_cpu);
  std::printf("  1 thread %8.3f s (processor %8.3f s)   %llu threads %8.3f s (processor %8.3f s)   speed-up %5.2f\n",
              one, one_cpu, (unsigned long long)threads, many, many_cpu, one / many);

  const u64_t fo = quick ? 100000 : formula_offset;
  std::printf("\nWhole computations at offset %llu, 32 digits, %llu threads:\n", (unsigned long long)fo,
              (unsigned long long)threads);
  double cpu = cpu_now(), t = now();
  const FixedPointWords plouffe = run_plouffe(fo, 32, threads);
  const double plouffe_wall = now() - t, plouffe_cpu = cpu_now() - cpu;
  cpu = cpu_now();
  t = now();
  const FixedPointWords bellard = run_bellard(fo, 32, threads);
  const double bellard_wall = now() - t, bellard_cpu = cpu_now() - cpu;
  const bool same = plouffe.to_hex().substr(0, 32) == bellard.to_hex().substr(0, 32);
  if (!same) failed = true;
  std::printf("  Plouffe %8.3f s (processor %8.3f s)   Bellard %8.3f s (processor %8.3f s)\n", plouffe_wall,
              plouffe_cpu, bellard_wall, bellard_cpu);
  std::printf("  Bellard / Plouffe: wall %5.3f   processor %5.3f   digits %s\n", bellard_wall / plouffe_wall,
              bellard_cpu / plouffe_cpu, same ? "agree" : "DIFFER");
  Console::set_output_sink(nullptr);
  return failed ? 1 : 0;
}
