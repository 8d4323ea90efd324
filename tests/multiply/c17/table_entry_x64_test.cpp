// The per-prime-row tables of the 48-bit NTT against their definitions: row
// geometry and sizes, the entry's fields, and every stored table value
// recomputed by plain modular powering (roots of exactly the right order,
// exact companions).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "multiply/c17/c17_row_kernels.h"
#include "multiply/c17/c17_table_entry.h"
#include "platform/exceptions.h"
#include "tests/multiply/c17/naive_residues.h"
#include "tests/platform/console_capture.h"

namespace {

using namespace kzp;
namespace nv = c17naive;

// Callers here pass f from 4 to 9 and m in {1, 3, 5, 7}, and each gets the set by reference.
const C17_PrimeSet& set_of(u32_t f, u32_t m) { return *c17_prime_set(f, m); }

// An entry initialised for {A, B} and built in a vector of its own.
struct Built {
  C17_TableEntry e;
  std::vector<u64_t> mem;
  char* start = nullptr;
  char* end = nullptr;
  Built(u32_t f, u32_t m, C17_DepthPair d) {
    e.init(set_of(f, m), d);
    // Eight spare words (64 bytes) cover the shift when the start is rounded up to the 32-byte
    // grid. The vector's data is 8-aligned, so at most 24 bytes are skipped.
    mem.resize(C17_table_data_size(set_of(f, m), d) / 8 + 8);
    // Rounds up to the next multiple of 32; an address ending in 0x08 becomes the one ending in
    // 0x20.
    start = (char*)(((uintptr_t)mem.data() + 31) & ~(uintptr_t)31);
    // build returns the byte past what it wrote; check_entry compares that against start plus
    // C17_table_data_size.
    end = e.build(start);
  }
};

TEST(C17TableEntry, RowAndEntryGeometry) {
  struct Case {
    u32_t m, shift;
  } shifts[] = {{1, 7}, {3, 6}, {5, 5}, {7, 5}, {0, 0}, {2, 0}, {9, 0}};
  // The row shift is set only for odd m up to 7; m = 0, 2 and 9 give 0.
  for (const Case& c : shifts) EXPECT_EQ(C17_row_shift(c.m), c.shift) << c.m;
  // Points are m << shift (3 << 6 = 192, 7 << 5 = 224), and vectors are points / 4 for four lanes
  // each.
  const C17_RowGeometry g3(3), g7(7);
  EXPECT_EQ(g3.shift, 6u);
  EXPECT_EQ(g3.points, 192u);
  EXPECT_EQ(g3.vectors, 48u);
  EXPECT_EQ(g7.shift, 5u);
  EXPECT_EQ(g7.points, 224u);
  EXPECT_EQ(g7.vectors, 56u);
  // Nine primes fill three groups of four lanes; m = 5 gives 5 << 5 = 160 points and 40 vectors.
  // Four primes with m = 1 fit one group of 128 points.
  const C17_EntryGeometry e95(9, 5), e41(4, 1);
  EXPECT_EQ(e95.prime_count, 9u);
  EXPECT_EQ(e95.group_count, 3u);
  EXPECT_EQ(e95.shift, 5u);
  EXPECT_EQ(e95.points, 160u);
  EXPECT_EQ(e95.vectors, 40u);
  EXPECT_EQ(e41.group_count, 1u);
  EXPECT_EQ(e41.points, 128u);
  EXPECT_EQ(e41.vectors, 32u);
}

TEST(C17TableEntry, LevelAreaAndTableSizes) {
  struct Case {
    u32_t m;
    C17_DepthPair d;
    u64_t bytes;
  } cases[] = {
      {1, {0, 0}, 32 + 128 * 32},
      {5, {3, 4}, 512 + 640 * 64},
      {1, {7, 8}, 32 * 256 + 128 * 4096},
      {2, {3, 0}, 32 + 256 * 2},
      {2, {2, 0}, 32},
      {7, {0xffffffff, 0}, 32 + 7 * 128 * 4},
  };
  // A depth a of 0xffffffff gives m = 7 a size all the same, and the even m = 2 cases still return
  // sizes.
  for (const Case& c : cases) EXPECT_EQ(C17_level_tables_size(c.m, c.d), c.bytes) << c.m << " " << c.d.a;
  // Five primes give five prime blocks, each followed by its level tables, plus two group blocks
  // because five lanes need two groups of four.
  EXPECT_EQ(C17_table_data_size(set_of(5, 1), {0, 0}),
            5 * (sizeof(C17_PrimeBlock) + 32 + 128 * 32) + 2 * sizeof(C17_GroupBlock));
  // The lookup table's depth and its bytes at that depth for every pair.
  for (u32_t m : {1u, 3u, 5u, 7u}) EXPECT_EQ(C17_default_depth(m), 8u);
  // The depth table's bytes at depth 8 equal the table data at depths {7, 8}, that is a = depth -
  // 1 and b = depth.
  for (u32_t f = 4; f <= 9; f++)
    for (u32_t m : {1u, 3u, 5u, 7u})
      EXPECT_EQ(C17_depth_table_bytes(f, m, 8), C17_table_data_size(set_of(f, m), {7, 8})) << f << " " << m;
  // Whole multiples of 32 keep blocks laid back to back on the 32-byte grid that Built's start
  // rounding sets up.
  EXPECT_EQ(sizeof(C17_PrimeBlock) % 32, 0u);
  EXPECT_EQ(sizeof(C17_GroupBlock) % 32, 0u);
}

TEST(C17TableEntry, InitFields) {
  C17_TableEntry e;
  e.init(set_of(4, 1), {7, 8});
  // For four primes with m = 1, 128 points make 32 vectors. With one padding vector that is 33,
  // and 4 × 33 = 132 over all primes, which is also stage_vectors.
  EXPECT_EQ(e.shift, 7u);
  EXPECT_EQ(e.points, 128u);
  EXPECT_EQ(e.vectors, 32u);
  EXPECT_EQ(e.packed_vectors, 24u);
  EXPECT_EQ(e.packed_stride, 96u);
  EXPECT_EQ(e.packed_stride_bytes, 96u * 32);
  EXPECT_EQ(e.padded_vectors, 33u);
  EXPECT_EQ(e.padded_vectors_all, 132u);
  EXPECT_EQ(e.tile_depth, 6u);
  EXPECT_EQ(e.row_bits, 9216u);
  EXPECT_EQ(e.log2_m, 0u);
  // Two counts share one word: 33 in the low bits and 33 shifted left by 8.
  EXPECT_EQ(e.rows_vectors_b, 33u + (33u << 8));
  EXPECT_EQ(e.prime_rows_b, 4u << 8);
  EXPECT_EQ(e.stage_vectors, 132u);
  EXPECT_EQ(e.stage_bytes, 132u * 32);
  EXPECT_EQ(e.max_length, (u64_t)1 << 43);
  // init allocates nothing; the block pointers stay null until build.
  EXPECT_EQ(e.prime_blocks, nullptr);

  const C17_PrimeSet& s9 = set_of(9, 7);
  e.init(s9, {7, 8});
  EXPECT_EQ(e.group_count, 3u);
  EXPECT_EQ(e.tile_depth, 4u);
  // log2_m is 3 for m = 7 and 0 for m = 1.
  EXPECT_EQ(e.log2_m, 3u);
  // Nine modulus digits and a 9 × 9 CRT basis are copied into doubles.
  for (u32_t d = 0; d < 9; d++) EXPECT_EQ(e.modulus_digits[d], (double)s9.modulus_digits[d]);
  for (u32_t d = 0; d < 81; d++) EXPECT_EQ(e.crt_basis[d], (double)s9.crt_basis[d]);
  // modulus_top1 times 2^48 gives back digit 8 and modulus_top2 times 2^96 gives digit 7, so they
  // hold the two top digits scaled down by those powers.
  EXPECT_EQ(e.modulus_top1 * 0x1p48, (double)s9.modulus_digits[8]);
  EXPECT_EQ(e.modulus_top2 * 0x1p96, (double)s9.modulus_digits[7]);
  EXPECT_EQ(e.modulus_scale, s9.modulus_scale);

  // No tables: no tile depth, nothing built, no memory used.
  e.init(set_of(6, 1), {0xffffffff, 0});
  EXPECT_EQ(e.tile_depth, 0u);
  char x;
  // With no tables, build writes nothing and returns its argument, so a single stack byte is a
  // valid target.
  EXPECT_EQ(e.build(&x), &x);
  EXPECT_EQ(e.prime_blocks, nullptr);
  EXPECT_EQ(e.group_blocks, nullptr);
}

// The global entries: the fourteen pairs the tuning vectors name at depth 8,
// the others (f = 4, 5 and (6, 7), (7, 7)) without tables; none is built.
TEST(C17TableEntry, GlobalEntries) {
  const C17_TableEntry* e = C17_global_entries();
  u32_t named = 0;
  for (u32_t f = 4; f <= 9; f++)
    for (u32_t m : {1u, 3u, 5u, 7u}) {
      const C17_TableEntry& x = e[c17_entry_index(f, m)];
      // Three pairs for f = 6, three for f = 7 and four each for f = 8 and 9 give the fourteen
      // counted below.
      const bool tables = f >= 6 && !(m == 7 && f <= 7);
      named += tables;
      EXPECT_EQ(x.prime_count, f);
      EXPECT_EQ(x.m, m);
      EXPECT_EQ(x.depth_b, tables ? 8u : 0u) << f << " " << m;
      EXPECT_EQ(x.depth_a, tables ? 7u : 0xffffffffu) << f << " " << m;
      // Tile depth is the block depth 8 less 4 for nine primes and less 3 otherwise.
      EXPECT_EQ(x.tile_depth, tables ? 8 - (f == 9 ? 4u : 3u) : 0u) << f << " " << m;
      // The global entries are initialised but never built, so no block memory exists.
      EXPECT_EQ(x.prime_blocks, nullptr);
    }
  EXPECT_EQ(named, 14u);
}

// A block of 2^B rows that leaves fewer than 8 rows a prime is refused; a
// block depth below the in-table depth is a caller's fault.
TEST(C17TableEntry, DepthRefusals) {
  struct Case {
    u32_t f, B;
  } small[] = {{5, 5}, {4, 4}, {9, 6}, {9, 2}};
  for (const Case& c : small) {
    // The capture is opened before init so the console text of the refusal can be checked after
    // the throw.
    kzp_test::ScopedCapture console;
    C17_TableEntry e;
    try {
      // Depth a is one below block depth B in every refused case.
      e.init(set_of(c.f, 1), {c.B - 1, c.B});
      ADD_FAILURE() << c.f << " " << c.B;
    } catch (const kz_exception& x) {
      EXPECT_EQ(x.code, 1);
      EXPECT_STREQ(x.message, "Buffer is too small.");
    }
    EXPECT_NE(console.sink.text.find("Buffer is too small."), std::string::npos);
  }
  C17_TableEntry ok;
  // Five primes with blocks of 2^6 rows are accepted, with tile depth 3.
  EXPECT_EQ(ok.init(set_of(5, 1), {5, 6}).tile_depth, 3u);
  // Depth a above depth b ends the process with code 1; the child prepares itself for the fatal
  // path first.
  EXPECT_EXIT(
      {
        kzp_test::prepare_fatal_child();
        C17_TableEntry e;
        e.init(set_of(4, 1), {9, 8});
      },
      ::testing::ExitedWithCode(1), "Invalid Function Parameters:");
}

void expect_pair(u64_t w, u64_t c, u64_t want, u64_t p, const char* what, u32_t L) {
  EXPECT_EQ(w, want) << what << " level " << L;
  // Only the companion's low 52 bits are compared; bits above them are not checked.
  EXPECT_EQ(c & ((1ull << 52) - 1), nv::companion(want, p)) << what << " companion, level " << L;
}
void expect_vector(const C17_VectorPair& v, const u64_t (&want)[4], u64_t p, const char* what, u32_t L) {
  for (int l = 0; l < 4; l++) expect_pair(v.w[l], v.c[l], want[l], p, what, L);
}

// Every value of every prime of an entry against plain powers of the set's
// root, whose order is checked first.
void check_entry(u32_t f, u32_t m, C17_DepthPair d) {
  SCOPED_TRACE(testing::Message() << "f " << f << " m " << m << " depths " << d.a << "," << d.b);
  const Built b(f, m, d);
  const C17_TableEntry& e = b.e;
  const C17_PrimeSet& set = set_of(f, m);
  // top is the deepest row level, the row shift plus depth a; row_depth must equal it.
  const u32_t s = C17_row_shift(m), kmax = set.kmax, top = s + d.a;
  EXPECT_EQ((u64_t)(b.end - b.start), C17_table_data_size(set, d));
  ASSERT_EQ((char*)e.prime_blocks, b.start);
  for (u32_t i = 0; i < f; i++) {
    const C17_PrimeBlock& B = e.prime_blocks[i];
    // N is the order the root should have. root^N = 1 and root^(N/2) = p - 1 rule out every
    // smaller power-of-two order, and for prime m, root^(N/m) != 1 rules out order dividing N/m.
    const u64_t p = set.primes[i], N = (u64_t)m << kmax;
    ASSERT_EQ(B.prime, p);
    // The set's root has order exactly m*2^kmax.
    ASSERT_EQ(nv::pow(set.roots[i], N, p), 1u);
    ASSERT_EQ(nv::pow(set.roots[i], N / 2, p), p - 1);
    if (m > 1) {
      ASSERT_NE(nv::pow(set.roots[i], N / m, p), 1u);
    }
    // The high word shifted by 52, joined with the low word, must equal floor(2^104 / p).
    EXPECT_EQ((nv::u128)B.constants.inv104_high[0] << 52 | B.constants.inv104_low[0], ((nv::u128)1 << 104) / p);
    EXPECT_EQ(B.constants.bias[3], 8 * p);
    EXPECT_EQ(B.pow48.w[2], ((u64_t)1 << 48) % p);
    // All ones up to the prime's top bit (the primes have 46 to 48 bits).
    EXPECT_EQ(B.prime_mask & (B.prime_mask + 1), 0u);
    EXPECT_TRUE(p <= B.prime_mask && B.prime_mask / 2 < p);
    EXPECT_EQ(B.row_depth, top);
    EXPECT_EQ(B.block_depth, d.b);
    EXPECT_EQ(B.points, (u64_t)m << s);
    // Each block carries one padding vector beyond its data vectors.
    EXPECT_EQ(B.padded_vectors, B.vectors + 1);
    const C17_RowKernels& K = c17_row_kernels();
    // Maps m = 1, 3, 5, 7 to indices 0..3 of the per-radix kernel arrays.
    const u32_t ri = (m - 1) / 2;
    const C17_RowForward fwd[4] = {C17_row_fwd_m1, C17_row_fwd_m3, C17_row_fwd_m5, C17_row_fwd_m7};
    const C17_RowMultiply mul[4] = {C17_row_mul_m1, C17_row_mul_m3, C17_row_mul_m5, C17_row_mul_m7};
    EXPECT_EQ(B.row_fwd, fwd[ri]);
    EXPECT_EQ(B.row_mul, mul[ri]);
    EXPECT_NE(K.mul[ri], nullptr);
    for (u32_t L = 0; L <= kmax; L++) {
      const u64_t r = nv::root(set.roots[i], kmax, L, p), ri_ = nv::inv(r, p);
      expect_pair(B.root_fwd[L].w, B.root_fwd[L].c, r, p, "root_fwd", L);
      expect_pair(B.root_inv[L].w, B.root_inv[L].c, ri_, p, "root_inv", L);
      expect_pair(B.root2_fwd[L].w, B.root2_fwd[L].c, nv::pow(r, m, p), p, "root2_fwd", L);
      expect_pair(B.root2_inv[L].w, B.root2_inv[L].c, nv::pow(ri_, m, p), p, "root2_inv", L);
      // inv_scale at level L is 1 / (m·2^L) mod p.
      expect_pair(B.inv_scale[L].w, B.inv_scale[L].c, nv::inv(nv::mul(m, nv::pow(2, L, p), p), p), p, "inv_scale", L);
      // Lane order is r^4, r, r^2, r^3, not ascending powers.
      const u64_t fv[4] = {nv::pow(r, 4, p), r, nv::pow(r, 2, p), nv::pow(r, 3, p)};
      const u64_t iv[4] = {nv::pow(ri_, 4, p), ri_, nv::pow(ri_, 2, p), nv::pow(ri_, 3, p)};
      expect_vector(B.fwd_level_vectors[L], fv, p, "fwd_level_vectors", L);
      expect_vector(B.inv_level_vectors[L], iv, p, "inv_level_vectors", L);
    }
    // omega is the level-0 root and rho the level-2 root. quarter = rho^m squares to p - 1, and
    // zeta^4 = p - 1.
    const u64_t omega = nv::root(set.roots[i], kmax, 0, p), rho = nv::root(set.roots[i], kmax, 2, p);
    const u64_t quarter = nv::pow(rho, m, p), zeta = nv::pow(nv::root(set.roots[i], kmax, 3, p), m, p);
    EXPECT_EQ(nv::mul(quarter, quarter, p), p - 1);
    EXPECT_EQ(nv::pow(zeta, 4, p), p - 1);
    EXPECT_EQ(nv::pow(omega, m, p), 1u);
    if (m == 3) {  // 1 + omega, a sixth root
      // If omega is a primitive cube root, omega^2 + omega + 1 = 0, so 1 + omega = -omega^2 has
      // order 6.
      EXPECT_EQ(B.root_fwd[1].w, B.root_fwd[0].w + 1);
    }
    // Level 1 of root2 is -1 and level 0 is 1.
    EXPECT_EQ(B.root2_fwd[1].w, p - 1);
    EXPECT_EQ(B.root2_fwd[0].w, 1u);
    const u64_t qf[4] = {1, quarter, 1, quarter}, qi[4] = {1, nv::inv(quarter, p), 1, nv::inv(quarter, p)};
    const u64_t ef[4] = {1, zeta, nv::pow(zeta, 2, p), nv::pow(zeta, 3, p)};
    const u64_t zi = nv::inv(zeta, p), ei[4] = {1, zi, nv::pow(zi, 2, p), nv::pow(zi, 3, p)};
    expect_vector(B.quarter_fwd, qf, p, "quarter_fwd", 2);
    expect_vector(B.quarter_inv, qi, p, "quarter_inv", 2);
    expect_vector(B.eighth_fwd, ef, p, "eighth_fwd", 3);
    expect_vector(B.eighth_inv, ei, p, "eighth_inv", 3);
    // There are m - 1 radix entries, or one when m = 1.
    for (u32_t j = 0; j < (m > 1 ? m - 1 : 1); j++) {
      const u64_t w = nv::pow(omega, j + 1, p);
      const u64_t rp[4] = {w, w, w, w};
      u64_t r4[4], r4i[4];
      for (int l = 0; l < 4; l++)
        r4[l] = nv::pow(rho, l * (j + 1), p), r4i[l] = nv::pow(nv::inv(rho, p), l * (j + 1), p);
      expect_vector(B.radix_powers[j], rp, p, "radix_powers", j);
      expect_vector(B.radix4_fwd[j], r4, p, "radix4_fwd", j);
      expect_vector(B.radix4_inv[j], r4i, p, "radix4_inv", j);
    }
    // Power-of-two tables: level L holds z_L^j, j < 2^(L-1).
    for (u32_t L = 0; L < C17_LEVELS; L++) {
      // Power-of-two tables exist up to block depth b; row-level tables exist only for levels 2 to
      // top.
      const bool built = L <= d.b;
      EXPECT_EQ(B.fwd_pow2_tables[L] != nullptr, built) << L;
      EXPECT_EQ(B.inv_pow2_tables[L] != nullptr, built) << L;
      const bool rows = L >= 2 && L <= top;
      EXPECT_EQ(B.fwd_level_tables[L] != nullptr, rows) << L;
      EXPECT_EQ(B.inv_level_tables[L] != nullptr, rows) << L;
    }
    expect_pair(B.fwd_pow2_tables[0][0].w, B.fwd_pow2_tables[0][0].c, 1, p, "pow2", 0);
    for (u32_t L = 1; L <= d.b; L++) {
      const u64_t z = nv::pow(nv::root(set.roots[i], kmax, L, p), m, p), zi2 = nv::inv(z, p);
      // Level L holds 2^(L-1) powers of z = r_L^m; level 3 holds z^0 to z^3.
      for (u64_t j = 0; j < ((u64_t)1 << (L - 1)); j++) {
        expect_pair(B.fwd_pow2_tables[L][j].w, B.fwd_pow2_tables[L][j].c, nv::pow(z, j, p), p, "fwd_pow2", L);
        expect_pair(B.inv_pow2_tables[L][j].w, B.inv_pow2_tables[L][j].c, nv::pow(zi2, j, p), p, "inv_pow2", L);
      }
    }
    // Row levels: entry e of level L holds r_L^(4e .. 4e+3), half the order.
    EXPECT_EQ(B.fwd_level_tables[2], &B.quarter_fwd);
    EXPECT_EQ(B.inv_level_tables[2], &B.quarter_inv);
    for (u32_t L = 3; L <= top; L++) {
      const u64_t r = nv::root(set.roots[i], kmax, L, p), rinv = nv::inv(r, p);
      u64_t x = 1, y = 1;
      // Level L holds m·2^(L-1) powers, four to a vector pair; m = 5 at L = 3 gives 20 powers in 5
      // pairs.
      for (u64_t t = 0; t < ((u64_t)m << (L - 1)); t++, x = nv::mul(x, r, p), y = nv::mul(y, rinv, p)) {
        const C17_VectorPair &F = B.fwd_level_tables[L][t / 4], &I = B.inv_level_tables[L][t / 4];
        if (F.w[t % 4] != x || I.w[t % 4] != y || (F.c[t % 4] & ((1ull << 52) - 1)) != nv::companion(x, p) ||
            (I.c[t % 4] & ((1ull << 52) - 1)) != nv::companion(y, p)) {
          ADD_FAILURE() << "row level " << L << " power " << t;
          // Stops at the first mismatch so one wrong level reports once rather than once for each
          // power.
          return;
        }
      }
    }
  }
  // Group blocks: lane j of group g is prime 4g + j, or prime 4g past the last.
  for (u32_t g = 0; g < e.group_count; g++)
    for (int l = 0; l < 4; l++) {
      // With nine primes, group 2 has prime 8 in lane 0 and repeats it in lanes 1 to 3.
      const u32_t i = 4 * g + l < f ? 4 * g + l : 4 * g;
      const C17_GroupBlock& G = e.group_blocks[g];
      const u64_t p = set.primes[i];
      EXPECT_EQ(G.constants.prime[l], p);
      EXPECT_EQ(G.constants.inv104_high[l], e.prime_blocks[i].constants.inv104_high[0]);
      for (u32_t L = 0; L <= kmax; L++) {
        expect_pair(G.root_fwd[L].w[l], G.root_fwd[L].c[l], e.prime_blocks[i].root_fwd[L].w, p, "group fwd", L);
        expect_pair(G.root_inv[L].w[l], G.root_inv[L].c[l], e.prime_blocks[i].root_inv[L].w, p, "group inv", L);
        expect_pair(G.root2_fwd[L].w[l], G.root2_fwd[L].c[l], e.prime_blocks[i].root2_fwd[L].w, p, "group fwd2", L);
        expect_pair(G.root2_inv[L].w[l], G.root2_inv[L].c[l], e.prime_blocks[i].root2_inv[L].w, p, "group inv2", L);
      }
    }
}

TEST(C17TableEntry, BuiltTablesHoldTheirPowers) {
  struct Case {
    u32_t f, m;
    C17_DepthPair d;
  } cases[] = {{4, 1, {7, 8}}, {4, 3, {9, 10}}, {7, 5, {3, 6}}, {9, 7, {7, 8}}, {6, 3, {2, 6}}};
  for (const Case& c : cases) check_entry(c.f, c.m, c.d);
}

// A standalone block is the entry's block of that prime, its level tables
// right behind it, in a guarded block of its own.
TEST(C17TableEntry, StandaloneBlockAndOwnedTables) {
  // The entry and the standalone block use the same depths, so prime 3's values must match byte
  // for byte.
  const Built b(8, 5, {4, 6});
  const OwnedBuffer one = C17_make_prime_block(set_of(8, 5), 3, {4, 6});
  check_bounds(one.get());  // ends the program when the build overran its block
  const C17_PrimeBlock* B = (const C17_PrimeBlock*)one.get();
  ASSERT_EQ((uintptr_t)B % 32, 0u);
  // The word just below the block holds the guard value.
  EXPECT_EQ(((const u64_t*)B)[-1], GUARD_WORD);
  const C17_PrimeBlock& E = b.e.prime_blocks[3];
  // Level tables begin right after the block.
  EXPECT_EQ((const void*)B->fwd_pow2_tables[0], (const void*)(B + 1));
  EXPECT_EQ(std::memcmp(&B->constants, &E.constants, sizeof(E.constants)), 0);
  EXPECT_EQ(std::memcmp(B->root_fwd, E.root_fwd, sizeof(E.root_fwd)), 0);
  EXPECT_EQ(B->row_mul, E.row_mul);
  // top = 5 + 4 = 9. Level L has 5·2^(L-1) powers, which is 5·2^(L-3) vector pairs of 64 bytes.
  for (u32_t L = 3; L <= 9; L++)
    EXPECT_EQ(std::memcmp(B->inv_level_tables[L], E.inv_level_tables[L], 64 * (5u << (L - 3))), 0) << L;
  // Level L has 2^(L-1) scalar pairs of 16 bytes.
  for (u32_t L = 1; L <= 6; L++)
    EXPECT_EQ(std::memcmp(B->fwd_pow2_tables[L], E.fwd_pow2_tables[L], 16u << (L - 1)), 0) << L;

  C17_TableEntry e;
  e.init(set_of(8, 5), {4, 6});
  const OwnedBuffer all = e.build_owned();
  check_bounds(all.get());
  // build_owned puts the prime blocks at the start of the buffer it returns.
  EXPECT_EQ((void*)e.prime_blocks, all.get());
  EXPECT_EQ(std::memcmp(e.prime_blocks[7].root_inv, b.e.prime_blocks[7].root_inv, sizeof(E.root_inv)), 0);
  // Eight primes fill two groups, so lane 3 of group 1 is prime 7.
  EXPECT_EQ(e.group_blocks[1].constants.prime[3], set_of(8, 5).primes[7]);
}

// Tables built at an address off the 32-byte grid (on the 16-byte one, which
// the blocks need as objects) warn once a block and hold
// the same values.
TEST(C17TableEntry, MisalignedBuildWarnsAndBuilds) {
  const C17_PrimeSet& set = set_of(5, 3);
  std::vector<u64_t> mem(C17_table_data_size(set, {7, 8}) / 8 + 8);
  // Adding 16 leaves the start on the 16-byte grid but 16 bytes off the 32-byte grid.
  char* X = (char*)(((uintptr_t)mem.data() + 31) & ~(uintptr_t)31) + 16;
  C17_TableEntry e;
  e.init(set, {7, 8});
  std::string text;
  {
    kzp_test::ScopedCapture console;
    e.build(X);
    text = console.sink.text;
  }
  size_t warnings = 0;
  for (size_t at = text.find("Data Misalignment. Possible performance penalty."); at != std::string::npos;
       at = text.find("Data Misalignment.", at + 1))
    warnings++;
  // One warning for each of the five prime blocks.
  EXPECT_EQ(warnings, 5u);
  const Built aligned(5, 3, {7, 8});
  for (u32_t i = 0; i < 5; i++) {
    EXPECT_EQ(std::memcmp(e.prime_blocks[i].root_fwd, aligned.e.prime_blocks[i].root_fwd, sizeof(C17_ScalarPair) * 40),
              0);
    // For m = 3 the row shift is 6, so top = 6 + 7 = 13. Level 13 holds 3·2^12 powers, which is
    // 3·2^10 vector pairs.
    EXPECT_EQ(std::memcmp(e.prime_blocks[i].fwd_level_tables[13], aligned.e.prime_blocks[i].fwd_level_tables[13],
                          64 * (3u << 10)),
              0);
  }
}

// Rows print as their signed low 52 bits, R of them, one line.
TEST(C17TableEntry, PrintsRows) {
  // 160 entries match the (9, 5) row of 160 points.
  std::vector<u64_t> row(160, 0);
  // As a signed 52-bit value this is -1.
  row[0] = (1ull << 52) - 1;                  // -1
  row[1] = 1ull << 51;                        // -2^51
  // The low 52 bits are 0 followed by 51 ones, which prints as 2^51 - 1 = 2251799813685247.
  row[2] = ~0ull << 52 | ((1ull << 51) - 1);  // bits 52..63 ignored
  row[159] = 5;
  row.push_back(7);  // past the row: not printed
  const C17_EntryGeometry g(9, 5);
  std::string want = "{-1, -2251799813685248, 2251799813685247";
  for (int i = 3; i < 159; i++) want += ", 0";
  want += ", 5}\n";
  {
    kzp_test::ScopedCapture console;
    g.print_row(row.data());
    EXPECT_EQ(console.sink.text, want);
  }
  // A block for (4, 5) has 5 << 5 = 160 points, so it prints the same row with the same text.
  const OwnedBuffer one = C17_make_prime_block(set_of(4, 5), 0, {0, 0});
  kzp_test::ScopedCapture console;
  C17_print_block_row((const C17_PrimeBlock*)one.get(), row.data());
  EXPECT_EQ(console.sink.text, want);
}

}  // namespace
