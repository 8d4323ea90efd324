/*
 * Builds the per-prime constant tables of the 64-bit NTT for each prime set of f primes and radix
 * m, and sizes and places them in one storage area. N64_LookupTable::configure picks the (f, m)
 * rows that get tables and their depth, get_size and get_memory total the bytes, and build_at
 * fills the storage. Filling runs in two steps: every entry's header through N64_TableEntry::init,
 * then N64_TableEntry::build at a running cursor for each entry of nonzero depth. Each build
 * writes f prime blocks, then (f+3)/4 root-power blocks that gather four primes into vector lanes,
 * then one twiddle region per prime. The static asserts below pin the byte layout of these
 * structures.
 */
#include "multiply/ntt64/n64_table.h"
#include <cstring>
#include "multiply/ntt64/n64_residue.h"
#include "multiply/ntt64/n64_kernels.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {

// A field change that moves any of these offsets stops the build here instead of shifting the data
// silently.
static_assert(sizeof(N64_PrimeHeader) == 224);
static_assert(offsetof(N64_PrimeBlock, p) == 224);
static_assert(offsetof(N64_PrimeBlock, bit_mask) == 256);
static_assert(offsetof(N64_PrimeBlock, pow64) == 288);
static_assert(offsetof(N64_PrimeBlock, radix4) == 352);
static_assert(offsetof(N64_PrimeBlock, inv_radix8) == 544);
static_assert(offsetof(N64_PrimeBlock, radix_m) == 608);
static_assert(offsetof(N64_PrimeBlock, fwd_row_twiddles) == 992);
static_assert(offsetof(N64_PrimeBlock, inv_row_twiddles) == 1376);
static_assert(offsetof(N64_PrimeBlock, scale) == 1760);
static_assert(offsetof(N64_PrimeBlock, fwd_point) == 2784);
static_assert(offsetof(N64_PrimeBlock, inv_point) == 3296);
static_assert(offsetof(N64_PrimeBlock, fwd_level) == 3808);
static_assert(offsetof(N64_PrimeBlock, inv_level) == 4320);
static_assert(offsetof(N64_PrimeBlock, fwd_seed) == 4832);
static_assert(offsetof(N64_PrimeBlock, inv_seed) == 13024);
static_assert(offsetof(N64_PrimeBlock, level_roots) == 21216);
static_assert(offsetof(N64_PrimeBlock, inv_level_roots) == 22240);
static_assert(offsetof(N64_PrimeBlock, pow2_roots) == 23264);
static_assert(offsetof(N64_PrimeBlock, inv_pow2_roots) == 24288);
static_assert(offsetof(N64_PrimeBlock, row_shift) == 25312);
static_assert(offsetof(N64_PrimeBlock, row_points) == 25320);
static_assert(offsetof(N64_PrimeBlock, row_forward) == 25344);
static_assert(sizeof(N64_PrimeBlock) == N64_PRIME_BLOCK_BYTES);
static_assert(offsetof(N64_RootPowerBlock, tables) == 224);
static_assert(sizeof(N64_RootPowerBlock) == N64_ROOT_POWER_BLOCK_BYTES);
static_assert(offsetof(N64_TableEntry, row_points) == 24);
static_assert(offsetof(N64_TableEntry, f2) == 72);
static_assert(offsetof(N64_TableEntry, all_primes_row_bytes) == 88);
static_assert(offsetof(N64_TableEntry, longest) == 112);
static_assert(offsetof(N64_TableEntry, levels) == 136);
static_assert(offsetof(N64_TableEntry, scale) == 144);
static_assert(offsetof(N64_TableEntry, product_digits) == 168);
static_assert(offsetof(N64_TableEntry, bits_per_row) == 312);
static_assert(offsetof(N64_TableEntry, all_primes_stride_bytes) == 352);
static_assert(sizeof(N64_TableEntry) == N64_ENTRY_BYTES);

