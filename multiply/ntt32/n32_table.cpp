/*
 * Builds the constant tables of the 32-bit NTT for each enabled prime set, inside one
 * caller-supplied buffer. N32_LookupTable::configure picks which (f, m) rows are enabled and at
 * what depth, and get_size totals their bytes. build then runs two passes: init fills every
 * entry's sizes and CRT constants, and N32_TableEntry::build lays out, for each enabled entry, f
 * prime blocks, then ceil(f/8) group blocks, then f twiddle areas, advancing a cursor. Inside a
 * prime block the chains must be built first, because the radix roots, lane twiddles, power
 * tables, twiddle rows and group tables are all read from them. All modular products go through
 * PrimeMath's companion rule, which reads the header that fill_header wrote.
 */
#include "multiply/ntt32/n32_table.h"
#include <cstring>
#include <mutex>
#include "multiply/ntt32/n32_kernels.h"
#include "multiply/ntt32/n32_residue.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {

// These asserts pin the byte layout of the blocks, so a change to the structures that moves any
// listed field stops the build here.
static_assert(sizeof(N32_ModulusHeader) == 224);
static_assert(offsetof(N32_PrimeBlock, prime) == 224);
static_assert(offsetof(N32_PrimeBlock, max_points) == 240);
static_assert(offsetof(N32_PrimeBlock, bit_mask) == 256);
static_assert(offsetof(N32_PrimeBlock, pow32) == 288);
static_assert(offsetof(N32_PrimeBlock, lane_tw_fwd) == 352);
static_assert(offsetof(N32_PrimeBlock, radix_roots) == 736);
static_assert(offsetof(N32_PrimeBlock, norm) == 1888);
static_assert(offsetof(N32_PrimeBlock, vec_tw_fwd) == 2144);
static_assert(offsetof(N32_PrimeBlock, scalar_rows_inv) == 2912);
static_assert(offsetof(N32_PrimeBlock, pow16_fwd) == 3168);
static_assert(offsetof(N32_PrimeBlock, pow16_inv) == 7264);
static_assert(offsetof(N32_PrimeBlock, chain_a) == 11360);
static_assert(offsetof(N32_PrimeBlock, chain_d) == 12128);
static_assert(offsetof(N32_PrimeBlock, row_shift) == 12384);
static_assert(offsetof(N32_PrimeBlock, row_points) == 12392);
static_assert(offsetof(N32_PrimeBlock, row_forward) == 12416);
static_assert(sizeof(N32_PrimeBlock) == N32_PRIME_BLOCK_BYTES);
static_assert(offsetof(N32_GroupBlock, tables) == 224);
static_assert(sizeof(N32_GroupBlock) == N32_GROUP_BLOCK_BYTES);

