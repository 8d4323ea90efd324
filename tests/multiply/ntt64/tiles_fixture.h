// Test doubles and naive references for the tiles, length-specific kernels and
// column drivers of the 64-bit NTT.
//
// The stage doubles stand in for the real input and output stages: the loader
// copies given residue rows (zeros past the operand's end) and logs the rows
// asked for; the collector keeps every row it is handed (reduced mod p), logs the
// order, spoils the row afterwards (a kernel must not read a row it has handed
// on) and returns a chosen top value per row.
//
// The references are O(n^2) sums with roots taken from the prime sets, not from
// the table: a block of 2^d rows at level g and twiddle index x is
//   Y_r = omega_g^(x k) sum_t X_t [omega_(g+1)^x omega_(d+1)^t] omega_d^(t k),
// k the d-bit reversal of r and the bracket only for negacyclic blocks; a tile
// or column adds the column twiddle rho^(kappa (B R + n)) to point n of row r
// (rho of order R 2^b, kappa = k; negacyclic: order R 2^(b+1), kappa = 2k + 1).
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "multiply/ntt64/n64_tiles.h"
#include "n64_fixture.h"
#include "n64_naive.h"

namespace n64test {

const bool kSmall = sizeof(void*) == 4;

inline u64_t reverse(u64_t x, u32_t bits) {
  u64_t r = 0;
  for (u32_t i = 0; i < bits; i++) r |= ((x >> i) & 1) << (bits - 1 - i);
  return r;
}

struct Buf {
  u64_t* v;
  u64_t n;
  explicit Buf(u64_t words) : v((u64_t*)std::aligned_alloc(64, (words * 8 + 63) / 64 * 64 + 64)), n(words) {
    std::memset(v, 0, words * 8);
  }
  ~Buf() { std::free(v); }
  Buf(const Buf&) = delete;
};

// Roots of prime j of an entry, from the prime set.
struct PrimeRoots {
  u64_t p, g;
  u32_t kmax, m;
  PrimeRoots(const N64_TableEntry* e, u32_t j)
      : p(e->set.get()->primes[j]), g(e->set.get()->roots[j]), kmax(e->set.get()->kmax), m(e->m) {}
  u64_t full(u32_t L) const { return ref_pow(g, 1ull << (kmax - L), p); }  // order m*2^L
  u64_t pow2(u32_t L) const { return ref_pow(full(L), m, p); }             // order 2^L
  u64_t inv(u64_t x) const { return ref_pow(x, p - 2, p); }
};

// Where a block or column sits: level g and twiddle index x of its butterflies,
// and, when twiddled, the column twiddles of (b row levels, column B).
struct Place {
  u32_t g;
  u64_t x;
  bool neg;
  bool twiddled;
  u32_t b;
  u64_t B;
};

// Per-row, per-point factors of the references.
struct RefFactors {
  PrimeRoots pr;
  u32_t d;
  Place pl;
  u64_t R;
  RefFactors(const N64_TableEntry* e, u32_t j, u32_t d_, Place pl_) : pr(e, j), d(d_), pl(pl_), R(e->row_points) {}
  u64_t p() const { return pr.p; }
  // The input weight of row t (1 for cyclic blocks).
  u64_t twist(u64_t t) const {
    if (!pl.neg) return 1;
    return ref_mul(ref_pow(pr.pow2(pl.g + 1), pl.x, pr.p), ref_pow(pr.pow2(d + 1), t, pr.p), pr.p);
  }
  // The output factor of row r at point n, without the sum.
  u64_t out(u64_t r, u64_t n) const {
    u64_t k = reverse(r, d);
    u64_t f = ref_pow(pr.pow2(pl.g), pl.x * k, pr.p);
    if (pl.twiddled) {
      u64_t rho = pr.full(pl.b + (pl.neg ? 1 : 0) + (u32_t)__builtin_ctzll(R / pr.m));
      u64_t kappa = pl.neg ? 2 * k + 1 : k;
      f = ref_mul(f, ref_pow(ref_pow(rho, kappa, pr.p), pl.B * R + n, pr.p), pr.p);
    }
    return f;
  }
};

// Forward reference: in[t][n] (t < 2^d) -> out[r][n] for the given points.
inline std::vector<std::vector<u64_t>> ref_forward(const N64_TableEntry* e, u32_t j, u32_t d, Place pl,
                                                   const std::vector<std::vector<u64_t>>& in,
                                                   const std::vector<u64_t>& points) {
  RefFactors F(e, j, d, pl);
  const u64_t p = F.p(), rows = (u64_t)1 << d, w = F.pr.pow2(d);
  std::vector<std::vector<u64_t>> out(rows, std::vector<u64_t>(e->row_points, 0));
  std::vector<u64_t> tw(rows);
  for (u64_t t = 0; t < rows; t++) tw[t] = F.twist(t);
  for (u64_t r = 0; r < rows; r++) {
    u64_t wk = ref_pow(w, reverse(r, d), p);
    for (u64_t n : points) {
      u64_t s = 0, y = 1;
      for (u64_t t = 0; t < rows; t++, y = ref_mul(y, wk, p))
        s = add_mod(s, ref_mul(ref_mul(in[t][n], tw[t], p), y, p), p);
      out[r][n] = ref_mul(s, F.out(r, n), p);
    }
  }
  return out;
}

// Inverse reference: in[r][n] (forward order) -> out[t][n] = 2^d times what the
// forward reference started from.
inline std::vector<std::vector<u64_t>> ref_inverse(const N64_TableEntry* e, u32_t j, u32_t d, Place pl,
                                                   const std::vector<std::vector<u64_t>>& in,
                                                   const std::vector<u64_t>& points) {
  RefFactors F(e, j, d, pl);
  const u64_t p = F.p(), rows = (u64_t)1 << d, iw = F.pr.inv(F.pr.pow2(d));
  std::vector<std::vector<u64_t>> out(rows, std::vector<u64_t>(e->row_points, 0));
  for (u64_t r = 0; r < rows; r++) {
    u64_t wk = ref_pow(iw, reverse(r, d), p);
    for (u64_t n : points) {
      u64_t y = ref_mul(in[r][n] % p, F.pr.inv(F.out(r, n)), p), z = 1;
      for (u64_t t = 0; t < rows; t++, z = ref_mul(z, wk, p)) out[t][n] = add_mod(out[t][n], ref_mul(y, z, p), p);
    }
  }
  for (u64_t t = 0; t < rows; t++) {
    u64_t itw = F.pr.inv(F.twist(t));
    for (u64_t n : points) out[t][n] = ref_mul(out[t][n], itw, p);
  }
  return out;
}

// The points a test checks: both groups of eight of the first step of the
// running twiddles (every lane), a spread through the row and its last group;
// fewer under qemu.
inline std::vector<u64_t> check_points(const N64_TableEntry* e) {
  std::vector<u64_t> v;
  const u64_t R = e->row_points;
  if (kSmall) {
    for (u64_t n : {0ull, 1ull, 2ull, 3ull, 5ull, 8ull, 13ull}) v.push_back(n);
    v.push_back(R - 1);
    return v;
  }
  for (u64_t n = 0; n < 16; n++) v.push_back(n);
  for (u64_t n = 19; n < R - 8; n += 23) v.push_back(n);
  for (u64_t n = R - 8; n < R; n++) v.push_back(n);
  return v;
}

// Operand rows of residues: row i, prime j, point n.
struct Operand {
  const N64_TableEntry* e;
  u64_t rows, R;
  u32_t f;
  std::vector<u64_t> v;
  Operand(const N64_TableEntry* e_, u64_t rows_, Rng& rng) : e(e_), rows(rows_), R(e_->row_points), f(e_->f) {
    v.resize(rows * f * R);
    for (u64_t i = 0; i < rows; i++)
      for (u32_t j = 0; j < f; j++)
        for (u64_t n = 0; n < R; n++) at(i, j, n) = rng.below(e->set.get()->primes[j]);
  }
  u64_t& at(u64_t i, u32_t j, u64_t n) { return v[(i * f + j) * R + n]; }
  u64_t get(u64_t i, u32_t j, u64_t n) const { return i < rows ? v[(i * f + j) * R + n] : 0; }
};

const u64_t kSpare = 0x5a5a5a5a5a5a5a5aull;

// Input-stage double: load(row, index, scratch).
struct Loader {
  const Operand* op;
  void* expect_scratch;
  std::vector<u64_t> log;
  bool bad_scratch = false;
  void load(u64_t* row, u64_t index, void* scratch) {
    log.push_back(index);
    bad_scratch |= scratch != expect_scratch;
    const N64_TableEntry* e = op->e;
    const u64_t C = e->row_vectors;
    for (u32_t j = 0; j < e->f; j++) {
      u64_t* x = row + j * (C + 1) * 4;
      for (u64_t n = 0; n < e->row_points; n++) x[n] = op->get(index, j, n);
      for (int l = 0; l < 4; l++) x[4 * C + l] = kSpare;
    }
  }
};

// Output-stage double: convert_row(row, index, scratch) -> tops(index).
struct Collector {
  const N64_TableEntry* e;
  void* expect_scratch;
  u64_t end_row;  // rows at or past it are beyond the product: ignored, 0 returned
  std::vector<u64_t> log;
  std::vector<std::vector<u64_t>> rows;  // by index: f*R residues mod p
  bool out_of_range = false, bad_scratch = false, twice = false;
  Collector(const N64_TableEntry* e_, void* scratch, u64_t total_rows, u64_t end)
      : e(e_), expect_scratch(scratch), end_row(end), rows(total_rows) {}
  static u64_t top_of(u64_t index) { return 1ull << (index * 7 % 61); }
  u64_t convert_row(u64_t* row, u64_t index, void* scratch) {
    log.push_back(index);
    bad_scratch |= scratch != expect_scratch;
    const u64_t C = e->row_vectors, R = e->row_points;
    std::vector<u64_t>& keep = rows.at(index);
    twice |= !keep.empty();
    keep.assign(e->f * R, 0);
    for (u32_t j = 0; j < e->f; j++) {
      u64_t p = e->set.get()->primes[j];
      u64_t* x = row + j * (C + 1) * 4;
      for (u64_t n = 0; n < R; n++) {
        out_of_range |= x[n] >= 2 * p;
        keep[j * R + n] = x[n] % p;
        x[n] = ~0ull;  // the stage owns the row now
      }
    }
    return index >= end_row ? 0 : top_of(index);
  }
};

// A slot's scratch: tile buffer, twiddle records, stage scratch.
struct Slot {
  Buf tile, records, stage;
  explicit Slot(const N64_TableEntry* e)
      : tile(e->block_span * 4), records(40 * e->all_primes_rows), stage(e->all_primes_stride * 4) {}
};

// A transform buffer of `rows` rows, filled with a marker that the kernels must
// leave alone where they do not write.
struct Data {
  const N64_TableEntry* e;
  u64_t rows, words;
  Buf buf;
  Data(const N64_TableEntry* e_, u64_t rows_)
      : e(e_), rows(rows_), words(e_->all_primes_vectors * 4), buf(rows_ * e_->all_primes_vectors * 4) {
    for (u64_t i = 0; i < buf.n; i++) buf.v[i] = 0x1234567800000000ull + i;
  }
  u64_t* row(u64_t r) { return buf.v + r * words; }
  u64_t& at(u64_t r, u32_t j, u64_t n) { return buf.v[r * words + j * e->row_vectors * 4 + n]; }
};

}  // namespace n64test
