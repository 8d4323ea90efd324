// Table entries of the per-prime-row tables and their builders. Every value is
// an exact residue (128-bit products), every companion floor(w*2^52/p) by the
// Barrett steps of the lane arithmetic, which are exact for canonical w.
#include "multiply/c17/c17_table_entry.h"
#include <cstdint>
#include <cstring>
#include "multiply/c17/c17_diagnostics.h"
#include "multiply/c17/c17_residue.h"
#include "multiply/c17/c17_row_kernels.h"
#include "multiply/ntt_tuning.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {

namespace {

// Every rejected precondition in the builders below ends here; being noreturn, callers go on after
// the check without an else.
[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

// For a prime p and a residue a not divisible by p, a^(p-2) is the inverse by Fermat's little
// theorem.
u64_t inverse_mod(u64_t a, u64_t p) { return c17_pow_exact(a, p - 2, p); }

C17_ScalarPair pair_of(u64_t w, const C17_ScalarConstants& k) { return {w, c17s::C17_companion(w, k)}; }
void set_lane(C17_VectorPair& v, int lane, u64_t w, const C17_ScalarConstants& k) {
  v.w[lane] = w;
  v.c[lane] = c17s::C17_companion(w, k);
}
void set_all(C17_VectorPair& v, u64_t w, const C17_ScalarConstants& k) {
  for (int l = 0; l < 4; l++) set_lane(v, l, w, k);
}
// Writes one prime's scalar constants into a single lane. A prime block repeats one prime in all
// four lanes; a group block gives each lane its own prime.
void set_constants_lane(C17_PrimeConstants& c, int lane, const C17_ScalarConstants& k) {
  c.prime[lane] = k.p;
  c.neg_prime_high[lane] = k.neg_prime_high;
  c.bias[lane] = k.bias;
  c.prime_f64[lane] = k.prime_f64;
  c.prime_recip[lane] = k.prime_recip;
  c.inv104_low[lane] = k.inv104_low;
  c.inv104_high[lane] = k.inv104_high;
}

// Must run after build_prime_block, whose memset would clear these fields. Example m = 3: shift 6,
// R = 192, c = 48, padded 49. A radix outside 1, 3, 5, 7 maps to r = 4 and leaves all three kernel
// pointers null.
void set_row_fields(C17_PrimeBlock* b) {
  const C17_RowGeometry g(b->m);
  b->shift = g.shift;
  b->points = g.points;
  b->vectors = g.vectors;
  b->padded_vectors = g.vectors + 1;
  const u32_t r = b->m == 1 ? 0 : b->m == 3 ? 1 : b->m == 5 ? 2 : b->m == 7 ? 3 : 4;
  static constexpr C17_RowForward fwd[4] = {C17_row_fwd_m1, C17_row_fwd_m3, C17_row_fwd_m5, C17_row_fwd_m7};
  static constexpr C17_RowSquare sqr[4] = {C17_row_sqr_m1, C17_row_sqr_m3, C17_row_sqr_m5, C17_row_sqr_m7};
  static constexpr C17_RowMultiply mul[4] = {C17_row_mul_m1, C17_row_mul_m3, C17_row_mul_m5, C17_row_mul_m7};
  b->row_fwd = r < 4 ? fwd[r] : nullptr;
  b->row_sqr = r < 4 ? sqr[r] : nullptr;
  b->row_mul = r < 4 ? mul[r] : nullptr;
}

// Constants, roots, scale factors, radix factors and level vectors of prime i.
void build_prime_block(C17_PrimeBlock* b, const C17_PrimeSet& set, u32_t i) {
  // The zero fill leaves every level-table pointer null and every radix entry beyond m - 1 zero
  // until the later steps set them.
  std::memset((void*)b, 0, sizeof(*b));
  const u64_t p = set.primes[i];
  if (p < 1) invalid_parameters();
  const u32_t m = set.m, kmax = set.kmax;
  b->prime = p;
  b->m = m;
  b->kmax = kmax;
  b->max_length = (u64_t)m << kmax;
  const C17_ScalarConstants k = c17_scalar_constants(p);
  for (int l = 0; l < 4; l++) set_constants_lane(b->constants, l, k);
  if (((uintptr_t)b & 31) != 0) print_error("Data Misalignment. Possible performance penalty.");

  // The set's root must have order exactly N = m*2^kmax: its N/2-th power is -1.
  const u64_t w = set.roots[i];
  // Example m = 3, kmax = 10: N = 3072, so w^1536 must equal p - 1.
  if (c17_pow_exact(w, b->max_length / 2, p) != p - 1) invalid_parameters();

  set_all(b->pow48, ((u64_t)1 << 48) % p, k);

  // r_k = w^(2^(kmax-k)) of order m*2^k, z_k = r_k^m of order 2^k.
  u64_t r[C17_LEVELS] = {}, ri[C17_LEVELS] = {};
  // Each squaring halves the order, from m*2^L to m*2^(L-1). Example kmax = 2: r2 = w, r1 = w^2,
  // r0 = w^4 of order m.
  r[kmax] = w;
  for (u32_t L = kmax; L > 0; L--) r[L - 1] = c17_mul_exact(r[L], r[L], p);
  for (u32_t L = 0; L <= kmax; L++) {
    ri[L] = inverse_mod(r[L], p);
    const u64_t z = c17_pow_exact(r[L], m, p), zi = c17_pow_exact(ri[L], m, p);
    b->root_fwd[L] = pair_of(r[L], k);
    b->root_inv[L] = pair_of(ri[L], k);
    b->root2_fwd[L] = pair_of(z, k);
    b->root2_inv[L] = pair_of(zi, k);
    const u64_t* roots[2] = {&r[L], &ri[L]};
    C17_VectorPair* vec[2] = {&b->fwd_level_vectors[L], &b->inv_level_vectors[L]};
    for (int dir = 0; dir < 2; dir++) {
      // Lane 0 takes x^4 = x3*x, so one vector multiply advances four consecutive powers at once.
      const u64_t x = *roots[dir], x2 = c17_mul_exact(x, x, p), x3 = c17_mul_exact(x2, x, p);
      set_lane(*vec[dir], 0, c17_mul_exact(x3, x, p), k);
      set_lane(*vec[dir], 1, x, k);
      set_lane(*vec[dir], 2, x2, k);
      set_lane(*vec[dir], 3, x3, k);
    }
  }

  // 1/(m*2^k) from 1/(2m): 1/m = 2/(2m), 1/2 = m/(2m).
  const u64_t inv_m = c17_mul_exact(2, set.inv_2m[i], p), half = c17_mul_exact(m, set.inv_2m[i], p);
  u64_t s = inv_m;
  // Each step multiplies by 1/2, so inv_scale[L] = 1/(m*2^L). Example m = 5, L = 3: 1/40.
  for (u32_t L = 0; L <= kmax; L++, s = c17_mul_exact(s, half, p)) b->inv_scale[L] = pair_of(s, k);

  // omega = r_0 has order m and rho = r_2 has order 4m. For m = 1, r_0 has order 1, so the single
  // radix entry is 1.
  const u64_t omega = r[0], rho = r[2], rho_inv = ri[2];
  const u32_t radix_entries = m > 1 ? m - 1 : 1;
  for (u32_t j = 0; j < radix_entries; j++) {
    set_all(b->radix_powers[j], c17_pow_exact(omega, j + 1, p), k);
    for (int l = 0; l < 4; l++) {
      set_lane(b->radix4_fwd[j], l, c17_pow_exact(rho, (u64_t)l * (j + 1), p), k);
      set_lane(b->radix4_inv[j], l, c17_pow_exact(rho_inv, (u64_t)l * (j + 1), p), k);
    }
  }
  // r_2^m is z_2 of order 4 and r_3^m is z_3 of order 8; lanes get 1, i, 1, i and zeta^0 ..
  // zeta^3.
  const u64_t quarter = c17_pow_exact(r[2], m, p), zeta = c17_pow_exact(r[3], m, p);
  const u64_t quarter_i = inverse_mod(quarter, p), zeta_i = inverse_mod(zeta, p);
  for (int l = 0; l < 4; l++) {
    set_lane(b->quarter_fwd, l, (l & 1) ? quarter : 1, k);
    set_lane(b->quarter_inv, l, (l & 1) ? quarter_i : 1, k);
    set_lane(b->eighth_fwd, l, c17_pow_exact(zeta, l, p), k);
    set_lane(b->eighth_inv, l, c17_pow_exact(zeta_i, l, p), k);
  }
  u32_t bits = 0;
  while (bits < 64 && (p >> bits) != 0) bits++;
  b->prime_mask = bits >= 64 ? ~(u64_t)0 : ((u64_t)1 << bits) - 1;
}

// The power-of-two tables of B levels and the row-level tables of d1 levels.
void build_level_tables(C17_PrimeBlock* b, char* area, u32_t d1, u32_t d2) {
  // Level L of both table kinds reads the roots of level L, which exist only up to kmax. Row
  // levels are built only when d1 > 2, so d1 <= 2 is exempt from the check.
  if (d2 > b->kmax || (d1 > 2 && d1 > b->kmax)) invalid_parameters();
  const C17_ScalarConstants k = c17_scalar_constants(b->prime);
  const u64_t p = b->prime;
  const u64_t pairs = (u64_t)1 << d2;
  // Each scalar pair is 16 bytes, so the two power-of-two tables fill 32*pairs bytes; the row
  // regions start right after them.
  C17_ScalarPair* pow2[2] = {(C17_ScalarPair*)area, (C17_ScalarPair*)area + pairs};
  for (int dir = 0; dir < 2; dir++) {
    C17_ScalarPair** slots = dir == 0 ? b->fwd_pow2_tables : b->inv_pow2_tables;
    const C17_ScalarPair* z = dir == 0 ? b->root2_fwd : b->root2_inv;
    pow2[dir][0] = pair_of(1, k);
    slots[0] = pow2[dir];
    // Levels tile indices 1 .. 2^d2 - 1 after pair 0. Example d2 = 3: level 1 at index 1, level 2
    // at 2..3, level 3 at 4..7.
    for (u32_t L = 1; L <= d2; L++) {
      C17_ScalarPair* level = pow2[dir] + ((u64_t)1 << (L - 1));
      u64_t v = 1;
      for (u64_t j = 0; j < ((u64_t)1 << (L - 1)); j++, v = c17_mul_exact(v, z[L].w, p)) level[j] = pair_of(v, k);
      slots[L] = level;
    }
  }
  if (d1 > 2) {
    const u64_t m = b->m;
    // Each direction's region is 64*m*2^(d1-2) bytes. Levels 3 .. d1 take m*2^(L-3) vectors each,
    // ending at that offset; the first 64*m bytes stay unused.
    char* region[2] = {area + 32 * pairs, area + 32 * pairs + 64 * m * ((u64_t)1 << (d1 - 2))};
    // Level 2 has no table of its own; its slot points at the block's (1, i, 1, i) vector.
    b->fwd_level_tables[2] = &b->quarter_fwd;
    b->inv_level_tables[2] = &b->quarter_inv;
    for (int dir = 0; dir < 2; dir++) {
      C17_VectorPair** slots = dir == 0 ? b->fwd_level_tables : b->inv_level_tables;
      const C17_ScalarPair* r = dir == 0 ? b->root_fwd : b->root_inv;
      for (u32_t L = 3; L <= d1; L++) {
        C17_VectorPair* level = (C17_VectorPair*)(region[dir] + 64 * m * ((u64_t)1 << (L - 3)));
        u64_t v = 1;
        for (u64_t e = 0; e < (m << (L - 3)); e++)
          for (int l = 0; l < 4; l++, v = c17_mul_exact(v, r[L].w, p)) set_lane(level[e], l, v, k);
        slots[L] = level;
      }
    }
  }
  b->row_depth = d1;
  b->block_depth = d2;
}

// Group g from the per-prime blocks of its primes.
void build_group_block(C17_GroupBlock* gb, const C17_PrimeBlock* blocks, u32_t f, u32_t g) {
  std::memset((void*)gb, 0, sizeof(*gb));
  for (int j = 0; j < 4; j++) {
    // Example f = 6: group 1 takes primes 4, 5, 4, 4.
    const u32_t i = 4 * g + j < f ? 4 * g + j : 4 * g;
    const C17_PrimeBlock& b = blocks[i];
    const C17_ScalarConstants k = c17_scalar_constants(b.prime);
    set_constants_lane(gb->constants, j, k);
    // All C17_LEVELS levels are copied; those above kmax are zero from the prime block's memset.
    for (u32_t L = 0; L < C17_LEVELS; L++) {
      set_lane(gb->root_fwd[L], j, b.root_fwd[L].w, k);
      set_lane(gb->root_inv[L], j, b.root_inv[L].w, k);
      set_lane(gb->root2_fwd[L], j, b.root2_fwd[L].w, k);
      set_lane(gb->root2_inv[L], j, b.root2_inv[L].w, k);
    }
  }
}

}  // namespace

u64_t C17_level_tables_size(u32_t m, const C17_DepthPair& depths) {
  const u32_t s = C17_row_shift(m);
  // Block depth 0 still needs pair 0 in both directions (32 bytes), and a shift past 63 falls back
  // to the same 32.
  u64_t first = depths.b < 64 ? (u64_t)32 << depths.b : 0;
  if (first == 0 || first == 32) first = 32;
  const u32_t sa = s + depths.a;
  // Row levels exist only when s + A >= 3, matching build_level_tables. Example m = 3, A = 7, B =
  // 8: 8192 + 384*2^11 = 794624 bytes.
  const u64_t second = sa > 2 && sa - 2 < 64 ? ((u64_t)m * 128) << (sa - 2) : 0;
  return first + second;
}

u64_t C17_table_data_size(const C17_PrimeSet& set, const C17_DepthPair& depths) {
  // Matches the layout build lays out: f prime blocks each with an area, plus ceil(f/4) group
  // blocks (f = 5 gives 2).
  const u64_t f = set.f;
  return f * (sizeof(C17_PrimeBlock) + C17_level_tables_size(set.m, depths)) +
         (((f - 1) >> 2) + 1) * sizeof(C17_GroupBlock);
}

u32_t C17_default_depth(u32_t m) {
  // d starts at 32*(c+1)*2^7. Example m = 7: c = 56, 57*4096 = 233472 <= 262144, one doubling
  // gives 466944, so D = 8.
  u64_t d = (((u64_t)m << C17_row_shift(m)) / 4 + 1) * 4096;
  u32_t D = 7;
  while (d <= 262144) d *= 2, D++;
  return D;
}

u64_t C17_depth_table_bytes(u32_t f, u32_t m, u32_t D) {
  const u32_t s = C17_row_shift(m);
  const u64_t R = (u64_t)m << s;
  // This equals C17_table_data_size for {D - 1, D}: the row levels take 128*m*2^(s+D-3) = 16*R*2^D
  // bytes, present when s + D - 1 >= 3.
  const u64_t T = D + s >= 4 ? R * 16 << D : 0;
  const u64_t pow2 = D < 64 && ((u64_t)32 << D) > 32 ? (u64_t)32 << D : 32;
  return (u64_t)f * (sizeof(C17_PrimeBlock) + pow2 + T) + (((f - 1) >> 2) + 1) * sizeof(C17_GroupBlock);
}

C17_TableEntry& C17_TableEntry::init(const C17_PrimeSet& set, const C17_DepthPair& depths) {
  const u32_t f = set.f;
  static_cast<C17_EntryGeometry&>(*this) = C17_EntryGeometry(f, set.m);
  padded_vectors = vectors + 1;
  padded_vectors_all = f * padded_vectors;
  packed_vectors = (3 * vectors) >> 2;
  packed_stride = f * packed_vectors;
  prime_count_2 = f;
  depth_a = depths.a;
  depth_b = depths.b;
  // Block depth 0 marks an entry without tables and skips the comparison, so {~0, 0} passes.
  if (depth_b != 0 && depth_b < depth_a) invalid_parameters();
  packed_stride_bytes = packed_stride * 32;
  prime_set = &set;
  m = set.m;
  kmax = set.kmax;
  max_length = (u64_t)m << kmax;
  prime_blocks = nullptr;
  group_blocks = nullptr;
  tile_depth = 0;
  if (depth_b != 0) {
    // A block of 2^B rows must hold at least 2^3 rows of every prime; a depth
    // below ceil(log2 f) would leave none.
    const u32_t lf = C17_ceil_log2(f);
    if (depth_b < lf + 3) kz_exception(1, "Buffer is too small.").fire();
    // Example f = 5, B = 8: ceil(log2 5) = 3, B >= 6 holds, tile depth 5.
    tile_depth = depth_b - lf;
  }
  modulus_scale = set.modulus_scale;
  for (u32_t d = 0; d < f; d++) modulus_digits[d] = (double)set.modulus_digits[d];
  for (u32_t d = 0; d < f * f; d++) crt_basis[d] = (double)set.crt_basis[d];
  modulus_top2 = modulus_digits[f - 2] * 0x1p-96;
  modulus_top1 = modulus_digits[f - 1] * 0x1p-48;
  // 24*(f-1) bits per point. Example f = 4, m = 1: 72*128 = 9216.
  row_bits = (24 * (u64_t)f - 24) * points;
  log2_m = C17_ceil_log2(m);
  rows_vectors_b = padded_vectors + (depth_b < 64 ? padded_vectors << depth_b : 0);
  prime_rows_b = depth_b < 64 ? (u64_t)f << depth_b : 0;
  stage_vectors = padded_vectors * f;
  stage_bytes = stage_vectors * 32;
  return *this;
}

char* C17_TableEntry::build(char* X) {
  if (depth_b == 0) {
    prime_blocks = nullptr;
    group_blocks = nullptr;
    return X;
  }
  const u32_t f = prime_count;
  // Level areas are indexed in steps of this size, so every prime uses the same {A, B} geometry.
  const u64_t area = C17_level_tables_size(m, {depth_a, depth_b});
  C17_PrimeBlock* blocks = (C17_PrimeBlock*)X;
  C17_GroupBlock* groups = (C17_GroupBlock*)(X + f * sizeof(C17_PrimeBlock));
  char* areas = (char*)(groups + group_count);
  prime_blocks = blocks;
  // Per prime the order is fixed: build_prime_block zeroes the block and sets the roots,
  // set_row_fields then restores the row fields, and build_level_tables reads root_fwd and
  // root2_fwd.
  for (u32_t i = 0; i < f; i++) {
    build_prime_block(blocks + i, *prime_set, i);
    set_row_fields(blocks + i);
    build_level_tables(blocks + i, areas + i * area, shift + depth_a, depth_b);
  }
  group_blocks = groups;
  // Group blocks copy roots from the finished prime blocks, so they are built last.
  for (u32_t g = 0; g < group_count; g++) build_group_block(groups + g, blocks, f, g);
  return areas + f * area;
}

OwnedBuffer C17_TableEntry::build_owned() {
  // The buffer holds the full table data size even when depth_b is 0; then nothing is built and
  // the null block pointers from init remain.
  OwnedBuffer buffer(aligned_malloc(nullptr, C17_table_data_size(*prime_set, {depth_a, depth_b}), 32));
  if (depth_b != 0) build((char*)buffer.get());
  return buffer;
}

OwnedBuffer C17_make_prime_block(const C17_PrimeSet& set, u32_t index, const C17_DepthPair& depths) {
  const u32_t s = C17_row_shift(set.m);
  OwnedBuffer buffer(aligned_malloc(nullptr, sizeof(C17_PrimeBlock) + C17_level_tables_size(set.m, depths), 32));
  C17_PrimeBlock* b = (C17_PrimeBlock*)buffer.get();
  build_prime_block(b, set, index);
  set_row_fields(b);
  // The level area sits directly after the block; no group blocks are made for a single prime.
  build_level_tables(b, (char*)(b + 1), s + depths.a, depths.b);
  return buffer;
}

void C17_check_redundancy(u64_t word, u32_t k, u32_t m) {
  // The shift names the bit just above m*2^k: k+1 for m = 1, k+2 for m = 3 (3*2^k < 2^(k+2)), k+3
  // for m = 5 or 7. A shift of 64 or more skips the check.
  const u32_t bound_shift = k + (m >= 4 ? 3 : m >= 2 ? 2 : 1);
  if (bound_shift < 64) ntt_check_redundancy(word, (u64_t)1 << bound_shift);
}

void C17_EntryGeometry::print_row(const u64_t* values) const {
  print_s52_vector(values, points);
  Console::newline();
}

// Same as print_row, but R comes from the prime block, so no entry is needed.
void C17_print_block_row(const C17_PrimeBlock* block, const u64_t* values) {
  print_s52_vector(values, block->points);
  Console::newline();
}

}  // namespace kzp