namespace {

[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

// The arithmetic of one prime as the table builders do it: products with the
// companion rule, no division.
struct PrimeMath {
  // All three values come from lane 0 of the block's header, so fill_header must have run on the
  // block before a PrimeMath is made from it.
  u32_t p, rlo, rhi;
  explicit PrimeMath(const N32_PrimeBlock* b)
      : p(b->header.p.l[0]), rlo(b->header.recip_lo.l[0]), rhi(b->header.recip_hi.l[0]) {}
  u32_t comp(u32_t x) const { return n32_companion(x, rlo, rhi, p); }
  // The companion of y is recomputed on every call, so y must be canonical (below p); x may be any
  // 32-bit value and the result is canonical.
  u32_t mul(u32_t x, u32_t y) const { return n32_mul(x, y, comp(y), p); }
  // Left to right over the bits of e.
  u32_t pow(u32_t a, u64_t e) const {
    if (e == 0) return 1;
    int bit = 63;
    while (((e >> bit) & 1) == 0) bit--;
    u32_t r = a;
    while (bit-- > 0) {
      r = mul(r, r);
      if ((e >> bit) & 1) r = mul(r, a);
    }
    return r;
  }
  N32_Pair pair(u32_t x) const { return {x, comp(x)}; }
  void broadcast(N32_VecPair& v, u32_t x) const {
    const u32_t c = comp(x);
    for (int l = 0; l < 8; l++) v.w.l[l] = x, v.c.l[l] = c;
  }
  void lanes(N32_Vec& w, N32_Vec& c, const u32_t* x) const {
    for (int l = 0; l < 8; l++) w.l[l] = x[l], c.l[l] = comp(x[l]);
  }
};

void fill(N32_Vec& v, u32_t x) {
  for (int l = 0; l < 8; l++) v.l[l] = x;
}
// Lanes 0, 1, 2, .. as 1, 0, 3, 2, ..
void swap_pairs(N32_Vec& to, const N32_Vec& from) {
  for (int l = 0; l < 8; l++) to.l[l] = from.l[l ^ 1];
}

// The header of one prime per lane.
void fill_header(N32_ModulusHeader& h, const u32_t* p) {
  for (int l = 0; l < 8; l++) {
    // R = floor((2^64 - 1)/p), split into the low and high words that n32_companion takes as rlo
    // and rhi.
    const u64_t R = ~(u64_t)0 / p[l];
    h.p.l[l] = p[l];
    h.neg_p.l[l] = 0u - p[l];
    h.recip_lo.l[l] = (u32_t)R;
    h.recip_hi.l[l] = (u32_t)(R >> 32);
    h.two_p.l[l] = 2 * p[l];
  }
  // Swapped copies hold the reciprocal of lane l^1 in lane l, so pairs of lanes can be processed
  // crosswise.
  swap_pairs(h.recip_lo_swap, h.recip_lo);
  swap_pairs(h.recip_hi_swap, h.recip_hi);
}

// The number of halvings x -> (x + 1)/2 that bring x down to 1: ceil(log2 x).
u32_t halvings(u32_t x) {
  u32_t n = 0;
  while (x > 1) x = (x + 1) / 2, n++;
  return n;
}

}  // namespace

// The scalar part holds a forward and an inverse array of 8 << depth_max bytes each, and never
// takes less than 32 bytes in total. When a = s + depth_min > 3, the vector part adds a forward
// and an inverse half of m*64 << (a - 3) bytes each, the same offsets init_levels uses.
u64_t N32_TableEntry::level_bytes(u32_t m, u32_t s, u32_t depth_min, u32_t depth_max) {
  const u64_t base = depth_max < 32 && ((u64_t)16 << depth_max) > 32 ? (u64_t)16 << depth_max : 32;
  const u32_t a = s + depth_min;
  return base + (a > 3 && a < 64 ? ((u64_t)m * 128) << (a - 3) : 0);
}

// Example f = 9: nine prime blocks and nine level areas, plus (9 + 7)/8 = 2 group blocks. The
// depth_min of d - 2 matches what LookupTable::build passes to init.
u64_t N32_TableEntry::storage_bytes(u32_t f, u32_t m, u32_t d) {
  return f * (N32_PRIME_BLOCK_BYTES + level_bytes(m, n32_row_shift(m), d - 2, d)) +
         (u64_t)((f + 7) / 8) * N32_GROUP_BLOCK_BYTES;
}

// Only sizes, depths and CRT pointers are set here, and no tables are built. A dmax of 0 marks the
// entry as disabled, and build later returns at once for it.
void N32_TableEntry::init(const N32_PrimeSet* set, u32_t dmin, u32_t dmax) {
  const u32_t f = (u32_t)set->f, m = (u32_t)set->m;
  prime_count = f;
  // This equals ceil(f/8) for f >= 1, one group block per eight primes.
  group_count = ((f - 1) >> 3) + 1;
  row_shift = n32_row_shift(m);
  row_points = (u64_t)m << row_shift;
  row_vectors = row_points / 8;
  row_pitch = row_vectors + 1;
  all_row_pitch = f * row_pitch;
  row_vectors2 = row_vectors;
  all_row_vectors = f * row_vectors;
  prime_count2 = f;
  depth_min = dmin;
  depth_max = dmax;
  if (dmax != 0 && dmax < dmin) invalid_parameters();
  all_row_bytes = f * row_vectors * 32;
  prime_set.set(set);
  radix = m;
  max_depth = (u32_t)set->kmax;
  max_points = (u64_t)m << set->kmax;
  prime_blocks.set(nullptr);
  group_blocks.set(nullptr);
  table_levels = 0;
  if (dmax != 0) {
    // Example f = 9, dmax = 8: halvings(9) = 4, which leaves 4 levels. With dmax = 6 only 2 would
    // remain, and the exception fires.
    table_levels = (s32_t)dmax - (s32_t)halvings(f);
    if (table_levels < 3) {
      kz_exception e(1, "Buffer is too small.");
      e.title = "Generic Exception";
      e.action = ACTION_PRINT_THROW;
      e.fire();
    }
  }
  for (int l = 0; l < 4; l++) crt.crt_scale[l] = set->crt_scale;
  crt.product.set(set->product);
  crt.crt_basis.set(set->crt_basis);
  row_bits = 16 * (u64_t)(f - 1) * row_points;
  radix_log = (s32_t)halvings(m);
  // span is 2^dmax, or 0 when dmax >= 32, where the shift would overflow.
  const u64_t span = dmax < 32 ? (u64_t)1 << dmax : 0;
  row_scratch_vectors = row_pitch * (span + 1);
  twiddle_units = f * span;
  stage_vectors = f * row_pitch;
  stage_bytes = stage_vectors * 32;
}

// The layout must match storage_bytes exactly: the prime blocks, then the group blocks, then one
// area of level_bytes per prime. The returned cursor points just past the last area.
char* N32_TableEntry::build(char* cursor) {
  if (depth_max == 0) {
    prime_blocks.set(nullptr);
    group_blocks.set(nullptr);
    return cursor;
  }
  const N32_PrimeSet* set = prime_set.get();
  const u32_t f = prime_count, a = row_shift + depth_min;
  const u64_t area = level_bytes(radix, row_shift, depth_min, depth_max);
  const u32_t groups = (f + 7) / 8;
  N32_PrimeBlock* blocks = (N32_PrimeBlock*)cursor;
  char* areas = cursor + f * N32_PRIME_BLOCK_BYTES + groups * N32_GROUP_BLOCK_BYTES;
  prime_blocks.set(blocks);
  const N32_RowKernels* k = n32_row_kernels_of(n32_kernels(), radix);
  for (u32_t i = 0; i < f; i++) {
    N32_PrimeBlock* b = blocks + i;
    init_prime(b, set, i);
    b->row_shift = row_shift;
    b->row_points = row_points;
    b->row_vectors = row_vectors;
    b->row_pitch = row_pitch;
    // If no row kernels exist for this radix, the three kernel pointers are left null.
    b->row_forward.set(k ? (const void*)k->forward : nullptr);
    b->row_square.set(k ? (const void*)k->square : nullptr);
    b->row_multiply.set(k ? (const void*)k->multiply : nullptr);
    init_levels(b, areas + i * area, a, depth_max);
  }
  N32_GroupBlock* g = (N32_GroupBlock*)(cursor + f * N32_PRIME_BLOCK_BYTES);
  group_blocks.set(g);
  // Ten zeroed slots are enough. For f = 9 the second group sees block 8 followed by a null in
  // slot 9, and init_group stops its scan there.
  const N32_PrimeBlock* list[10] = {};
  for (u32_t i = 0; i < f; i++) list[i] = blocks + i;
  for (u32_t i = 0; i < f; i += 8) init_group(g + i / 8, list + i);
  return areas + f * area;
}

void N32_TableEntry::init_prime(N32_PrimeBlock* b, const N32_PrimeSet* set, u32_t i) {
  // Levels above kmax of the chains and power tables stay zero.
  std::memset((void*)b, 0, sizeof(N32_PrimeBlock));
  const u32_t p = set->primes[i], m = (u32_t)set->m, kmax = (u32_t)set->kmax;
  b->prime = p;
  b->radix = m;
  b->max_depth = kmax;
  b->max_points = (u64_t)m << kmax;
  b->vec_levels = 0;
  b->scalar_levels = 0;
  if (p < ((u32_t)1 << 30)) invalid_parameters();
  u32_t lanes[8];
  for (int l = 0; l < 8; l++) lanes[l] = p;
  fill_header(b->header, lanes);
  // A misaligned block is only reported; the tables are still built.
  if (((uintptr_t)b & 31) != 0) print_error("Data Misalignment. Possible performance penalty.");
  const PrimeMath pm(b);
  // The root must have order m*2^kmax: its power m*2^(kmax-1) is -1.
  const u32_t r = set->roots[i];
  // Example m = 1, kmax = 25: N/2 = 2^24, and r^(2^24) must equal p - 1.
  if (pm.pow(r, b->max_points / 2) != p - 1) invalid_parameters();
  // 2^32 mod p without a division.
  u32_t pow32 = ~(u32_t)0 - 2 * p;
  if (pow32 >= p) pow32 -= p;
  pow32 += 1;
  fill(b->pow32, pow32);
  fill(b->pow32_comp, pm.comp(pow32));
  // 1/m = 2h and 1/2 = m*h with h = 1/(2m); norm[j] = 1/(m*2^j).
  const u32_t h = set->inv_2m[i];
  // Example m = 1: h = 1/2, so inv_m = 1 and half = 1/2, and norm[j] = 1/2^j.
  const u32_t inv_m = n32_add(h, h, p), half = pm.mul(h, m);
  u32_t v = inv_m;
  for (u32_t j = 0; j <= kmax && j < 32; j++) {
    b->norm[j] = pm.pair(v);
    v = pm.mul(v, half);
  }
  b->bit_mask = ((u32_t)1 << 31) - 1;
  init_chains(b, r);
  init_radix_roots(b);
  init_lane_twiddles(b);
  init_power_tables(b);
}

// chain[j] holds top^(2^(kmax - j)), filled from j = kmax down by squaring. So chain_a[j] has
// order m*2^j, chain_c[j] = r^(m*2^(kmax - j)) has order 2^j, and b and d are the inverses of a
// and c, since r^N = 1.
void N32_TableEntry::init_chains(N32_PrimeBlock* b, u32_t r) {
  const PrimeMath pm(b);
  const u32_t kmax = b->max_depth;
  const u64_t N = b->max_points;
  const u32_t rm = pm.pow(r, b->radix);
  u32_t top[4] = {r, pm.pow(r, N - 1), rm, pm.pow(rm, N - 1)};
  N32_Pair* chains[4] = {b->chain_a, b->chain_b, b->chain_c, b->chain_d};
  for (int t = 0; t < 4; t++) {
    u32_t x = top[t];
    for (u32_t j = kmax + 1; j-- > 0;) {
      chains[t][j] = pm.pair(x);
      x = pm.mul(x, x);
    }
  }
}

// u = chain_a[0] has order m, and radix_roots[i] = u^(i + 1). For m = 1 one entry is kept, and it
// holds u = 1.
void N32_TableEntry::init_radix_roots(N32_PrimeBlock* b) {
  const PrimeMath pm(b);
  const u32_t m = b->radix, n = m > 1 ? m - 1 : 1;
  const u32_t u = b->chain_a[0].w;
  u32_t x = u;
  for (u32_t i = 0; i < n; i++) {
    pm.broadcast(b->radix_roots[i], x);
    x = pm.mul(x, u);
  }
  for (int dir = 0; dir < 2; dir++) {
    N32_VecPair* t = dir == 0 ? b->cross_tw_fwd : b->cross_tw_inv;
    // v = rho_3 has order 8m. Lane l of cross entry i holds v^(l*(i + 1)), because cur is
    // multiplied by first once per entry.
    const u32_t v = (dir == 0 ? b->chain_a : b->chain_b)[3].w;
    u32_t first[8], cur[8];
    first[0] = 1;
    for (int l = 1; l < 8; l++) first[l] = pm.mul(first[l - 1], v);
    for (int l = 0; l < 8; l++) cur[l] = first[l];
    for (u32_t i = 0; i < n; i++) {
      pm.lanes(t[i].w, t[i].c, cur);
      for (int l = 0; l < 8; l++) cur[l] = pm.mul(cur[l], first[l]);
    }
  }
}

void N32_TableEntry::init_lane_twiddles(N32_PrimeBlock* b) {
  const PrimeMath pm(b);
  for (int dir = 0; dir < 2; dir++) {
    N32_VecPair* t = dir == 0 ? b->lane_tw_fwd : b->lane_tw_inv;
    // c = rho_4^m, of order 16 (chain_c[4] or chain_d[4]).
    const u32_t c = pm.pow((dir == 0 ? b->chain_a : b->chain_b)[4].w, b->radix);
    u32_t F[8];
    F[0] = 1;
    for (int k = 1; k < 8; k++) F[k] = pm.mul(F[k - 1], c);
    u32_t l2[8], l3[8];
    // With F[k] = c^k, l2 holds c^0 and c^4 in alternate lanes, l3 holds c^(2l mod 8), and t[2]
    // holds c^0..c^7 in lanes 0..7.
    for (int l = 0; l < 8; l++) l2[l] = F[(4 * l) % 8], l3[l] = F[(2 * l) % 8];
    pm.lanes(t[0].w, t[0].c, l2);
    pm.lanes(t[1].w, t[1].c, l3);
    pm.lanes(t[2].w, t[2].c, F);
  }
}

void N32_TableEntry::init_power_tables(N32_PrimeBlock* b) {
  const PrimeMath pm(b);
  const u32_t kmax = b->max_depth;
  for (int dir = 0; dir < 2; dir++) {
    N32_PowerLevel* t = dir == 0 ? b->pow16_fwd : b->pow16_inv;
    // r = chain_a[kmax] is the root of order N. Level j ends up holding chain_a[j]^k in slot k for
    // k = 1..15, with its 16th power in slot 0, because each lower level squares every slot.
    const u32_t r = (dir == 0 ? b->chain_a : b->chain_b)[kmax].w;
    u32_t S[16];
    S[1] = r;
    for (int k = 2; k < 16; k++) S[k] = pm.mul(S[k - 1], r);
    S[0] = pm.mul(S[15], r);
    for (u32_t j = kmax + 1; j-- > 0;) {
      pm.lanes(t[j].w0, t[j].c0, S);
      pm.lanes(t[j].w1, t[j].c1, S + 8);
      for (int k = 0; k < 16; k++) S[k] = pm.mul(S[k], S[k]);
    }
  }
}

// Missing lanes are padded with the first prime, so all eight lanes hold consistent values.
// Companions are recomputed from each lane's own prime. Levels above kmax copy the zeros left by
// init_prime.
void N32_TableEntry::init_group(N32_GroupBlock* g, const N32_PrimeBlock* const* list) {
  const N32_PrimeBlock* lane[8];
  int n = 0;
  while (n < 8 && list[n] != nullptr) n++;
  if (n == 0) invalid_parameters();
  for (int l = 0; l < 8; l++) lane[l] = list[l < n ? l : 0];
  u32_t p[8];
  for (int l = 0; l < 8; l++) p[l] = lane[l]->prime;
  fill_header(g->header, p);
  for (int t = 0; t < 4; t++)
    for (int j = 0; j < 32; j++) {
      N32_RootLevel& level = g->tables[t][j];
      for (int l = 0; l < 8; l++) {
        const N32_PrimeBlock* b = lane[l];
        const N32_Pair* chain = t == 0 ? b->chain_a : t == 1 ? b->chain_b : t == 2 ? b->chain_c : b->chain_d;
        level.w.l[l] = chain[j].w;
        level.c.l[l] = PrimeMath(b).comp(chain[j].w);
      }
      swap_pairs(level.w_sw, level.w);
      swap_pairs(level.c_sw, level.c);
    }
}

// The scalar rows use indices [2^(r-1), 2^r) for row r, and index 0 holds 1. For a > 3, vector
// levels 2 and 3 point into the block's lane twiddles. Level i begins m*64 << (i - 4) bytes past
// base, where the previous level ends. Example m = 1, a = 6: levels 4, 5 and 6 start at 64, 128
// and 256, and the inverse half starts 512 bytes later.
void N32_TableEntry::init_levels(N32_PrimeBlock* b, char* area, u32_t a, u32_t d) {
  const PrimeMath pm(b);
  const u32_t m = b->radix;
  N32_Pair* fwd = (N32_Pair*)area;
  N32_Pair* inv = (N32_Pair*)(area + ((u64_t)8 << d));
  b->scalar_rows_fwd[0].set(fwd);
  b->scalar_rows_inv[0].set(inv);
  fwd[0] = inv[0] = pm.pair(1);
  for (u32_t r = 1; r <= d; r++) N32_build_twiddle_rows(b, fwd + ((u64_t)1 << (r - 1)), inv + ((u64_t)1 << (r - 1)), r);
  if (a > 3) {
    b->vec_tw_fwd[2].set(&b->lane_tw_fwd[0]);
    b->vec_tw_fwd[3].set(&b->lane_tw_fwd[1]);
    b->vec_tw_inv[2].set(&b->lane_tw_inv[0]);
    b->vec_tw_inv[3].set(&b->lane_tw_inv[1]);
    const u64_t base = ((u64_t)16 << d) > 32 ? (u64_t)16 << d : 32;
    for (u32_t i = 4; i <= a; i++) {
      const u64_t offset = ((u64_t)m * 64) << (i - 4);
      N32_build_twiddle_vectors(b, (N32_VecPair*)(area + base + offset),
                                (N32_VecPair*)(area + base + (((u64_t)m * 64) << (a - 3)) + offset), i);
    }
  }
  b->vec_levels = a;
  b->scalar_levels = d;
}

// Row r holds omega_r^j and omega_r^-j for j < 2^(r-1), the first half of the powers of a root of
// order 2^r.
void N32_build_twiddle_rows(N32_PrimeBlock* b, N32_Pair* fwd, N32_Pair* inv, u32_t r) {
  const PrimeMath pm(b);
  b->scalar_rows_fwd[r].set(fwd);
  b->scalar_rows_inv[r].set(inv);
  // omega_r = rho_r^m and its inverse, of order 2^r.
  const u32_t x = pm.pow(b->chain_a[r].w, b->radix), y = pm.pow(b->chain_b[r].w, b->radix);
  fwd[0] = inv[0] = pm.pair(1);
  for (u64_t j = 1; j < ((u64_t)1 << (r - 1)); j++) {
    fwd[j] = pm.pair(pm.mul(fwd[j - 1].w, x));
    inv[j] = pm.pair(pm.mul(inv[j - 1].w, y));
  }
}

// Lane l of entry e holds rho_i^(l + 8e), and level i has m*2^(i-4) entries. The step works
// because chain_a[i-3] equals chain_a[i]^8.
void N32_build_twiddle_vectors(N32_PrimeBlock* b, N32_VecPair* fwd, N32_VecPair* inv, u32_t i) {
  const PrimeMath pm(b);
  b->vec_tw_fwd[i].set(fwd);
  b->vec_tw_inv[i].set(inv);
  u32_t F[8], G[8];
  F[0] = G[0] = 1;
  for (int l = 1; l < 8; l++) F[l] = pm.mul(F[l - 1], b->chain_a[i].w), G[l] = pm.mul(G[l - 1], b->chain_b[i].w);
  // rho_i^8 = rho_(i-3) steps from one entry to the next.
  const u32_t sf = b->chain_a[i - 3].w, sg = b->chain_b[i - 3].w;
  const u64_t n = (u64_t)b->radix << (i - 4);
  for (u64_t e = 0; e < n; e++) {
    pm.lanes(fwd[e].w, fwd[e].c, F);
    pm.lanes(inv[e].w, inv[e].c, G);
    for (int l = 0; l < 8; l++) F[l] = pm.mul(F[l], sf), G[l] = pm.mul(G[l], sg);
  }
}

//  The lookup table

N32_LookupTable::N32_LookupTable() { storage_bytes = (ENTRIES * sizeof(N32_TableEntry) + 63) & ~(u64_t)63; }

// Apart from that platform, the depth starts at 7 and rises by one for each doubling of (V +
// 1)*4096 that stays within 0x40000. Example V + 1 = 17: 69632 and 139264 both fit, giving depth
// 9.
s32_t N32_LookupTable::default_depth(u32_t m) {
#if defined(TARNEX_X86)
  // corvo's rows are an eighth of vesk's: it keeps vesk's depth, so the twiddle
  // work of a block stays what it is there, in an address space of 2 GB.
  (void)m;
  return 8;
#endif
  const u32_t s = n32_row_shift(m);
  const u64_t V = ((u64_t)m << s) / 8;
  s32_t depth = 7;
  for (u64_t bytes = (V + 1) * 4096; bytes <= 0x40000; bytes *= 2) depth++;
  return depth;
}

// Every row is cleared first. An all-ones limit enables every set at its default depth. The return
// value is the byte total from get_size.
u64_t N32_LookupTable::configure(u64_t bits) {
  for (auto& f : rows)
    for (Row& r : f) r = {0, false};
  limit = bits;
  if (bits == ~(u64_t)0) {
    for (u32_t f = 3; f <= 9; f++)
      for (u32_t m = 1; m <= 7; m += 2)
        if (n32_prime_set(f, m) != nullptr) rows[f][m / 2] = {default_depth(m), true};
  } else {
    enable_rows(N32_tuning_primary);
    enable_rows(N32_tuning_secondary);
  }
  return get_size();
}

// The rows of the entries up to the first that holds the limit. When that
// entry is too short for half-length products, those up to the limit take
// the next entry that is not (N32_crt_parameters): its row is enabled too.
void N32_LookupTable::enable_rows(const NTT_TuningList& list) {
  // Example list A, B, C, D, where only D supports half-length and B is the first to reach the
  // limit: A and B are enabled, C is skipped, and D is enabled before the loop stops.
  bool held = false;
  for (upL_t i = 0; i < list.count; i++) {
    const NTT_TuningEntry& e = list.entries[i];
    const bool half = n32_has_crt_half((u32_t)e.m, (u32_t)e.k);
    if (held && !half) continue;
    const N32_PrimeSet* set = n32_prime_set((u32_t)e.f, (u32_t)e.m);
    // Each listed (f, m) must name an existing set; a null set here would be dereferenced.
    rows[e.f][(e.m - 1) / 2] = {default_depth((u32_t)set->m), true};
    held = held || n32_capacity((u32_t)e.f, (u32_t)e.m, (u32_t)e.k) >= limit;
    if (held && half) break;
  }
}

// Same sum as storage_bytes with depth_min = d - 2. The vector term R << (d + 2) equals m*128 <<
// (s + d - 5). The entry headers are not counted.
u64_t N32_LookupTable::get_size() {
  u64_t total = 0;
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      const Row& r = rows[f][m / 2];
      const N32_PrimeSet* set = n32_prime_set(f, m);
      if (!r.enabled || set == nullptr) continue;
      const u32_t d = (u32_t)r.depth, s = n32_row_shift(m);
      const u64_t R = (u64_t)m << s;
      const u64_t level = std::max<u64_t>((u64_t)16 << d, 32) + (d + s - 2 > 3 ? R << (d + 2) : 0);
      total += f * (N32_PRIME_BLOCK_BYTES + level) + (u64_t)((f + 7) / 8) * N32_GROUP_BLOCK_BYTES;
    }
  table_bytes = total;
  return total;
}

