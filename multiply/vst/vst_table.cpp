// Builders of the VST table entries: the entry fields from a prime set and a
// depth pair, the per-prime blocks, the per-group root-power blocks and the level
// tables. Every power is made with the exact modular product of vst_arith.h, on
// one thread, before any transform reads the entry.
#include "multiply/vst/vst_table.h"
#include <cmath>
#include <cstring>
#include "multiply/vst/vst_arith.h"
#include "multiply/vst/vst_kernels.h"
#include "platform/errors.h"
#include "platform/exceptions.h"

namespace kzp {

// These offsets and sizes pin the byte format that the kernels read. Moving, resizing or
// reordering a field of either block or the entry stops the build here rather than letting the
// kernels read shifted data.
static_assert(offsetof(VST_PrimeBlock, p_scalar) == 96);
static_assert(offsetof(VST_PrimeBlock, lane_fwd4) == 128);
static_assert(offsetof(VST_PrimeBlock, radix_a) == 256);
static_assert(offsetof(VST_PrimeBlock, scale) == 832);
static_assert(offsetof(VST_PrimeBlock, levels) == 1216);
static_assert(offsetof(VST_PrimeBlock, fwd_power) == 2752);
static_assert(offsetof(VST_PrimeBlock, root) == 8896);
static_assert(offsetof(VST_PrimeBlock, row_shift) == 10432);
static_assert(offsetof(VST_PrimeBlock, row_forward) == 10464);
static_assert(sizeof(VST_PrimeBlock) == VST_PRIME_BLOCK_BYTES);
static_assert(sizeof(VST_RootPowerBlock) == VST_ROOT_POWER_BLOCK_BYTES);
static_assert(offsetof(VST_TableEntry, modulus_scale) == 160);
static_assert(offsetof(VST_TableEntry, kernels) == 2400);
static_assert(sizeof(VST_TableEntry) == VST_ENTRY_BYTES);

namespace {

// Every parameter check of the builders reports through this. It is declared noreturn, so the
// callers need no path after it.
[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

// Products and powers of balanced residues, balanced again.
struct PrimeMath {
  // Each operation enters its doubles into the form of M, computes there and leaves again, so each
  // result returns as a balanced residue of the block's prime.
  vst::Mont48 M;
  explicit PrimeMath(const VST_PrimeBlock* b) : M((u64_t)b->p_scalar) {}
  double mul(double a, double b) const { return M.leave(M.mul(M.enter(a), M.enter(b))); }
  double pow(double x, u64_t e) const { return M.leave(M.pow(M.enter(x), e)); }
};

// Fills all four lanes with one value, for the per-prime constants p, h and g.
void broadcast(double* v, double x) {
  for (int i = 0; i < 4; i++) v[i] = x;
}

// (1, x, x^2, x^3) by successive products from 1.
void powers4(const PrimeMath& pm, double* v, double x) {
  // Gives (1, x, x^2, x^3), one power per lane. For example, x = v_3 gives (1, e, e^2, e^3).
  v[0] = 1.0;
  for (int i = 1; i < 4; i++) v[i] = pm.mul(v[i - 1], x);
}

// The digits of M/p_i, the product of the other primes of the set, on integers
// (16-bit limbs; a limb times a prime below 2^48 plus the carry stays below
// 2^64): f - 1 digits of 48 bits, balanced below the last, which takes what
// remains. The product is below 2^(48(f-1)), so the last digit is below
// 2^48 + 1; the CRT's splits need |d| < 2^48, checked here.
void cofactor_digits(const VST_PrimeSet* S, u32_t i, double* digits) {
  // The 27 limbs of 16 bits hold 432 bits, which is nine 48-bit digits, enough for f up to 9. x
  // starts at the integer 1, and a carry out of the top limb means the product overflowed.
  constexpr u32_t LIMBS = 3 * 9;
  u64_t x[LIMBS] = {1};
  for (u32_t j = 0; j < S->f; j++) {
    if (j == i) continue;
    const u64_t p = (u64_t)S->primes[j];
    u64_t carry = 0;
    for (u32_t l = 0; l < LIMBS; l++) {
      const u64_t t = x[l] * p + carry;
      x[l] = t & 0xffff;
      carry = t >> 16;
    }
    if (carry != 0) invalid_parameters();
  }
  // Digit d is limbs 3d to 3d+2. Below the last digit, a value of 2^47 or more becomes v - 2^48
  // and carries 1 upward. For example, 2^47 + 5 turns into -2^47 + 5 and the next digit gains 1.
  // The last digit keeps what remains and must stay below 2^48.
  const u32_t n = S->f - 1;
  s64_t borrow = 0;
  for (u32_t d = 0; d < n; d++) {
    s64_t v = (s64_t)(x[3 * d] | (x[3 * d + 1] << 16) | (x[3 * d + 2] << 32)) + borrow;
    borrow = 0;
    if (d + 1 < n && v >= ((s64_t)1 << 47)) v -= (s64_t)1 << 48, borrow = 1;
    if (v >= ((s64_t)1 << 48)) invalid_parameters();
    digits[d] = (double)v;
  }
  // Any nonzero limb above the f - 1 digits means the cofactor does not fit them.
  for (u32_t l = 3 * n; l < LIMBS; l++)
    if (x[l] != 0) invalid_parameters();
}

}  // namespace

u64_t vst_level_area_bytes(u32_t m, u32_t D, u32_t max_depth) {
  // X covers the two vector regions of 4*m*2^(D-2) doubles each, and Y covers the forward and
  // inverse scalar tables of 2^max_depth doubles each. For example, m = 3, D = 8 and max depth 10
  // give X = 12288 and Y = 16384.
  const u64_t X = D > 2 ? ((u64_t)m * 64) << (D - 2) : 0;
  const u64_t Y = std::max<u64_t>((u64_t)16 << max_depth, 32);
  return X + Y;
}

VST_TableEntry* VST_TableEntry::init(const VST_PrimeSet* S, u32_t a, u32_t b) {
  // All row sizes follow from s. For example, m = 3 with s = 6 gives R = 192, 48 vectors and a
  // stride of 49. It also gives 36 packed vectors per prime, and with f = 4, 6*4*192 = 4608 packed
  // bytes, which is 36*32*4.
  const u32_t s = vst_row_shift(S->m);
  const u64_t C = (u64_t)S->m << s;
  f = S->f;
  groups = (S->f - 1) / 4 + 1;
  row_shift = s;
  row_points = C;
  row_vectors = C / 4;
  row_stride = C / 4 + 1;
  data_row_stride = f * (C / 4 + 1);
  packed_row_vectors = (3 * (C / 4)) / 4;
  packed_data_row_vectors = f * packed_row_vectors;
  f2 = f;

  min_depth = a;
  max_depth = b;
  if (b != 0 && b < a) invalid_parameters();

  packed_row_bytes = 6 * (u64_t)f * C;  // 6 bytes a residue (32 * packed_data_row_vectors in vesk)
  set.set(S);
  m = S->m;
  kmax = S->kmax;
  longest = (u64_t)S->m << S->kmax;
  prime_blocks.set(nullptr);
  root_blocks.set(nullptr);

  if (b == 0) {
    outer_levels = 0;
  } else {
    // Takes one level off b per halving of f down to 1, which is ceil(log2 f). For example, f = 5
    // halves 5, 3, 2, 1, so b = 8 leaves 5 tile levels.
    s32_t count = (s32_t)b;
    for (u32_t x = f; x > 1; x = (x + 1) / 2) count--;
    if (count < 3) {
      kz_exception e(1, "Buffer is too small.");
      e.title = "Generic Exception";
      e.action = ACTION_PRINT_THROW;
      e.fire();
    }
    outer_levels = (u32_t)count;
  }

  for (int i = 0; i < 4; i++) modulus_scale[i] = S->scale;
  std::memset(modulus, 0, sizeof modulus);
  std::memset(basis, 0, sizeof basis);
  std::memset(modulus_lo, 0, sizeof modulus_lo);
  std::memset(modulus_hi, 0, sizeof modulus_hi);
  std::memset(cofactor, 0, sizeof cofactor);
  std::memset(unused5, 0, sizeof unused5);
  // Splits v/2^24 into a rounded high part and the remainder scaled back by 2^24, so that hi*2^24
  // + lo = v with |lo| <= 2^23.
  const auto split = [](double v, double& lo, double& hi) {
    const double x = v * (1.0 / 16777216.0);
    hi = std::floor(x + 0.5);
    lo = (x - hi) * 16777216.0;
  };
  for (u32_t j = 0; j < f; j++) {
    modulus[j] = S->modulus[j];
    split(modulus[j], modulus_lo[j], modulus_hi[j]);
  }
  for (u32_t i = 0; i < f * f; i++) basis[i] = S->basis[i];
  for (u32_t i = 0; i < f; i++) cofactor_digits(S, i, cofactor + i * f);

  // Each point carries 24*(f - 1) bits of the product.
  row_capacity_bits = (24 * (u64_t)f - 24) * C;
  log2_m = vst_ceil_log2(S->m);
  // Room for one padded row plus 2^b padded rows, in vectors.
  scratch_rows = (C / 4 + 1) + ((C / 4 + 1) << b);
  scratch_points = (u64_t)f << b;
  data_row_stride2 = data_row_stride;
  data_row_stride_bytes = 32 * data_row_stride;
  return this;
}

u64_t VST_TableEntry::build_bytes(u32_t f, u32_t m, u32_t a, u32_t b) {
  // Returns zero for an unbuilt entry, matching build, which returns its cursor unmoved when max
  // depth is 0.
  if (b == 0) return 0;
  const u32_t D = vst_row_shift(m) + a;
  return f * (VST_PRIME_BLOCK_BYTES + vst_level_area_bytes(m, D, b)) +
         (u64_t)((f + 3) / 4) * VST_ROOT_POWER_BLOCK_BYTES;
}

u64_t VST_TableEntry::build_bytes() const { return build_bytes(f, m, min_depth, max_depth); }

char* VST_TableEntry::build(char* cursor, const VST_Kernels* with) {
  if (max_depth == 0) {
    prime_blocks.set(nullptr);
    root_blocks.set(nullptr);
    return cursor;
  }
  // With no kernel set passed in, the program's own set is used.
  const VST_Kernels& K = with != nullptr ? *with : vst_kernels();
  const VST_PrimeSet* S = set.get();
  const u32_t D = row_shift + min_depth;
  const u64_t area = vst_level_area_bytes(m, D, max_depth);
  VST_PrimeBlock* blocks = (VST_PrimeBlock*)cursor;
  // The group blocks follow the f prime blocks, and the level areas follow the group blocks. Both
  // block sizes and each area size are multiples of 32, so a 32-byte aligned cursor keeps every
  // piece aligned.
  VST_RootPowerBlock* groups_at = (VST_RootPowerBlock*)(cursor + f * VST_PRIME_BLOCK_BYTES);
  char* areas = (char*)(groups_at + groups);
  prime_blocks.set(blocks);
  kernels.set(&K);
  // The row kernel sets are indexed by m/2, so m = 1, 3, 5, 7 map to 0, 1, 2, 3.
  const VST_RowKernelSet& rk = K.rows[m / 2];
  for (u32_t i = 0; i < f; i++) {
    VST_PrimeBlock* b = blocks + i;
    init_prime(b, S, i);
    // These fields are set after init_prime because its memset clears the whole block.
    b->row_shift = vst_row_shift(b->m);
    b->row_points = (u64_t)b->m << b->row_shift;
    b->row_vectors = b->row_points / 4;
    b->row_stride = b->row_vectors + 1;
    b->row_forward.set((const void*)rk.forward);
    b->row_square.set((const void*)rk.square);
    b->row_multiply.set((const void*)rk.multiply);
    VST_PrimeBlock_init_level_tables(b, areas + i * area, D, max_depth);
  }
  root_blocks.set(groups_at);
  for (u32_t g = 0; 4 * g < f; g++) {
    // The fifth slot always stays null, which ends the list even for a full group. The last group
    // may hold fewer than four primes.
    const VST_PrimeBlock* list[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    for (u32_t q = 0; q < 4 && 4 * g + q < f; q++) list[q] = blocks + 4 * g + q;
    VST_RootPowerBlock_init(groups_at + g, list);
  }
  return areas + f * area;
}

VST_PrimeBlock* VST_TableEntry::init_prime(VST_PrimeBlock* B, const VST_PrimeSet* S, u32_t i) {
  const double p = S->primes[i];
  // Parts no builder writes (levels above kmax, unused radix-m vectors) read 0.
  std::memset((void*)B, 0, sizeof(VST_PrimeBlock));
  B->p_scalar = p;
  B->m = S->m;
  B->kmax = S->kmax;
  B->longest = (u64_t)S->m << S->kmax;
  B->vector_depth = 0;
  B->max_depth = 0;
  // Each lane gets h = -1/p and g = h*2^48.
  const double h = -1.0 / p;
  broadcast(B->p, p);
  broadcast(B->h, h);
  broadcast(B->g, h * vst::TWO48);
  // A misaligned block only prints a warning; building goes on.
  if (((uintptr_t)B & 31) != 0) print_error("Data Misalignment. Possible performance penalty.");
  std::memset(B->levels, 0, sizeof B->levels);

  const PrimeMath pm(B);
  const double r = S->roots[i];
  const u64_t N = (u64_t)S->m << S->kmax;
  // Rejects a root unless r^N = 1 while r^(N/2) differs from 1, with N = m*2^kmax.
  if (pm.pow(r, N) != 1.0 || pm.pow(r, N / 2) == 1.0) invalid_parameters();

  double cofactor = 1.0;
  for (u32_t j = 0; j < S->f; j++)
    if (j != i) cofactor = pm.mul(cofactor, S->primes[j]);
  // Inverts the cofactor by raising it to the power p - 2 modulo the prime p.
  B->cofactor_inverse = pm.pow(cofactor, (u64_t)p - 2);

  // scale[0] = 2s, and each further level multiplies by s*m, so scale[j] = 2s*(s*m)^j.
  const double s = S->halves[i];
  B->scale[0] = pm.mul(2.0, s);
  const double half = pm.mul(s, (double)S->m);
  for (u32_t j = 1; j <= S->kmax; j++) B->scale[j] = pm.mul(B->scale[j - 1], half);

  VST_PrimeBlock_init_root_tables(B, r);
  VST_PrimeBlock_init_radix_m_vectors(B);
  VST_PrimeBlock_init_lane_vectors(B);
  VST_PrimeBlock_init_power_rows(B);
  return B;
}

void VST_PrimeBlock_init_root_tables(VST_PrimeBlock* B, double r) {
  const PrimeMath pm(B);
  const u32_t K = B->kmax;
  const u64_t N = (u64_t)B->m << K;
  // The top level holds r, r^(N-1) = r^-1, r^m and r^-m. Each lower level is the square of the
  // level above. For example, with K = 3, root[0][0] = r^8, which has order m.
  B->root[0][K] = r;
  B->root[1][K] = pm.pow(r, N - 1);
  B->root[2][K] = pm.pow(r, B->m);
  B->root[3][K] = pm.pow(B->root[2][K], N - 1);
  for (int j = (int)K - 1; j >= 0; j--)
    for (int t = 0; t < 4; t++) B->root[t][j] = pm.mul(B->root[t][j + 1], B->root[t][j + 1]);
}

void VST_PrimeBlock_init_radix_m_vectors(VST_PrimeBlock* B) {
  const PrimeMath pm(B);
  const u32_t m = B->m;
  const double z = B->root[0][0];
  broadcast(B->radix_a[0], z);
  // Holds the powers z^1 to z^(m-1), one per n while n + 2 <= m. So m = 7 fills all 6 vectors, and
  // m = 1 fills none.
  for (u32_t n = 1; n + 2 <= m; n++) broadcast(B->radix_a[n], pm.mul(B->radix_a[n - 1][0], z));
  powers4(pm, B->radix_b[0], B->root[0][2]);
  powers4(pm, B->radix_bi[0], B->root[1][2]);
  for (u32_t n = 1; n + 2 <= m; n++)
    for (int l = 0; l < 4; l++) {
      B->radix_b[n][l] = pm.mul(B->radix_b[n - 1][l], B->radix_b[0][l]);
      B->radix_bi[n][l] = pm.mul(B->radix_bi[n - 1][l], B->radix_bi[0][l]);
    }
}

void VST_PrimeBlock_init_lane_vectors(VST_PrimeBlock* B) {
  const PrimeMath pm(B);
  // e = w_3^m is v_3, so e^2 is v_2. The 4-lane vectors take lanes 0 and 2 of the 8-lane ones,
  // which gives (1, e^2, 1, e^2).
  const double e = pm.pow(B->root[0][3], B->m), ei = pm.pow(B->root[1][3], B->m);
  powers4(pm, B->lane_fwd8, e);
  powers4(pm, B->lane_inv8, ei);
  B->lane_fwd4[0] = B->lane_fwd8[0], B->lane_fwd4[1] = B->lane_fwd8[2];
  B->lane_fwd4[2] = B->lane_fwd8[0], B->lane_fwd4[3] = B->lane_fwd8[2];
  B->lane_inv4[0] = B->lane_inv8[0], B->lane_inv4[1] = B->lane_inv8[2];
  B->lane_inv4[2] = B->lane_inv8[0], B->lane_inv4[3] = B->lane_inv8[2];
}

void VST_PrimeBlock_init_power_rows(VST_PrimeBlock* B) {
  const PrimeMath pm(B);
  const u32_t K = B->kmax;
  // Only the w and w^-1 tables, root[0] and root[1], get power rows. The top row is w^8, w, ...,
  // w^7. Squaring each entry gives the level below, because w_j = w_(j+1)^2.
  double(*rows[2])[8] = {B->fwd_power, B->inv_power};
  for (int d = 0; d < 2; d++) {
    double* top = rows[d][K];
    const double w = B->root[d][K];
    top[1] = w;
    for (int i = 2; i < 8; i++) top[i] = pm.mul(top[i - 1], w);
    top[0] = pm.mul(top[7], w);
    for (int j = (int)K - 1; j >= 0; j--)
      for (int i = 0; i < 8; i++) rows[d][j][i] = pm.mul(rows[d][j + 1][i], rows[d][j + 1][i]);
  }
}

void VST_PrimeBlock_init_scalar_level(VST_PrimeBlock* B, double* fwd, double* inv, u32_t L) {
  const PrimeMath pm(B);
  B->levels[VST_FWD_SCALAR + L].set(fwd);
  B->levels[VST_INV_SCALAR + L].set(inv);
  // Fills 2^(L-1) entries of v_L = w_L^m. For L = 1 the loop adds nothing beyond entry 0 = 1.
  const double h = pm.pow(B->root[0][L], B->m), hi = pm.pow(B->root[1][L], B->m);
  fwd[0] = inv[0] = 1.0;
  for (u64_t n = 1; n < ((u64_t)1 << (L - 1)); n++) {
    fwd[n] = pm.mul(fwd[n - 1], h);
    inv[n] = pm.mul(inv[n - 1], hi);
  }
}

void VST_PrimeBlock_init_vector_level(VST_PrimeBlock* B, double* fwd, double* inv, u32_t L) {
  const PrimeMath pm(B);
  const vst::Mont48& M = pm.M;
  B->levels[VST_FWD_VECTOR + L].set(fwd);
  B->levels[VST_INV_VECTOR + L].set(inv);
  double* tables[2] = {fwd, inv};
  // The loop stays in the form of M between steps and leaves only to store each entry, giving
  // m*2^(L-1) doubles, which is m*2^(L-3) vectors.
  const u64_t count = (u64_t)B->m << (L - 1);
  for (int d = 0; d < 2; d++) {
    // w^t for t = 0 .. m*2^(L-1) - 1, by successive products
    const u64_t w = M.enter(B->root[d][L]);
    u64_t x = M.enter(1.0);
    double* v = tables[d];
    for (u64_t t = 0; t < count; t++) {
      v[t] = M.leave(x);
      x = M.mul(x, w);
    }
  }
}

void VST_PrimeBlock_init_level_tables(VST_PrimeBlock* B, char* area, u32_t D, u32_t max_depth) {
  std::memset(area, 0, vst_level_area_bytes(B->m, D, max_depth));
  double* fwd = (double*)area;
  // Level L starts at index 2^(L-1), so all levels share one table of 2^max_depth doubles. For
  // example, max depth 3 puts 1 at index 0, level 1 at 1, level 2 at 2-3 and level 3 at 4-7.
  double* inv = fwd + ((u64_t)1 << max_depth);
  fwd[0] = inv[0] = 1.0;
  B->levels[VST_FWD_SCALAR].set(fwd);
  B->levels[VST_INV_SCALAR].set(inv);
  for (u32_t L = 1; L <= max_depth; L++) {
    const u64_t at = (u64_t)1 << (L - 1);
    VST_PrimeBlock_init_scalar_level(B, fwd + at, inv + at, L);
  }
  if (D > 2) {
    // Level 2 needs no table of its own: its vectors are the block's 4-lane constants.
    B->levels[VST_FWD_VECTOR + 2].set(B->lane_fwd4);
    B->levels[VST_INV_VECTOR + 2].set(B->lane_inv4);
    const u64_t Y = std::max<u64_t>((u64_t)16 << max_depth, 32);
    // Level L starts m*2^(L-3) vectors into its region. Every value is a
    // balanced residue, so the table of level L - 1 is every other entry of the
    // table of level L (w_(L-1) = w_L^2): only the deepest level takes products.
    const auto at = [&](double* region, u32_t L) { return region + 4 * ((u64_t)B->m << (L - 3)); };
    double* rf = (double*)(area + Y);
    // The inverse region starts right after the forward one. Level L fills doubles 4*m*2^(L-3) up
    // to 4*m*2^(L-2), so level D ends exactly at the region's size. For example, m = 3 and D = 5
    // give doubles 48 to 96.
    double* ri = rf + 4 * ((u64_t)B->m << (D - 2));
    VST_PrimeBlock_init_vector_level(B, at(rf, D), at(ri, D), D);
    // Levels go downward so that level L + 1 is filled before level L takes its entries. With D =
    // 3 the loop does not run.
    for (u32_t L = D - 1; L >= 3; L--) {
      B->levels[VST_FWD_VECTOR + L].set(at(rf, L));
      B->levels[VST_INV_VECTOR + L].set(at(ri, L));
      const u64_t count = (u64_t)B->m << (L - 1);
      for (u64_t t = 0; t < count; t++) {
        at(rf, L)[t] = at(rf, L + 1)[2 * t];
        at(ri, L)[t] = at(ri, L + 1)[2 * t];
      }
    }
  }
  // These are recorded only after all the tables are in place.
  B->vector_depth = D;
  B->max_depth = max_depth;
}

void VST_RootPowerBlock_init(VST_RootPowerBlock* G, const VST_PrimeBlock* const* list) {
  const VST_PrimeBlock* lane[4];
  int n = 0;
  while (n < 4 && list[n] != nullptr) {
    lane[n] = list[n];
    n++;
  }
  // Lanes past the listed primes repeat the first prime, so every lane holds valid constants.
  for (int q = n; q < 4; q++) lane[q] = lane[0];
  for (int q = 0; q < 4; q++) {
    const double p = lane[q]->p_scalar;
    G->p[q] = p;
    G->h[q] = -1.0 / p;
    G->g[q] = (-1.0 / p) * vst::TWO48;
    // All 48 levels of the four root tables are copied in, with lane q taken from prime q of the
    // group.
    for (int t = 0; t < 4; t++)
      for (int j = 0; j < 48; j++) G->root[t][j][q] = lane[q]->root[t][j];
  }
}

}  // namespace kzp