namespace {

// Never returns; it is raised wherever a prime set or a depth breaks the rules the tables are
// built under.
[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

// Exchanges the two 32-bit halves, so 0x00000001_00000002 becomes 0x00000002_00000001; the _sw
// copies of the reciprocals and twiddles hold each value in this form.
u64_t swap32(u64_t x) { return (x << 32) | (x >> 32); }

// Scalar arithmetic modulo one prime, using lane 0 of the block's reciprocals. The header must
// therefore be filled before a PrimeMath is made from the block, which init_prime does in that
// order.
struct PrimeMath {
  u64_t p, rlo, rhi;
  explicit PrimeMath(const N64_PrimeBlock* b) : p(b->p), rlo(b->header.recip_lo[0]), rhi(b->header.recip_hi[0]) {}
  u64_t comp(u64_t x) const { return n64_companion(x, rlo, rhi, p); }
  u64_t mul(u64_t x, u64_t y) const { return n64_reduce_lazy(n64_mul_residues(x, y, rlo, rhi, p), p); }
  // Left-to-right square and multiply over all 64 exponent bits. Leading zero bits only square 1,
  // and e = 0 gives 1.
  u64_t pow(u64_t a, u64_t e) const {
    u64_t r = 1;
    for (int bit = 63; bit >= 0; bit--) {
      r = mul(r, r);
      if ((e >> bit) & 1) r = mul(r, a);
    }
    return r;
  }
  N64_TwiddlePair pair(u64_t x) const { return {x, comp(x)}; }
  // Puts the same value, and its companion, in all four lanes.
  void broadcast(N64_TwiddleGroup& g, u64_t x) const {
    u64_t c = comp(x);
    for (int i = 0; i < 4; i++) g.w[i] = x, g.c[i] = c;
  }
  void group(N64_TwiddleGroup& g, u64_t a, u64_t b, u64_t c, u64_t d) const {
    u64_t v[4] = {a, b, c, d};
    for (int i = 0; i < 4; i++) g.w[i] = v[i], g.c[i] = comp(v[i]);
  }
};

void fill4(u64_t* v, u64_t x) {
  for (int i = 0; i < 4; i++) v[i] = x;
}

// f = 3 gives 2 and f = 9 gives 4; n = 1 gives 0.
u32_t ceil_log2(u32_t n) {
  u32_t k = 0;
  while ((1u << k) < n) k++;
  return k;
}

// X and Y of a prime's twiddle region for the depth pair.
u64_t point_bytes(u32_t m, u32_t A, s32_t dmin) { return A + dmin > 2 ? (u64_t)64 * m << (A + dmin - 1) : 0; }
// 32*2^dmax bytes, the forward and inverse pair tables of 2^dmax pairs each, for dmax of 1 or
// more, and 32 otherwise. point_bytes above is 64*m*2^(A+dmin-1) once A + dmin exceeds 2; for
// example m = 3 and A + dmin = 5 give 3072.
u64_t level_bytes(s32_t dmax) { return dmax >= 0 && (32ull << dmax) > 32 ? 32ull << dmax : 32; }

}  // namespace

void N64_TableEntry::init(const N64_PrimeSet* s, s32_t depth_min, s32_t depth_max) {
  f = s->f;
  // groups rounds f up to a multiple of four lanes: f = 9 gives 3.
  groups = (s->f + 3) / 4;
  row_shift = n64_row_shift(s->m);
  row_points = (u64_t)s->m << row_shift;
  row_vectors = row_points / 4;
  // Each row is strided one 32-byte vector past its data; the all-primes strides and
  // all_primes_stride_bytes below follow from this.
  row_stride = row_vectors + 1;
  all_primes_stride = f * row_stride;
  row_vectors2 = row_vectors;
  all_primes_vectors = f * row_vectors;
  f2 = f;
  dmin = (u32_t)depth_min;
  dmax = depth_max;
  // A depth of 0 means the entry gets no tables; any other depth must not be below depth_min.
  if (depth_max != 0 && depth_max < depth_min) invalid_parameters();
  all_primes_row_bytes = f * row_vectors * 32;
  set.set(s);
  m = s->m;
  kmax = s->kmax;
  longest = (u64_t)s->m << s->kmax;
  prime_blocks.set(nullptr);
  root_power_blocks.set(nullptr);
  levels = 0;
  if (depth_max != 0) {
    // The depth must leave at least 3 levels after ceil(log2 f). For example f = 9 and depth 8
    // give 4 levels, while depth 6 gives 2 and is refused.
    s32_t diff = depth_max - (s32_t)ceil_log2(f);
    if (diff < 3) {
      kz_exception e(1, "Buffer is too small.");
      e.title = "Generic Exception";
      e.action = ACTION_PRINT_THROW;
      e.fire();
    }
    levels = (u32_t)diff;
  }
  scale = s->scale;
  product.set(s->product);
  basis.set(s->basis);
  // Balanced 32-bit digits of P, least significant first: a digit with bit 31 set
  // is negative and carries one into the next.
  std::memset(product_digits, 0, sizeof(product_digits));
  u64_t c = 0;
  for (u32_t i = 0; i < f; i++) {
    u64_t word = s->product[i];
    // Trace: a low half of 0x80000000 with no carry in gets 2^32 added, so its digit reads as
    // -2^31 and one is carried into the high half. The high half's own carry moves on to the next
    // word through c.
    u64_t low = (word & 0xffffffffu) + c;
    if (low & 0x80000000u) low += (u64_t)1 << 32;
    product_digits[2 * i] = low & 0xffffffffu;
    u64_t high = (word >> 32) + (low >> 32);
    if (high & 0x80000000u) high += (u64_t)1 << 32;
    product_digits[2 * i + 1] = high & 0xffffffffu;
    c = high >> 32;
  }
  // 32*(f-1) bits per row point: f = 3 and 64 row points give 4096 bits, which is the swap
  // transform's output row of 512 bytes.
  bits_per_row = (32 * (u64_t)f - 32) * row_points;
  log2_m = ceil_log2(m);
  u64_t span_rows = depth_max >= 0 ? ((u64_t)1 << depth_max) : 0;
  // One row stride per span row plus one more: a depth of 8 gives 257 strides.
  block_span = row_stride * span_rows + row_stride;
  all_primes_rows = (u64_t)f << depth_max;
  all_primes_stride2 = f * row_stride;
  all_primes_stride_bytes = f * row_stride * 32;
}

// These are the bytes build consumes for a depth-d entry, since N64_LookupTable::build calls init
// with dmin = d - 1 and dmax = d.
u64_t N64_TableEntry::storage_bytes(u32_t f, u32_t m, u32_t d) {
  u64_t X = point_bytes(m, n64_row_shift(m), (s32_t)d - 1), Y = level_bytes((s32_t)d);
  return f * (N64_PRIME_BLOCK_BYTES + X + Y) + (f + 3) / 4 * N64_ROOT_POWER_BLOCK_BYTES;
}

void N64_TableEntry::init_prime(N64_PrimeBlock* b, const N64_PrimeSet* s, u32_t i) {
  u64_t p = s->primes[i];
  u32_t m = s->m, kmax = s->kmax;
  b->p = p;
  b->m = (s32_t)m;
  b->kmax = (s32_t)kmax;
  b->longest = (u64_t)m << kmax;
  b->top_point_level = 0;
  b->top_level = 0;
  // Primes below 2^62 are refused. With p at 2^62 or more, rhi = floor((2^64-1)/p) is 1, 2 or 3.
  if (p < ((u64_t)1 << 62)) invalid_parameters();
  N64_PrimeHeader& h = b->header;
  fill4(h.p, p);
  fill4(h.neg_p_hi, (u64_t)0 - (p >> 32));
  fill4(h.two_p, 2 * p);
  u64_t rhi = ~(u64_t)0 / p;
  u64_t rlo = n64_recip_lo(p);
  fill4(h.recip_lo, rlo);
  fill4(h.recip_lo_sw, swap32(rlo));
  fill4(h.recip_hi, rhi);
  fill4(h.recip_hi_sw, swap32(rhi));
  // A misaligned block only prints a warning; the build goes on.
  if (((uintptr_t)b & 31) != 0) print_error_line("Data Misalignment. Possible performance penalty.");
  // Every pointer slot starts null, so the levels beyond the ones n64_build_twiddle_region fills
  // stay null.
  for (int t = 0; t < 64; t++) {
    b->fwd_point[t].set(nullptr);
    b->inv_point[t].set(nullptr);
    b->fwd_level[t].set(nullptr);
    b->inv_level[t].set(nullptr);
  }
  PrimeMath pm(b);
  u64_t w = s->roots[i];
  // The root must have exact order m*2^kmax: its power m*2^(kmax-1) is -1.
  u64_t half = kmax == 0 ? 0 : (u64_t)m << (kmax - 1);
  // When kmax = 0 the exponent is 0, the power is 1 and the set is refused.
  if (pm.pow(w, half) != p - 1) invalid_parameters();
  // Wrapping arithmetic gives 2^64 - rhi*p, which for an odd p is 2^64 mod p.
  u64_t pow64 = (u64_t)0 - rhi * p;
  fill4(b->pow64, pow64);
  fill4(b->pow64_companion, pm.comp(pow64));
  // Scale table: 1/m, then halved level by level.
  u64_t half_inv = (p + 1) / 2;
  u64_t v = n64_add_mod(s->inv_2m[i], s->inv_2m[i], p);
  for (u32_t j = 0; j <= kmax; j++) {
    b->scale[j] = pm.pair(v);
    v = pm.mul(v, half_inv);
  }
  // Level roots: slot kmax is the set's root (or its m-th power), each lower slot
  // the square of the one above.
  u64_t roots[4] = {w, n64_inv_mod(w, p), 0, 0};
  roots[2] = pm.pow(w, m);
  roots[3] = pm.pow(roots[1], m);
  N64_TwiddlePair* tables[4] = {b->level_roots, b->inv_level_roots, b->pow2_roots, b->inv_pow2_roots};
  // Each table is filled from slot kmax down, so slot L holds roots[t] raised to 2^(kmax-L).
  // level_roots slot 0 is the base of radix_m, slot 2 the base of the row twiddles, and pow2 slots
  // 2 and 3 the bases of radix4 and radix8.
  for (int t = 0; t < 4; t++) {
    u64_t x = roots[t];
    for (int L = (int)kmax; L >= 0; L--) {
      tables[t][L] = pm.pair(x);
      x = pm.mul(x, x);
    }
  }
  // Radix-m constants and row twiddles.
  u64_t om = b->level_roots[0].w, o4m = b->level_roots[2].w, io4m = b->inv_level_roots[2].w;
  // When m is 1 there is a single radix_m group, holding 1.
  if (m == 1) {
    pm.broadcast(b->radix_m[0], 1);
  } else {
    u64_t x = om;
    for (u32_t j = 1; j < m; j++, x = pm.mul(x, om)) pm.broadcast(b->radix_m[j - 1], x);
  }
  // Row twiddle group j holds 1, a, a^2, a^3 with a = o4m^j (io4m^j for the inverse), for j =
  // 1..m-1, or j = 1 alone when m is 1.
  u32_t slots = m == 1 ? 1 : m - 1;
  for (u32_t j = 1; j <= slots; j++) {
    u64_t a = pm.pow(o4m, j), ia = pm.pow(io4m, j);
    pm.group(b->fwd_row_twiddles[j - 1], 1, a, pm.mul(a, a), pm.mul(pm.mul(a, a), a));
    pm.group(b->inv_row_twiddles[j - 1], 1, ia, pm.mul(ia, ia), pm.mul(pm.mul(ia, ia), ia));
  }
  u64_t w4 = b->pow2_roots[2].w, iw4 = b->inv_pow2_roots[2].w;
  u64_t w8 = b->pow2_roots[3].w, iw8 = b->inv_pow2_roots[3].w;
  pm.group(b->radix4, 1, w4, 1, w4);
  pm.group(b->inv_radix4, 1, iw4, 1, iw4);
  pm.group(b->radix8, 1, w8, pm.mul(w8, w8), pm.mul(pm.mul(w8, w8), w8));
  pm.group(b->inv_radix8, 1, iw8, pm.mul(iw8, iw8), pm.mul(pm.mul(iw8, iw8), iw8));
  // Seeds: eight consecutive powers of every level's root.
  for (u32_t L = 0; L <= kmax; L++) {
    for (int dir = 0; dir < 2; dir++) {
      u64_t o = dir == 0 ? b->level_roots[L].w : b->inv_level_roots[L].w;
      u64_t pw[9];
      pw[0] = 1;
      for (int e = 1; e <= 8; e++) pw[e] = pm.mul(pw[e - 1], o);
      N64_TwiddleGroup* seed = dir == 0 ? b->fwd_seed[L] : b->inv_seed[L];
      pm.group(seed[0], pw[8], pw[1], pw[2], pw[3]);
      pm.group(seed[1], pw[4], pw[5], pw[6], pw[7]);
    }
  }
  b->bit_mask = ((u64_t)1 << 63) - 1;
}

// Table L holds the first 2^(L-1) powers, starting at 1, of level root L raised to m, with their
// companions. n64_build_twiddle_region calls it only for L of 1 or more.
void n64_build_level_tables(N64_PrimeBlock* b, N64_TwiddlePair* fwd, N64_TwiddlePair* inv, u32_t L) {
  PrimeMath pm(b);
  u64_t m = (u64_t)b->m;
  u64_t root = pm.pow(b->level_roots[L].w, m), iroot = pm.pow(b->inv_level_roots[L].w, m);
  u64_t x = 1, y = 1;
  for (u64_t j = 0; j < ((u64_t)1 << (L - 1)); j++) {
    fwd[j] = pm.pair(x);
    inv[j] = pm.pair(y);
    x = pm.mul(x, root);
    y = pm.mul(y, iroot);
  }
}

// The powers are packed four per group, in lanes n % 4 of group n / 4.
void n64_build_point_tables(N64_PrimeBlock* b, N64_TwiddleGroup* fwd, N64_TwiddleGroup* inv, u32_t K) {
  PrimeMath pm(b);
  u64_t root = b->level_roots[K].w, iroot = b->inv_level_roots[K].w;
  u64_t count = (u64_t)b->m << (K - 1);  // powers 0 .. m*2^(K-1) - 1
  u64_t x = 1, y = 1;
  for (u64_t n = 0; n < count; n++) {
    fwd[n / 4].w[n % 4] = x;
    fwd[n / 4].c[n % 4] = pm.comp(x);
    inv[n / 4].w[n % 4] = y;
    inv[n / 4].c[n % 4] = pm.comp(y);
    x = pm.mul(x, root);
    y = pm.mul(y, iroot);
  }
}

// Level table L starts at pair 2^(L-1) and is as long, so slot 0 and tables 1..dmax tile pairs
// 0..2^dmax-1. The inverse tables repeat this 2^dmax pairs later, which is the level_bytes(dmax)
// that the point tables are placed after.
void n64_build_twiddle_region(N64_PrimeBlock* b, char* region, s32_t n, s32_t dmax) {
  PrimeMath pm(b);
  N64_TwiddlePair* fwd = (N64_TwiddlePair*)region;
  N64_TwiddlePair* inv = fwd + ((u64_t)1 << dmax);
  fwd[0] = pm.pair(1);
  inv[0] = pm.pair(1);
  b->fwd_level[0].set(fwd);
  b->inv_level[0].set(inv);
  for (s32_t L = 1; L <= dmax; L++) {
    u64_t at = (u64_t)1 << (L - 1);
    n64_build_level_tables(b, fwd + at, inv + at, (u32_t)L);
    b->fwd_level[L].set(fwd + at);
    b->inv_level[L].set(inv + at);
  }
  // Point level 2 points at the block's own radix4 groups. Table K (3..n) starts at 64*m*2^(K-3)
  // bytes and is as long, and the inverse copies sit half = 64*m*2^(n-2) bytes further on, inside
  // point_bytes.
  if (n > 2) {
    b->fwd_point[2].set(&b->radix4);
    b->inv_point[2].set(&b->inv_radix4);
    char* points = region + level_bytes(dmax);
    u64_t half = (u64_t)64 * b->m << (n - 2);
    for (s32_t K = 3; K <= n; K++) {
      N64_TwiddleGroup* f = (N64_TwiddleGroup*)(points + ((u64_t)64 * b->m << (K - 3)));
      N64_TwiddleGroup* i = (N64_TwiddleGroup*)(points + half + ((u64_t)64 * b->m << (K - 3)));
      n64_build_point_tables(b, f, i, (u32_t)K);
      b->fwd_point[K].set(f);
      b->inv_point[K].set(i);
    }
  }
  b->top_point_level = n;
  b->top_level = dmax;
}

void n64_build_root_power_block(N64_RootPowerBlock* rb, const N64_PrimeBlock* const* list) {
  for (int lane = 0; lane < 4; lane++) {
    // A null lane repeats the group's first prime, so all four lanes hold usable constants. The
    // header's seven 4-lane rows (p through recip_hi_sw, 224 bytes) are copied one lane at a time.
    const N64_PrimeBlock* b = list[lane] ? list[lane] : list[0];
    const u64_t* src = &b->header.p[0];
    u64_t* dst = &rb->header.p[0];
    for (int v = 0; v < 7; v++) dst[4 * v + lane] = src[4 * v + lane];
    const N64_TwiddlePair* tables[4] = {b->level_roots, b->inv_level_roots, b->pow2_roots, b->inv_pow2_roots};
    for (int t = 0; t < 4; t++) {
      for (int L = 0; L <= b->kmax; L++) {
        N64_ShoupTwiddle& s = rb->tables[t][L];
        s.w[lane] = tables[t][L].w;
        s.w_sw[lane] = swap32(tables[t][L].w);
        s.c[lane] = tables[t][L].c;
        s.c_sw[lane] = swap32(tables[t][L].c);
      }
    }
  }
}

char* N64_TableEntry::build(char* cursor) {
  // An entry of depth 0 takes no bytes and gets null block pointers; the cursor is returned
  // unchanged.
  if (dmax == 0) {
    prime_blocks.set(nullptr);
    root_power_blocks.set(nullptr);
    return cursor;
  }
  const N64_PrimeSet* s = set.get();
  N64_PrimeBlock* blocks = (N64_PrimeBlock*)cursor;
  prime_blocks.set(blocks);
  u64_t X = point_bytes(m, row_shift, (s32_t)dmin), Y = level_bytes(dmax);
  // Twiddle regions come after all f prime blocks and all root-power blocks, one region of X + Y
  // bytes per prime.
  char* region = cursor + f * N64_PRIME_BLOCK_BYTES + groups * N64_ROOT_POWER_BLOCK_BYTES;
  for (u32_t i = 0; i < f; i++) {
    N64_PrimeBlock* b = blocks + i;
    init_prime(b, s, i);
    u32_t A = n64_row_shift((u32_t)b->m);
    b->row_shift = (s32_t)A;
    b->row_points = (u64_t)b->m << A;
    b->row_vectors = b->row_points / 4;
    b->row_stride = b->row_vectors + 1;
    // For an m with no row kernels, the three row pointers stay null.
    const N64_RowKernels* k = n64_row_kernels_of(n64_kernels(), (u32_t)b->m);
    b->row_forward.set(k ? (void*)k->forward : nullptr);
    b->row_square.set(k ? (void*)k->square : nullptr);
    b->row_multiply.set(k ? (void*)k->multiply : nullptr);
    n64_build_twiddle_region(b, region, (s32_t)(A + dmin), dmax);
    region += X + Y;
  }
  N64_RootPowerBlock* rp = (N64_RootPowerBlock*)(cursor + f * N64_PRIME_BLOCK_BYTES);
  root_power_blocks.set(rp);
  const N64_PrimeBlock* list[10] = {};
  for (u32_t i = 0; i < f; i++) list[i] = blocks + i;
  for (s32_t g = 0; g < groups; g++) {
    // The group's blocks, the rest of the list null from the entry's last prime on.
    const N64_PrimeBlock* group[4];
    // Once a null lane is met, later lanes are not read. For f = 9 the last group reads indices 8
    // and 9 only, so the ten-slot list is enough.
    bool ended = false;
    for (int lane = 0; lane < 4; lane++) {
      const N64_PrimeBlock* b = ended ? nullptr : list[4 * g + lane];
      if (b == nullptr) ended = true;
      group[lane] = b;
    }
    n64_build_root_power_block(rp + g, group);
  }
  // The same total storage_bytes gives for this f, m and dmax whenever dmin = dmax - 1.
  return cursor + groups * N64_ROOT_POWER_BLOCK_BYTES + f * (N64_PRIME_BLOCK_BYTES + X + Y);
}

s32_t N64_LookupTable::default_depth(u32_t m) {
#if defined(TARNEX_X86)
  // corvo's rows are a quarter of vesk's: it keeps vesk's depth, so the twiddle
  // work of a block (320*f*2^d bytes) stays what it is there, in an address
  // space of 2 GB, and a block of 2^8 rows still holds 8 to 14 KiB of a prime.
  (void)m;
  return 8;
#endif
  // C is the row's vector count. t = (C+1)*4096 is doubled while it is at most 0x40000, one depth
  // per doubling: C = 16 gives t = 69632, doubled twice to 278528, so d = 9.
  u64_t C = ((u64_t)m << n64_row_shift(m)) / 4;
  u64_t t = (C + 1) << 12;
  s32_t d = 7;
  while (t <= 0x40000) t <<= 1, d++;
  return d;
}

void N64_LookupTable::enable_rows(const NTT_TuningList& vector) {
  for (upL_t i = 0; i < vector.count; i++) {
    const NTT_TuningEntry& e = vector.entries[i];
    if (n64_prime_set(e.f, e.m) != nullptr) {
      rows[e.f][e.m / 2].enabled = 1;
      rows[e.f][e.m / 2].depth = default_depth(e.m);
    }
    // Rows up to and including the first entry whose (f-1)*64*m*2^(k-1) reaches the limit are
    // enabled; the entries after it are not.
    if (((u64_t)(e.f - 1) * 64 * e.m << (e.k - 1)) >= limit) break;
  }
}

u64_t N64_LookupTable::get_size() const {
  u64_t total = 0;
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      const Row& r = rows[f][m / 2];
      if (r.enabled) total += N64_TableEntry::storage_bytes(f, m, (u32_t)r.depth);
    }
  return total;
}

