// corvo's x87 FFT against the 32-bit Karatsuba on the same operands: for each
// length n (32-bit words per operand), the time of an n x n-word product by
// each and their ratio, FFT time / Karatsuba time (below 1: the FFT is
// faster). Single-threaded; each time is the minimum per call over several
// samples, the two sampled alternately so that a noisy moment hurts both alike.
//
// The FFT product is the transform object's (covering shape of the product,
// the operand transforms, the pointwise product and inverse, the packing); the
// table is built once per length, outside the timing, as the program keeps it.
// Every FFT product is compared with Karatsuba's; a difference exits with 1.
// The forward transform of one operand is timed alone too ("fwd"): a product
// is two of them, then the pointwise product with the inverse transform, the
// rounding and the carries ("inv" = FFT - 2 fwd).
//
// vesk builds this program with the x87 FFT and the Karatsuba kernels compiled
// for the x87 unit (-mfpmath=387 -mpc64), so that it measures natively what
// corvo runs under the emulator; corvo builds it as it builds everything.
//
// Usage: x87_bench [--lengths a,b,c] [--samples N] [--quick]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "multiply/fft/x87/x87_transform.h"
#include "multiply/karatsuba.h"
#include "bench/developer/bench_timing.h"
#include "platform/types.h"

using namespace kzp;

namespace {

// The x87 control word: 0x27F is 53-bit precision, round to nearest.
unsigned control_word() {
  unsigned short cw = 0;
#if defined(__i386__) || defined(__x86_64__)
  __asm__ volatile("fnstcw %0" : "=m"(cw));
#endif
  return cw;
}

struct Lengths {
  std::vector<upL_t> n;
  int samples = 7;
  bool quick = false;
};

Lengths parse(int argc, char** argv) {
  Lengths L;
  L.n = {50, 100, 200, 500, 1000, 2000, 5000, 10000, 30000};
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--quick") {
      L.quick = true;
      L.n = {100, 2000};
      L.samples = 1;
    } else if (a == "--samples" && i + 1 < argc) {
      L.samples = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--lengths" && i + 1 < argc) {
      L.n = bench_timing::parse_lengths(argv[++i]);
    } else {
      std::fprintf(stderr, "Usage: x87_bench [--lengths a,b,c] [--samples N] [--quick]\n");
      std::exit(2);
    }
  }
  return L;
}

// Seconds per call of f: enough calls for about 2e-3 s.
template <class F>
double per_call(F&& f) {
  return bench_timing::per_call(f, 2e-3);
}

}  // namespace

int main(int argc, char** argv) {
  const Lengths L = parse(argc, argv);
  const unsigned cw = control_word();
  std::printf("x87 FFT against 32-bit Karatsuba, %s build, x87 control word 0x%03X\n",
              sizeof(void*) == 4 ? "32-bit" : "64-bit", cw & 0xFFFF);
#if defined(__i386__) || (defined(__x86_64__) && !defined(__SSE2_MATH__))
  // The x87 arithmetic assumes 53-bit precision: anything else is no measurement.
  if ((cw & 0x300) != 0x200) {
    std::printf("the x87 unit is not at 53-bit precision\n");
    return 1;
  }
#endif
  std::printf("%10s %14s %14s %10s %10s %10s %12s\n", "words", "Karatsuba us", "FFT us", "FFT/Kar", "fwd us", "inv us",
              "shape");
  std::mt19937_64 rng(7);
  bool all_agree = true;
  for (upL_t n : L.n) {
    std::vector<u32_t> a(n), b(n), want(2 * n), got(2 * n);
    for (u32_t& w : a) w = u32_t(rng());
    for (u32_t& w : b) w = u32_t(rng());
    std::vector<u32_t> kscratch(kzp_kscratch_mul(n) + 64);

    const u64_t bits = 64 * u64_t(n);
    const x87::FFT_Parameters p = x87::FFT_Parameters::for_size(bits);
    const OwnedBuffer table = p.make_table();
    x87::FFT_Transform t(bits, x87::FFT_table_of(table));
    std::vector<u64_t> area((2 * t.buffer_bytes + t.scratch_bytes) / 8 + 8);

    auto karatsuba = [&] { kzb_MULB_c32i_mul(a.data(), n, b.data(), n, want.data(), kscratch.data()); };
    auto fft = [&] { t.mul(got.data(), a.data(), n, b.data(), n, area.data()); };
    char* T = (char*)area.data();
    auto forward = [&] { t.forward(T, a.data(), n, T + 2 * t.buffer_bytes); };
    karatsuba();
    fft();
    if (got != want) {
      std::printf("%10lu: the FFT product differs from Karatsuba's\n", (unsigned long)n);
      all_agree = false;
      continue;
    }
    double tk = 1e30, tf = 1e30, tw = 1e30;
    for (int s = 0; s < L.samples; s++) {
      tk = std::min(tk, per_call(karatsuba));
      tf = std::min(tf, per_call(fft));
      tw = std::min(tw, per_call(forward));
    }
    char shape[32];
    std::snprintf(shape, sizeof(shape), "%ux2^%u:%u", p.m, p.k, p.bits_per_point);
    std::printf("%10lu %14.2f %14.2f %10.3f %10.2f %10.2f %12s\n", (unsigned long)n, tk * 1e6, tf * 1e6, tf / tk,
                tw * 1e6, (tf - 2 * tw) * 1e6, shape);
  }
  std::printf(all_agree ? "all products agree\n" : "some products differ\n");
  return all_agree ? 0 : 1;
}
