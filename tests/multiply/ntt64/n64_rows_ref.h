// Textbook reference transforms across the rows of a 64-bit NTT buffer, one prime
// at a time, with roots taken from the prime set by plain powering: the in-place
// radix-2 decimation in frequency (forward) and decimation in time (inverse) over
// 2^a rows of R points, every point of a row at once.
#pragma once
#include <cstdlib>
#include <cstring>
#include <vector>
#include "multiply/ntt64/n64_table.h"
#include "n64_naive.h"

namespace n64test {
using namespace kzp;

// The root of order m*2^t of prime j (inverse: its inverse).
inline u64_t set_root(const N64_TableEntry* e, u32_t j, u32_t t, bool inverse) {
  const N64_PrimeSet* s = e->set.get();
  u64_t p = s->primes[j];
  u64_t r = ref_pow(s->roots[j], 1ull << (s->kmax - t), p);
  return inverse ? ref_pow(r, p - 2, p) : r;
}

// One prime's rows: x[r*R + k] is point k of row r.
using Rows = std::vector<u64_t>;

// In-place DIF over 2^a rows: the sub-transform of 2^d rows uses the root of
// order R*2^d and pairs rows u and u + 2^(d-1) with twiddle w^(u*R + k).
inline void dif_rows(const N64_TableEntry* e, u32_t j, Rows& x, u32_t a) {
  const u64_t p = e->set.get()->primes[j], R = e->row_points, s = e->row_shift;
  for (u32_t d = a; d >= 1; d--) {
    u64_t w = set_root(e, j, (u32_t)s + d, false), half = (u64_t)1 << (d - 1);
    for (u64_t base = 0; base < ((u64_t)1 << a); base += 2 * half)
      for (u64_t u = 0; u < half; u++) {
        u64_t t = ref_pow(w, u * R, p);
        for (u64_t k = 0; k < R; k++, t = ref_mul(t, w, p)) {
          u64_t& X = x[(base + u) * R + k];
          u64_t& Y = x[(base + u + half) * R + k];
          u64_t a0 = X % p, b0 = Y % p;
          X = add_mod(a0, b0, p);
          Y = ref_mul(add_mod(a0, p - b0, p), t, p);
        }
      }
  }
}

// In-place DIT over 2^a rows: row level l pairs rows u and u + 2^(l-1)
// (u mod 2^l < 2^(l-1)), twiddle v^((u mod 2^(l-1))*R + k), v the inverse root
// of order R*2^l. Results fully reduced.
inline void dit_rows(const N64_TableEntry* e, u32_t j, Rows& x, u32_t a) {
  const u64_t p = e->set.get()->primes[j], R = e->row_points, s = e->row_shift;
  for (u32_t l = 1; l <= a; l++) {
    u64_t v = set_root(e, j, (u32_t)s + l, true), half = (u64_t)1 << (l - 1);
    for (u64_t base = 0; base < ((u64_t)1 << a); base += 2 * half)
      for (u64_t u = 0; u < half; u++) {
        u64_t t = ref_pow(v, u * R, p);
        for (u64_t k = 0; k < R; k++, t = ref_mul(t, v, p)) {
          u64_t& X = x[(base + u) * R + k];
          u64_t& Y = x[(base + u + half) * R + k];
          u64_t a0 = X % p, b0 = ref_mul(Y % p, t, p);
          X = add_mod(a0, b0, p);
          Y = add_mod(a0, p - b0, p);
        }
      }
  }
}

// 32-byte aligned zeroed words.
struct Words {
  u64_t* v;
  u64_t n;
  explicit Words(u64_t words) : v((u64_t*)std::aligned_alloc(64, (words * 8 + 63) / 64 * 64 + 64)), n(words) {
    std::memset(v, 0, words * 8 + 64);
  }
  ~Words() { std::free(v); }
  Words(const Words&) = delete;
};

// Rows of prime j out of / into a transform buffer (rows of f*C vectors).
inline Rows get_rows(const N64_TableEntry* e, const u64_t* T, u32_t j, u64_t rows) {
  Rows x(rows * e->row_points);
  for (u64_t r = 0; r < rows; r++)
    std::memcpy(&x[r * e->row_points], T + (r * e->f + j) * e->row_vectors * 4, e->row_points * 8);
  return x;
}

// The forward row kernel of prime j on every row of x (its own result, which
// the row-kernel tests check against the naive transform).
inline Rows row_forward(const N64_TableEntry* e, u32_t j, const Rows& x) {
  const N64_PrimeBlock* pb = e->prime_block(j);
  const u64_t R = e->row_points;
  Words work(R + 4), out(R);
  Rows y(x.size());
  for (u64_t r = 0; r < x.size() / R; r++) {
    std::memcpy(work.v, &x[r * R], R * 8);
    pb->forward_kernel()(pb, work.v, out.v);
    std::memcpy(&y[r * R], out.v, R * 8);
  }
  return y;
}
// The square (b null) or product row kernel of prime j on every row, reduced.
inline Rows row_inverse(const N64_TableEntry* e, u32_t j, const Rows& x, const Rows* b) {
  const N64_PrimeBlock* pb = e->prime_block(j);
  const u64_t R = e->row_points, p = pb->p;
  Words work(R + 4), in(R), in2(R);
  Rows y(x.size());
  for (u64_t r = 0; r < x.size() / R; r++) {
    std::memcpy(in.v, &x[r * R], R * 8);
    if (b) {
      std::memcpy(in2.v, &(*b)[r * R], R * 8);
      pb->multiply_kernel()(pb, work.v, in.v, in2.v);
    } else {
      pb->square_kernel()(pb, work.v, in.v);
    }
    for (u64_t k = 0; k < R; k++) y[r * R + k] = work.v[k] % p;
  }
  return y;
}

}  // namespace n64test
