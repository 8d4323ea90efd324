// The tile leaves of the 48-bit NTT against a plain DFT of the tile's rows
// per prime and point, with random running twiddles and steps (the inverse
// from arbitrary 48-bit packed fields, its rows looked at before the output
// stage, which a window ending at word 0 leaves alone); the records they
// leave, the stage calls they make, the rows they must not touch, and the
// AVX2 leaves against the portable ones bit for bit.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "multiply/c17/c17_output_stage.h"
#include "multiply/c17/c17_tile_leaves.h"
#include "tests/multiply/c17/packed_block.h"

namespace {

using namespace kzp;
namespace nv = c17naive;
using c17test::Aligned;
using c17test::Entry;
using c17test::prime_of;

// A mark value written into pad vectors and gap rows; the checks below require it to survive, so
// any leaf that writes those words fails.
const u64_t PAD = 0x5a5a5a5a5a5a5a5aull;

// Balanced residues of a row, all primes, a function of the row alone; the
// pad vectors get a mark the leaves must leave alone.
struct FakeStage : InputStage {
  const C17_TableEntry& e;
  u64_t seed;
  // The destination and row of each load, in call order; mutable because load is a const override.
  mutable std::vector<std::pair<const void*, u64_t>> calls;
  // The work pointer each load received; run_leaf checks that every one equals the caller's extra
  // argument.
  mutable std::vector<void*> extras;
  FakeStage(const C17_TableEntry& e_, u64_t s) : e(e_), seed(s) {}
  // Deterministic in seed, row, prime index j and point q, so the reference can recompute any
  // input without storing it. The result lies in [-h, h] with h = (p + 1) / 2; for example, p = 7
  // gives -4..4. The two ends are forced when x % 5 is 0 or 1, which is about two draws in five.
  static s64_t value(u64_t p, u64_t row, u32_t j, u64_t q, u64_t seed) {
    std::mt19937_64 r(seed ^ (row * 1000003 + j * 7919 + q));
    const u64_t h = (p + 1) / 2, x = r();
    if (x % 5 == 0) return (s64_t)h;  // the ends of the balanced range
    if (x % 5 == 1) return -(s64_t)h;
    return (s64_t)(r() % (2 * h + 1)) - (s64_t)h;
  }
  // For each prime j it fills the block at word 4 * j * padded_vectors: first the points values,
  // then PAD up to 4 * padded_vectors words.
  void load(void* destination, u64_t row, void* work) const override {
    calls.push_back({destination, row});
    extras.push_back(work);
    u64_t* d = (u64_t*)destination;
    for (u32_t j = 0; j < e.prime_count; j++) {
      u64_t* x = d + 4 * j * e.padded_vectors;
      for (u64_t q = 0; q < e.points; q++) x[q] = (u64_t)value(prime_of(e, j), row, j, q, seed);
      for (u64_t q = e.points; q < 4 * e.padded_vectors; q++) x[q] = PAD;
    }
  }
  void reduce(void*, const void*) const override {}
  void unpack(void*, const u32_t*) const override {}
};

// C++ % truncates toward zero, so a negative remainder is lifted by p; for example, x = -3 and p =
// 7 give r = -3, then 4.
u64_t mod(s64_t x, u64_t p) {
  const s64_t r = x % (s64_t)p;
  return (u64_t)(r < 0 ? r + (s64_t)p : r);
}

// Everything one leaf call leaves behind: working rows, packed transform rows, the records after
// the call, and the stage's logs.
struct TileRun {
  Aligned work, packed;
  std::vector<C17_TwiddleRecord> records;
  std::vector<std::pair<const void*, u64_t>> calls;
  std::vector<void*> extras;
  TileRun(u64_t ww, u64_t pw) : work(ww), packed(pw) {}
};

// c is the log2 of the tile's row count D; weighted selects the leaves whose reference pre-scales
// input n by w2D^n.
struct Form {
  const char* name;
  u32_t c;
  bool weighted;
  C17_ForwardTileLeaf C17_TileLeaves::*leaf;
};
const Form forms_fwd[] = {
    {"r4", 2, false, &C17_TileLeaves::fwd_r4},
    {"r8", 3, false, &C17_TileLeaves::fwd_r8},
    {"r4n", 2, true, &C17_TileLeaves::fwd_r4n},
    {"r8n", 3, true, &C17_TileLeaves::fwd_r8n},
};

struct Case {
  u32_t f, m, A, B;
  // The stride in transform rows between tile rows: stage rows are 17 + n*v and output row r lands
  // at packed row r*v.
  u64_t v;
};
// Every row size; tiles of adjacent rows and rows 3 apart.
const Case cases[] = {
    {4, 1, 8, 8, 1},
    {5, 3, 6, 7, 3},
    {9, 5, 5, 7, 1},
    {6, 7, 5, 7, 3},
};

// Random canonical running twiddles and steps for every prime and tile row.
std::vector<C17_TwiddleRecord> random_records(const C17_TableEntry& e, u32_t c, std::mt19937_64& rng) {
  // One record per prime and tile row, indexed (j << c) + r, so the records of prime j are
  // contiguous.
  std::vector<C17_TwiddleRecord> records(e.prime_count << c);
  for (u32_t j = 0; j < e.prime_count; j++)
    for (u64_t r = 0; r < ((u64_t)1 << c); r++) {
      const u64_t p = prime_of(e, j), s = rng() % p;
      C17_TwiddleRecord& t = records[(j << c) + r];
      for (int l = 0; l < 4; l++) {
        // All four lanes share one step, which is why the reference reads only step[0]; the jumps
        // are zeroed.
        t.step[l] = s, t.step_c[l] = nv::companion(s, p);
        t.jump[l] = t.jump_c[l] = 0;
        // The running twiddles differ per lane, so a lane mix-up in a leaf shows up as a mismatch.
        t.running[l] = rng() % p;
      }
    }
  return records;
}

// Runs one leaf on a copy of the records so that their updates can be compared with the originals.
// The packed area has (D - 1) * v + 1 transform rows of trw words, just enough to reach row (D -
// 1) * v; for example, D = 8 and v = 3 give 22 rows. The stage position passed is 17.
TileRun run_leaf(const Entry& E, const Form& F, u64_t v, u64_t seed, const std::vector<C17_TwiddleRecord>& records,
                 const C17_TileLeaves& L) {
  const C17_TableEntry& e = E.e;
  const u64_t D = (u64_t)1 << F.c, trw = 4 * e.packed_stride;
  TileRun R(D * 4 * e.padded_vectors_all, ((D - 1) * v + 1) * trw);
  R.records = records;
  C17_TwiddleState state;
  state.records = R.records.data();
  state.levels = F.c;
  state.primes = e.prime_count;
  FakeStage stage(e, seed);
  // Its address is the leaf's extra work argument; the leaf must pass it on unchanged to every
  // load.
  int extra = 0;
  (L.*F.leaf)(&e, &stage, 17, R.work.p, R.packed.p, v, &state, &extra);
  R.calls = stage.calls;
  R.extras = stage.extras;
  for (void* x : R.extras) EXPECT_EQ(x, &extra);
  return R;
}

TEST(C17TileLeaves, ForwardLeavesAreTheTilesDftTimesTheRunningTwiddles) {
  for (const Case& cs : cases)
    for (const Form& F : forms_fwd) {
      // The same parameters built twice, differing only in the last flag: E is run with the AVX2
      // leaves and P with the portable ones.
      Entry E(cs.f, cs.m, cs.A, cs.B, false), P(cs.f, cs.m, cs.A, cs.B, true);
      const C17_TableEntry& e = E.e;
      SCOPED_TRACE(testing::Message() << F.name << " f " << cs.f << " m " << cs.m << " v " << cs.v);
      const u64_t D = (u64_t)1 << F.c, c = e.vectors, trw = 4 * e.packed_stride;
      // The seed depends on the case and the radix, so each combination draws different records
      // but reproducibly.
      std::mt19937_64 rng(cs.f * 31 + cs.m + F.c);
      const std::vector<C17_TwiddleRecord> records = random_records(e, F.c, rng);
      const u64_t seed = rng();
      const TileRun A = run_leaf(E, F, cs.v, seed, records, c17_tile_leaves_avx2());
      const TileRun B = run_leaf(P, F, cs.v, seed, records, c17_tile_leaves_portable());
      // The comparison length is rows times trw words times 8 bytes.
      EXPECT_EQ(std::memcmp(A.packed.p, B.packed.p, ((D - 1) * cs.v + 1) * trw * 8), 0);
      EXPECT_EQ(std::memcmp(A.records.data(), B.records.data(), records.size() * sizeof(C17_TwiddleRecord)), 0);

      // The stage: D calls, consecutive working rows, rows position + n*v.
      ASSERT_EQ(A.calls.size(), D);
      for (u64_t n = 0; n < D; n++) {
        // The n-th load must fill the n-th consecutive working row.
        EXPECT_EQ(A.calls[n].first, A.work.p + n * 4 * e.padded_vectors_all);
        EXPECT_EQ(A.calls[n].second, 17 + n * cs.v);
      }
      const u64_t sets_root_kmax = e.prime_set->kmax;
      for (u32_t j = 0; j < e.prime_count; j++) {
        const u64_t p = prime_of(e, j);
        // Roots of order D and 2D from the set's root of order m*2^kmax.
        const u64_t wD = nv::pow(e.prime_set->roots[j], (u64_t)cs.m << (sets_root_kmax - F.c), p);
        const u64_t w2D = nv::pow(e.prime_set->roots[j], (u64_t)cs.m << (sets_root_kmax - F.c - 1), p);
        for (u64_t r = 0; r < D; r++) {
          const C17_TwiddleRecord& t = records[(j << F.c) + r];
          // Output row r holds frequency rev(r), so the leaves produce their outputs in
          // bit-reversed order.
          const u64_t kf = nv::rev((u32_t)r, F.c), s = t.step[0];
          for (u64_t q = 0; q < e.points; q++) {
            // Point q sits in vector i = q / 4 and lane l = q % 4; its twiddle is running[l] *
            // s^i.
            const u64_t i = q / 4, l = q % 4;
            u64_t sum = 0;
            for (u64_t n = 0; n < D; n++) {
              u64_t u = mod(FakeStage::value(p, 17 + n * cs.v, j, q, seed), p);
              if (F.weighted) u = nv::mul(u, nv::pow(w2D, n, p), p);
              sum = (sum + nv::mul(u, nv::pow(wD, n * kf, p), p)) % p;
            }
            // The expected field is the DFT sum times that point's running twiddle.
            const u64_t want = nv::mul(sum, nv::mul(t.running[l], nv::pow(s, i, p), p), p);
            // Output row r lives at transform row r*v, and prime j's fields start 4 * j *
            // packed_vectors words into it.
            const u64_t got = c17_packed_residue(A.packed.p + r * cs.v * trw + 4 * j * e.packed_vectors, 1, q, 0);
            ASSERT_EQ(got, want) << "prime " << j << " row " << r << " point " << q;
          }
          // After the call, each running twiddle must have advanced by s^c, where c is e.vectors:
          // one step per vector.
          for (int l = 0; l < 4; l++)
            EXPECT_EQ(A.records[(j << F.c) + r].running[l], nv::mul(t.running[l], nv::pow(s, c, p), p));
        }
        // The pad vectors stay as the stage left them.
        for (u64_t n = 0; n < D; n++)
          for (u64_t q = e.points; q < 4 * e.padded_vectors; q++)
            ASSERT_EQ(A.work.p[n * 4 * e.padded_vectors_all + 4 * j * e.padded_vectors + q], PAD);
      }
      // Transform rows between the tile's rows are not written.
      for (u64_t r = 0; r < (D - 1) * cs.v + 1; r++) {
        // Only multiples of v are written; with v = 1 no row is skipped and this loop checks
        // nothing.
        if (r % cs.v == 0) continue;
        for (u64_t w = 0; w < trw; w++) ASSERT_EQ(A.packed.p[r * trw + w], 0u) << "row " << r;
      }
    }
}

struct InverseForm {
  const char* name;
  u32_t c;
  bool weighted;
  C17_InverseTileLeaf C17_TileLeaves::*leaf;
};
const InverseForm forms_inv[] = {
    {"r4", 2, false, &C17_TileLeaves::inv_r4},
    {"r8", 3, false, &C17_TileLeaves::inv_r8},
    {"r4n", 2, true, &C17_TileLeaves::inv_r4n},
    {"r8n", 3, true, &C17_TileLeaves::inv_r8n},
};

// word keeps the leaf's return value.
struct InverseRun {
  Aligned work;
  std::vector<C17_TwiddleRecord> records;
  u64_t word;
  explicit InverseRun(u64_t ww) : work(ww) {}
};

// The work rows are filled with PAD first, so the pad vectors that the leaf must not write can be
// told apart. The stage gets an empty window, a shift of e.shift + c and no seams, and the leaf
// runs at position 5.
InverseRun run_inverse(const Entry& E, const InverseForm& F, u64_t v, const Aligned& packed,
                       const std::vector<C17_TwiddleRecord>& records, const C17_TileLeaves& L) {
  const C17_TableEntry& e = E.e;
  const u64_t D = (u64_t)1 << F.c;
  InverseRun R(D * 4 * e.padded_vectors_all);
  for (u64_t w = 0; w < D * 4 * e.padded_vectors_all; w++) R.work.p[w] = PAD;
  R.records = records;
  C17_TwiddleState state;
  state.records = R.records.data();
  state.levels = F.c;
  state.primes = e.prime_count;
  C17_OutputStageStorage place;
  C17_OutputStage* stage = make_C17_OutputStage(&place, &e, VST_Window{nullptr, 0, 0}, e.shift + F.c, 0, nullptr, 0);
  Aligned extra(8 * e.prime_count * e.points);
  R.word = (L.*F.leaf)(&e, stage, 5, R.work.p, packed.p, v, &state, extra.p);
  // The stage lives in place, so it is ended by an explicit destructor call rather than delete;
  // place must outlive it.
  stage->~C17_OutputStage();
  return R;
}

TEST(C17TileLeaves, InverseLeavesAreTheTransposedDftOfAnyPackedFields) {
  for (const Case& cs : cases)
    for (const InverseForm& F : forms_inv) {
      Entry E(cs.f, cs.m, cs.A, cs.B, false), P(cs.f, cs.m, cs.A, cs.B, true);
      const C17_TableEntry& e = E.e;
      SCOPED_TRACE(testing::Message() << F.name << " f " << cs.f << " m " << cs.m << " v " << cs.v);
      const u64_t D = (u64_t)1 << F.c, c = e.vectors, trw = 4 * e.packed_stride;
      std::mt19937_64 rng(cs.f * 37 + cs.m + F.c);
      const std::vector<C17_TwiddleRecord> records = random_records(e, F.c, rng);
      // Every word random: every 48-bit field, canonical or not, up to 2^48 - 1.
      Aligned packed(((D - 1) * cs.v + 1) * trw);
      // About one word in three is all ones, so the largest 48-bit fields, far above every p, are
      // sure to appear.
      for (u64_t w = 0; w < ((D - 1) * cs.v + 1) * trw; w++) packed.p[w] = rng() | (rng() % 3 == 0 ? ~0ull : 0);
      const InverseRun A = run_inverse(E, F, cs.v, packed, records, c17_tile_leaves_avx2());
      const InverseRun B = run_inverse(P, F, cs.v, packed, records, c17_tile_leaves_portable());
      // With the empty window the leaf returns 0.
      EXPECT_EQ(A.word, 0u);
      EXPECT_EQ(std::memcmp(A.records.data(), B.records.data(), records.size() * sizeof(C17_TwiddleRecord)), 0);
      const u64_t kmax = e.prime_set->kmax;
      for (u32_t j = 0; j < e.prime_count; j++) {
        const u64_t p = prime_of(e, j);
        // Inverse roots of order D and 2D, the counterparts of the forward test's wD and w2D.
        const u64_t wD = nv::inv(nv::pow(e.prime_set->roots[j], (u64_t)cs.m << (kmax - F.c), p), p);
        const u64_t w2D = nv::inv(nv::pow(e.prime_set->roots[j], (u64_t)cs.m << (kmax - F.c - 1), p), p);
        for (u64_t k = 0; k < D; k++) {
          // Lazy lanes: the two kernels may leave different representatives
          // of one residue, each within the range.
          const u64_t at = k * 4 * e.padded_vectors_all + 4 * j * e.padded_vectors;
          const u64_t *row = A.work.p + at, *twin = B.work.p + at;
          for (u64_t q = 0; q < e.points; q++) {
            const u64_t i = q / 4, l = q % 4;
            u64_t sum = 0;
            for (u64_t n = 0; n < D; n++) {
              const C17_TwiddleRecord& t = records[(j << F.c) + n];
              // Packed fields may exceed p, so each is reduced before use.
              const u64_t x = c17_packed_residue(packed.p + n * cs.v * trw + 4 * j * e.packed_vectors, 1, q, 0) % p;
              const u64_t tw = nv::mul(t.running[l], nv::pow(t.step[0], i, p), p);
              // Input n is first multiplied by its running twiddle times step^i, then by wD^(k *
              // rev(n)): the transpose of the forward map, taking bit-reversed inputs to
              // natural-order outputs.
              sum = (sum + nv::mul(nv::mul(x, tw, p), nv::pow(wD, k * nv::rev((u32_t)n, F.c), p), p)) % p;
            }
            // The weighted forms post-scale output k by w2D^k, where the forward forms pre-scale
            // the input.
            if (F.weighted) sum = nv::mul(sum, nv::pow(w2D, k, p), p);
            for (const u64_t* r : {row, twin}) {
              // Both kernels must give the right residue, though their representatives may differ,
              // and each representative must lie strictly inside (-4p, 4p).
              ASSERT_EQ(nv::residue(r[q], p), sum) << "prime " << j << " row " << k << " point " << q;
              const long long x = nv::value(r[q]);
              ASSERT_TRUE(x < 4 * (long long)p && x > -4 * (long long)p) << x;
            }
          }
          for (u64_t q = e.points; q < 4 * e.padded_vectors; q++) {
            ASSERT_EQ(row[q], PAD);
            ASSERT_EQ(twin[q], PAD);
          }
        }
        for (u64_t n = 0; n < D; n++)
          for (int l = 0; l < 4; l++) {
            const C17_TwiddleRecord& t = records[(j << F.c) + n];
            // The inverse leaves advance the running twiddles by step^c, the same way the forward
            // leaves do.
            EXPECT_EQ(A.records[(j << F.c) + n].running[l], nv::mul(t.running[l], nv::pow(t.step[0], c, p), p));
          }
      }
    }
}

// Column kernels: D = 2^L rows of a tile of 2^G rows, kernel rows two
// unpacked transform rows apart (the rows between them must stay as they
// are), stage positions 3 apart. Every kernel by its name; the column forms
// at the first and last column idx and at column 0, where they must agree
// with the column-0 forms.
struct ColumnForm {
  // L is the log2 of the kernel's row count; negacyclic adds the psi weights, and twiddled marks
  // the forms that are also run at nonzero column idx.
  const char* name;
  u32_t L;
  bool negacyclic, twiddled;
  C17_ForwardColumn C17_TileLeaves::*fwd;
  C17_InverseColumn C17_TileLeaves::*inv;
};
const ColumnForm column_forms[] = {
    {"r4", 2, false, false, &C17_TileLeaves::fwd_col_r4, &C17_TileLeaves::inv_col_r4},
    {"r4t", 2, false, true, &C17_TileLeaves::fwd_col_r4t, &C17_TileLeaves::inv_col_r4t},
    {"r4n", 2, true, false, &C17_TileLeaves::fwd_col_r4n, &C17_TileLeaves::inv_col_r4n},
    {"r4nt", 2, true, true, &C17_TileLeaves::fwd_col_r4nt, &C17_TileLeaves::inv_col_r4nt},
    {"r8", 3, false, false, &C17_TileLeaves::fwd_col_r8, &C17_TileLeaves::inv_col_r8},
    {"r8t", 3, false, true, &C17_TileLeaves::fwd_col_r8t, &C17_TileLeaves::inv_col_r8t},
    {"r8n", 3, true, false, &C17_TileLeaves::fwd_col_r8n, &C17_TileLeaves::inv_col_r8n},
    {"r8nt", 3, true, true, &C17_TileLeaves::fwd_col_r8nt, &C17_TileLeaves::inv_col_r8nt},
};
struct ColumnCase {
  const ColumnForm* form;
  u32_t L, G;
  u64_t idx;
  bool negacyclic;
};
// Each form is run at G = L + 1 and G = L + 2. For example, L = 2 and G = 4 give idx 1, 3 and 0;
// at G = L + 1 the first two idx values are both 1, so that case repeats.
std::vector<ColumnCase> column_cases() {
  std::vector<ColumnCase> out;
  for (const ColumnForm& F : column_forms)
    for (u32_t G : {F.L + 1, F.L + 2}) {
      if (!F.twiddled) out.push_back({&F, F.L, G, 0, F.negacyclic});
      if (F.twiddled)
        for (u64_t idx : {(u64_t)1, ((u64_t)1 << (G - F.L)) - 1, (u64_t)0})
          out.push_back({&F, F.L, G, idx, F.negacyclic});
    }
  return out;
}

// Rows of lazy values within bound*p (both ends included), the same for
// every kernel set; the gap rows and pad vectors get a mark.
struct ColumnRows {
  Aligned rows;
  u64_t row_words, D;
  // It holds 2*D rows: kernel row n sits at row 2n and the odd rows are gaps, all set to PAD
  // first. Two objects built with the same seed hold identical rows.
  ColumnRows(const C17_TableEntry& e, u64_t D_, u64_t bound, u64_t seed)
      : rows(2 * D_ * 4 * e.padded_vectors_all), row_words(4 * e.padded_vectors_all), D(D_) {
    std::mt19937_64 rng(seed);
    for (u64_t w = 0; w < 2 * D * row_words; w++) rows.p[w] = PAD;
    for (u64_t n = 0; n < D; n++)
      for (u32_t j = 0; j < e.prime_count; j++) {
        const s64_t b = (s64_t)(bound * prime_of(e, j));
        u64_t* x = at(n, j, e);
        for (u64_t q = 0; q < e.points; q++) {
          // t of 0 or 1, one draw in four, forces the ends -b and b of the range.
          const u64_t t = rng() % 8;
          x[q] = (u64_t)(t == 0 ? b : t == 1 ? -b : (s64_t)(rng() % (2 * (u64_t)b + 1)) - b);
        }
      }
  }
  // Row n of prime j: the word offset 2n * row_words plus 4 * j * padded_vectors.
  u64_t* at(u64_t n, u32_t j, const C17_TableEntry& e) const {
    return rows.p + 2 * n * row_words + 4 * j * e.padded_vectors;
  }
};

// An input stage handing out prepared rows.
struct RowsStage : InputStage {
  const ColumnRows& src;
  mutable std::vector<u64_t> positions;
  explicit RowsStage(const ColumnRows& s) : src(s) {}
  void load(void* destination, u64_t row, void*) const override {
    const u64_t n = positions.size();
    positions.push_back(row);
    std::memcpy(destination, src.rows.p + 2 * n * src.row_words, src.row_words * 8);
  }
  void reduce(void*, const void*) const override {}
  void unpack(void*, const u32_t*) const override {}
};

// Rows of random packed fields are no product: the output stage's redundancy
// words must reach the caller of every inverse leaf.
TEST(C17TileLeaves, InverseLeavesAnswerTheOutputStagesWords) {
  Entry E(5, 3, 6, 7, false);
  const C17_TableEntry& e = E.e;
  const u64_t trw = 4 * e.packed_stride;
  std::mt19937_64 rng(7);
  for (const InverseForm& F : forms_inv) {
    SCOPED_TRACE(F.name);
    const u64_t D = (u64_t)1 << F.c;
    Aligned packed(D * trw), work(D * 4 * e.padded_vectors_all), extra(8 * e.prime_count * e.points);
    // Fields below 2^40 drawn at random: they are not the transform of any product.
    for (u64_t w = 0; w < D * trw; w++) packed.p[w] = rng() % ((u64_t)1 << 40);
    std::vector<C17_TwiddleRecord> records = random_records(e, F.c, rng);
    C17_TwiddleState state;
    state.records = records.data();
    state.levels = F.c;
    state.primes = e.prime_count;
    // The window covers the input words of all D rows, so the output stage has somewhere to write.
    std::vector<u32_t> out(C17_input_words_per_row(e.prime_count, e.points) * D);
    std::vector<s64_t> seams(vst_seam_area_bytes(e.prime_count, 0) / 8);
    C17_OutputStageStorage place;
    C17_OutputStage* stage =
        make_C17_OutputStage(&place, &e, VST_Window{out.data(), 0, out.size()}, e.shift + F.c, F.c, seams.data(), 0);
    // Run at position 0 with a stride of 1; only a nonzero answer is required.
    EXPECT_NE((c17_tile_leaves_avx2().*F.leaf)(&e, stage, 0, work.p, packed.p, 1, &state, extra.p), 0u);
    stage->~C17_OutputStage();
  }
}

TEST(C17TileLeaves, ColumnKernelsAreTheirColumnsOfTheTileTransform) {
  for (const Case& cs : cases)
    for (const ColumnCase& cc : column_cases()) {
      Entry E(cs.f, cs.m, cs.A, cs.B, false), P(cs.f, cs.m, cs.A, cs.B, true);
      const C17_TableEntry& e = E.e;
      SCOPED_TRACE(testing::Message() << "f " << cs.f << " m " << cs.m << " " << cc.form->name << " G " << cc.G
                                      << " idx " << cc.idx);
      // Kernel rows are columns of a 2^G-row tile spaced gap = 2^(G - L) apart, so omega = wG^gap
      // has order D.
      const u64_t D = (u64_t)1 << cc.L, kmax = e.prime_set->kmax, gap = (u64_t)1 << (cc.G - cc.L);
      for (bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "forward" : "inverse");
        // The forward inputs lie within p and the inverse inputs within 4p; outputs of both are
        // checked against 8p.
        const ColumnRows in(e, D, forward ? 1 : 4, cs.f * 131 + cc.G * 7 + cc.idx + forward);
        std::vector<ColumnRows> outs;
        for (const Entry* X : {&E, &P}) {
          const C17_TileLeaves& K = X == &E ? c17_tile_leaves_avx2() : c17_tile_leaves_portable();
          // It shares in's seed, so for the inverse, which works in place on these rows, the
          // buffer starts as a copy of in.
          outs.emplace_back(e, D, forward ? 1 : 4, cs.f * 131 + cc.G * 7 + cc.idx + forward);
          ColumnRows& out = outs.back();
          if (forward) {
            // The forward output starts as all PAD, so the kernel must write every point of every
            // kernel row.
            for (u64_t w = 0; w < 2 * D * out.row_words; w++) out.rows.p[w] = PAD;
            RowsStage stage(in);
            int extra = 0;
            (K.*cc.form->fwd)(&X->e, &stage, 9, 3, out.rows.p, 2, cc.G, cc.idx, &extra);
            ASSERT_EQ(stage.positions.size(), D);
            for (u64_t n = 0; n < D; n++) EXPECT_EQ(stage.positions[n], 9 + 3 * n);
          } else {
            C17_OutputStageStorage place;
            C17_OutputStage* stage =
                make_C17_OutputStage(&place, &X->e, VST_Window{nullptr, 0, 0}, e.shift + cc.G, 0, nullptr, 0);
            Aligned extra(8 * e.prime_count * e.points);
            EXPECT_EQ((K.*cc.form->inv)(&X->e, stage, 9, 3, out.rows.p, 2, cc.G, cc.idx, extra.p), 0u);
            stage->~C17_OutputStage();
          }
        }
        for (u32_t j = 0; j < e.prime_count; j++) {
          const u64_t p = prime_of(e, j);
          // wG has order 2^G and psi has order 2^(G+1); the inverse uses their inverses.
          u64_t wG = nv::pow(e.prime_set->roots[j], (u64_t)cs.m << (kmax - cc.G), p);
          u64_t psi = nv::pow(e.prime_set->roots[j], (u64_t)cs.m << (kmax - cc.G - 1), p);
          if (!forward) wG = nv::inv(wG, p), psi = nv::inv(psi, p);
          const u64_t omega = nv::pow(wG, gap, p);
          for (u64_t r = 0; r < D; r++)
            for (u64_t q = 0; q < e.points; q++) {
              u64_t want = 0;
              if (forward) {
                const u64_t k = nv::rev((u32_t)r, cc.L);
                for (u64_t n = 0; n < D; n++) {
                  u64_t u = nv::residue(in.at(n, j, e)[q], p);
                  if (cc.negacyclic) u = nv::mul(u, nv::pow(psi, cc.idx + n * gap, p), p);
                  want = (want + nv::mul(u, nv::pow(omega, n * k, p), p)) % p;
                }
                // The column twiddle wG^(idx * rev(r)) is 1 at idx 0, which is why the twiddled
                // forms must agree with the plain ones there.
                want = nv::mul(want, nv::pow(wG, cc.idx * nv::rev((u32_t)r, cc.L), p), p);
              } else {
                for (u64_t t = 0; t < D; t++) {
                  const u64_t k = nv::rev((u32_t)t, cc.L);
                  const u64_t z = nv::residue(in.at(t, j, e)[q], p);
                  // The transpose: input t, at frequency rev(t), is scaled by wG^(idx*k) and
                  // summed with omega^(r*k); the psi weight comes after, not before.
                  want = (want + nv::mul(z, nv::mul(nv::pow(wG, cc.idx * k, p), nv::pow(omega, r * k, p), p), p)) % p;
                }
                if (cc.negacyclic) want = nv::mul(want, nv::pow(psi, cc.idx + r * gap, p), p);
              }
              for (const ColumnRows& out : outs) {
                const u64_t lane = out.at(r, j, e)[q];
                ASSERT_EQ(nv::residue(lane, p), want) << "prime " << j << " row " << r << " point " << q;
                const long long x = nv::value(lane);
                ASSERT_TRUE(x < 8 * (long long)p && x > -8 * (long long)p) << x;
              }
            }
        }
        for (const ColumnRows& out : outs)
          for (u64_t r = 0; r < D; r++) {
            // The gap rows between the kernel rows must still hold PAD.
            for (u64_t w = 0; w < out.row_words; w++) ASSERT_EQ(out.rows.p[(2 * r + 1) * out.row_words + w], PAD);
            for (u32_t j = 0; j < e.prime_count; j++)
              for (u64_t q = e.points; q < 4 * e.padded_vectors; q++) ASSERT_EQ(out.at(r, j, e)[q], PAD);
          }
      }
    }
}

}  // namespace