char* N32_LookupTable::build_at(char* buffer) const {
  // A zero limit builds nothing and takes no space.
  if (limit == 0) return buffer;
  build(buffer, buffer + storage_bytes);
  return buffer + get_memory();
}

// All entries are initialized first, including disabled ones with depth 0. Tables are then built
// for enabled entries in f-major order, each taking its bytes from the running cursor.
void N32_LookupTable::build(char* header, char* cursor) const {
  N32_TableEntry* storage = (N32_TableEntry*)header;
  std::memset((void*)storage, 0, ENTRIES * sizeof(N32_TableEntry));
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      const N32_PrimeSet* set = n32_prime_set(f, m);
      if (set == nullptr) continue;
      const Row& r = rows[f][m / 2];
      const u32_t d = r.enabled ? (u32_t)r.depth : 0;
      // For a disabled row d is 0 and d - 2 wraps as unsigned, but init checks dmin only when dmax
      // != 0.
      entry(storage, f, m)->init(set, d - 2, d);
    }
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      N32_TableEntry* e = entry(storage, f, m);
      if (e->depth_max != 0) cursor = e->build(cursor);
    }
}

// call_once makes sure the entries are initialized only once, even when several callers arrive
// first. Only init runs here, so each entry holds sizes and CRT constants with null prime and
// group block pointers.
void* N32_global_table_storage() {
  alignas(64) static char storage[N32_LookupTable::ENTRIES * sizeof(N32_TableEntry)];
  static std::once_flag once;
  std::call_once(once, [] {
    N32_LookupTable table;
    table.configure(n32_capacity(4, 3, 24));
    for (u32_t f = 3; f <= 9; f++)
      for (u32_t m = 1; m <= 7; m += 2) {
        const N32_LookupTable::Row& r = table.rows[f][m / 2];
        const u32_t d = r.enabled ? (u32_t)r.depth : 0;
        N32_LookupTable::entry(storage, f, m)->init(n32_prime_set(f, m), d - 2, d);
      }
  });
  return storage;
}

}  // namespace kzp