void N64_LookupTable::configure(u64_t bits) {
  for (auto& row : rows)
    for (auto& r : row) r.depth = 0, r.enabled = 0;
  limit = bits;
  // A limit of all ones enables every (f, m) that has a prime set; any other limit enables rows
  // from both tuning vectors.
  if (bits == ~(u64_t)0) {
    for (u32_t f = 3; f <= 9; f++)
      for (u32_t m = 1; m <= 7; m += 2)
        if (n64_prime_set(f, m) != nullptr) rows[f][m / 2] = {default_depth(m), 1};
  } else {
    enable_rows(n64_tuning_vectors[0]);
    enable_rows(n64_tuning_vectors[1]);
  }
  table_bytes = get_size();
}

// A limit of 0 means no tables and no memory; build_at then returns the address unchanged.
u64_t N64_LookupTable::get_memory() const { return limit == 0 ? 0 : storage_bytes + table_bytes; }

char* N64_LookupTable::build_at(char* address) {
  if (limit == 0) return address;
  build(address, address + N64_ENTRY_STORAGE_BYTES);
  return address + get_memory();
}

void N64_LookupTable::build(char* storage, char* cursor) const {
  // The 28 entries are 7 values of f by 4 odd values of m. They are zeroed before init, and the
  // tables start N64_ENTRY_STORAGE_BYTES past the storage.
  std::memset(storage, 0, 28 * N64_ENTRY_BYTES);
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      const N64_PrimeSet* s = n64_prime_set(f, m);
      if (s == nullptr) continue;
      const Row& r = rows[f][m / 2];
      // A disabled row still gets its header, with depth 0, so entry lookups find it; the second
      // loop gives it no tables.
      s32_t d = r.enabled ? r.depth : 0;
      N64_TableEntry* e = entry(storage, f, m);
      e->init(s, d - 1, d);
      e->passes.set(n64_block_passes);
    }
  // Tables are packed in f, then m order, each entry starting at the cursor the previous build
  // returned.
  for (u32_t f = 3; f <= 9; f++)
    for (u32_t m = 1; m <= 7; m += 2) {
      N64_TableEntry* e = entry(storage, f, m);
      if (n64_prime_set(f, m) != nullptr && e->dmax != 0) cursor = e->build(cursor);
    }
}

}  // namespace kzp
