// Transform lengths of the hybrid NTT: the rows (k, c) of each program's two
// length tables, the record a row expands into, the search for the row of a
// product, and the column levels that keep a column in the cache.
//
// A row names a transform of 2^k points modulo 2^N+1 with N = 32n bits and
// c * 2^k = 4N: w^c is then the principal 2^k-th root of unity (w = sqrt(2) has
// order 4N). Each point takes v = n/2 - 1 words of the operand, so the row
// holds products of up to v * 32 * 2^k bits (the output of a coefficient needs
// its highest residue word and its top word to be zero).
//
// Both programs' tables are here, so that each program's tests can check the
// other's; hnt_build() is this program's.
#pragma once
#include <vector>
#include "platform/types.h"

namespace kzp {

// One row of a length table, 8 bytes of constant data.
struct HNT_LengthRow {
  u32_t k;  // log2 of the points
  u32_t c;  // root exponent
};

// The largest product in bits the HNT multipliers accept.
constexpr u64_t HNT_LIMIT_BITS = 0x7fff0000000ull;

// The capacity of a row in bits: ((c * 2^k) / 256 - 1) * 32 * 2^k.
constexpr u64_t HNT_row_capacity(u32_t k, u32_t c) { return ((((u64_t)c << k) / 256) - 1) * 32 * ((u64_t)1 << k); }

// An exact length of a program's floating-point FFT: m * 2^k points of b bits,
// capacity m * 2^k * b bits.
struct HNT_FftShape {
  u64_t capacity;
  u32_t m;
  u32_t k;
  u32_t b;
};

// What sets one program's transforms apart: its length tables, its cache rule
// and its FFT's exact lengths.
struct HNT_Build {
  const char* name;
  const HNT_LengthRow* primary;
  u64_t primary_rows;
  // Built from the rule on first use: every (k, c) with 8 <= k <= 23, 1 <= c <= 15,
  // n = c * 2^(k-7) a multiple of 4 and, from 24 words on, 32n an exact FFT
  // length; by capacity, up to the first that reaches HNT_LIMIT_BITS.
  std::vector<HNT_LengthRow> extension;
  // A column of points plus its two scratch points must stay below this many
  // bytes: 1 MiB in the 64-bit program, 2 MiB in the 32-bit one.
  u64_t column_limit;
  // The FFT's exact lengths, by capacity.
  std::vector<HNT_FftShape> fft_exact;

  // The exact FFT shape of bits bits; false when the FFT has none.
  bool exact_fft(u64_t bits, HNT_FftShape* shape) const;
};

const HNT_Build& hnt_build_64();
const HNT_Build& hnt_build_32();
// This program's.
const HNT_Build& hnt_build();

// The record a row expands into.
struct HNT_Length {
  u32_t k = 0;
  u32_t c = 0;
  u64_t n = 0;         // point words: c * 2^k / 128
  u64_t stride = 0;    // n + 1
  u64_t v = 0;         // input words per point: n/2 - 1
  u64_t capacity = 0;  // bits: v * 32 * 2^k

  // Fills n, stride, v and capacity from k and c.
  void derive();
  // The row of a product of bits bits: the first of the primary table that holds
  // it, else of the extension table; code -4 when neither has one.
  static HNT_Length find(u64_t bits, const HNT_Build& build = hnt_build());
};

// Copies k and c of the first row of the table whose capacity is at least bits
// into the record; false when no row is.
bool HNT_find_length(HNT_Length& record, u64_t bits, const HNT_LengthRow* table, u64_t rows);

// The column levels R of a (sub-)transform of 2^a points (a >= 4): 2 for a = 4 or
// 5; otherwise the largest R <= a/2 whose 2^R points plus two scratch points,
// (n + 1) * 4 * 2^R + 8n + 8 bytes, stay below the column limit, and 2 when not
// even 8 points do.
u32_t HNT_block_levels(u64_t n, u32_t a, const HNT_Build& build = hnt_build());

// The largest point size 32n in bits over the rows that a product of up to bits
// bits may use: each table walked from row 0 to its first row that holds bits.
u64_t HNT_max_point_bits(u64_t bits, const HNT_Build& build = hnt_build());

// Raises the library's exception with code (no message, "Generic Exception",
// printed and thrown).
[[noreturn]] void HNT_raise(s32_t code);

}  // namespace kzp
