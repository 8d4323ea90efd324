// Drives an output stage over residue rows of known convolution coefficients and
// computes the expected product words by plain shift-and-add of the
// coefficients, independently of the stage's arithmetic.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include "multiply/ntt64/n64_output_stage.h"
#include "n64_naive.h"

namespace n64test {
using namespace kzp;

// The unsigned value of n little-endian words modulo p.
inline u64_t words_mod(const u32_t* w, u64_t n, u64_t p) {
  u64_t r = 0;
  for (u64_t i = n; i-- > 0;) r = add_mod(ref_mul(r, (u64_t)1 << 32, p), w[i] % p, p);
  return r;
}

// A signed coefficient: nw words in two's complement.
using Coeff = std::vector<u32_t>;
inline u64_t coeff_mod(const Coeff& c, u64_t p) {
  if ((s32_t)c.back() >= 0) return words_mod(c.data(), c.size(), p);
  Coeff m(c.size());
  u64_t carry = 1;
  for (size_t i = 0; i < c.size(); i++) {
    u64_t t = (u64_t)(u32_t)~c[i] + carry;
    m[i] = (u32_t)t;
    carry = t >> 32;
  }
  u64_t r = words_mod(m.data(), m.size(), p);
  return r ? p - r : 0;
}
// A small signed coefficient of 2f words.
inline Coeff coeff_of(s64_t v, u32_t f) {
  Coeff c(2 * f, v < 0 ? ~0u : 0u);
  c[0] = (u32_t)v;
  c[1] = (u32_t)((u64_t)v >> 32);
  return c;
}

// The residue rows the stage expects of the coefficients: prime j, point n holds
// coefficient n times the transform length m*2^k, modulo p_j.
using Residues = std::vector<std::vector<u64_t>>;
inline Residues residues_of(const N64_TableEntry* e, const std::vector<Coeff>& coeffs, u32_t k) {
  Residues r(e->f);
  for (u32_t j = 0; j < e->f; j++) {
    const u64_t p = e->set.get()->primes[j];
    const u64_t length = ref_mul(e->m % p, pow_mod(2, k, p), p);
    r[j].resize(coeffs.size());
    for (size_t n = 0; n < coeffs.size(); n++) r[j][n] = ref_mul(coeff_mod(coeffs[n], p), length, p);
  }
  return r;
}

// Sum of coefficient n at 32-bit word (f-1)*n, as `words` words of two's
// complement (enough to hold the total and its sign).
inline std::vector<u32_t> shifted_sum(const std::vector<Coeff>& coeffs, u32_t f, u64_t words) {
  std::vector<u32_t> v(words, 0);
  for (size_t n = 0; n < coeffs.size(); n++) {
    const u64_t at = (f - 1) * (u64_t)n;
    const u32_t ext = (s32_t)coeffs[n].back() < 0 ? ~0u : 0u;
    u64_t carry = 0;
    for (u64_t i = at; i < words; i++) {
      const u64_t idx = i - at;
      const u32_t c = idx < coeffs[n].size() ? coeffs[n][idx] : ext;
      if (idx >= coeffs[n].size() && c == 0 && carry == 0) break;
      u64_t t = (u64_t)v[i] + c + carry;
      v[i] = (u32_t)t;
      carry = t >> 32;
    }
  }
  return v;
}

enum class Finish { Linear, Cyclic, Negacyclic };

// The product of the coefficients as the stage's finish defines it, over H words:
// the words themselves (linear), modulo 2^(32H) - 1 (cyclic, 0 as all zeros) or
// modulo 2^(32H) + 1 (negacyclic, flag set for the value 2^(32H)).
struct Expected {
  std::vector<u32_t> words;
  int flag = 0;
};
inline Expected expected_product(const std::vector<Coeff>& coeffs, u32_t f, u64_t H, Finish fin) {
  const u64_t total = H + 2 * f + 2;
  std::vector<u32_t> v = shifted_sum(coeffs, f, total);
  Expected x;
  if (fin == Finish::Linear) {
    x.words.assign(v.begin(), v.begin() + H);
    return x;
  }
  // value = low + high * 2^(32H), high signed; fold high into low with sign +-1.
  std::vector<u32_t> low(v.begin(), v.begin() + H), high(v.begin() + H, v.end());
  const bool neg = (s32_t)high.back() < 0;
  // |high| as words
  if (neg) {
    u64_t c = 1;
    for (auto& w : high) {
      u64_t t = (u64_t)(u32_t)~w + c;
      w = (u32_t)t;
      c = t >> 32;
    }
  }
  const bool add = (fin == Finish::Cyclic) != neg;  // add |high| or subtract it
  // low +- |high|, then fold the new carry until none is left.
  s64_t carry = 0;
  for (u64_t i = 0; i < H; i++) {
    s64_t t = (s64_t)low[i] + carry + (i < high.size() ? (add ? (s64_t)high[i] : -(s64_t)high[i]) : 0);
    low[i] = (u32_t)t;
    carry = t >> 32;
  }
  const s64_t wrap = fin == Finish::Cyclic ? 1 : -1;
  for (int round = 0; carry != 0 && round < 4; round++) {
    s64_t c = carry * wrap;
    carry = 0;
    for (u64_t i = 0; i < H && c != 0; i++) {
      s64_t t = (s64_t)low[i] + c;
      low[i] = (u32_t)t;
      c = t >> 32;
    }
    carry = c;
  }
  if (fin == Finish::Cyclic) {
    // all ones is the other form of zero
    if (std::all_of(low.begin(), low.end(), [](u32_t w) { return w == ~0u; })) std::fill(low.begin(), low.end(), 0);
  } else if (carry != 0) {
    // value -1 modulo 2^(32H) + 1: 2^(32H), all words zero with the flag
    std::fill(low.begin(), low.end(), 0);
    x.flag = 1;
  }
  x.words = low;
  return x;
}

struct StageResult {
  std::vector<u32_t> words;  // the window
  s32_t finish = 0;
  u64_t top = 0;
  std::string printed;  // console output of the finish
};

// Runs the rows of the residues through a stage of window [lo, hi) and chunk
// shift c (2^L rows, transform exponent k), the chunks spread over `threads`
// threads, each chunk's rows in order; residues are handed lazily (plus p at
// random). Checks that nothing outside the window is written.
inline StageResult run_stage(const N64_TableEntry* e, const Residues& res, u32_t L, u32_t k, u32_t c, u64_t lo,
                             u64_t hi, Finish fin, unsigned threads = 1) {
  const u64_t R = e->row_points, stride = e->row_stride * 4, f = e->f;
  const u64_t guard = 16;
  std::vector<u32_t> out(hi - lo + 2 * guard, 0x5A5A5A5Au);
  std::vector<u64_t> seams(N64_OutputStage::seam_buffer_bytes(e, c) / 8, 0x77);
  N64_OutputStageStorage storage;
  N64_OutputStage* stage =
      make_N64_OutputStage(&storage, e, N64_Window{out.data() + guard, lo, hi}, k, L, seams.data(), c);
  std::atomic<u64_t> top{0};
  const u64_t chunks = (u64_t)1 << c, rows_per_chunk = (u64_t)1 << (L - c);
  auto worker = [&](unsigned t) {
    std::vector<u64_t> X(f * stride), Y(f * R);
    Rng rng(1234 + t);
    u64_t local = 0;
    for (u64_t chunk = t; chunk < chunks; chunk += threads)
      for (u64_t i = chunk * rows_per_chunk; i < (chunk + 1) * rows_per_chunk; i++) {
        for (u64_t j = 0; j < f; j++) {
          const u64_t p = e->set.get()->primes[j];
          for (u64_t n = 0; n < R; n++) X[j * stride + n] = res[j][i * R + n] + (rng.next() & 1 ? p : 0);
          for (u64_t n = R; n < stride; n++) X[j * stride + n] = rng.next();  // spare vector
        }
        local |= stage->convert_row(X.data(), i, Y.data());
      }
    top |= local;
  };
  if (threads == 1) {
    worker(0);
  } else {
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; t++) pool.emplace_back(worker, t);
    for (auto& th : pool) th.join();
  }
  StageResult r;
  testing::internal::CaptureStdout();  // the negacyclic finish may report a wrap
  r.finish = fin == Finish::Linear   ? stage->finish_linear()
             : fin == Finish::Cyclic ? stage->finish_cyclic()
                                     : stage->finish_negacyclic();
  r.printed = testing::internal::GetCapturedStdout();
  r.top = top;
  for (u64_t i = 0; i < guard; i++) {
    EXPECT_EQ(out[i], 0x5A5A5A5Au) << "word written below the window";
    EXPECT_EQ(out[guard + hi - lo + i], 0x5A5A5A5Au) << "word written above the window";
  }
  r.words.assign(out.begin() + guard, out.begin() + guard + (hi - lo));
  return r;
}

}  // namespace n64test
