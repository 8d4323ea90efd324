// The AVX2 kernels of the 32-bit NTT give the same bits as their portable
// twins on the same data: row kernels of every radix, the whole single-block
// paths, block transforms with every kind of twiddle state, root powers and
// the cross-level step, and the input, CRT and output stage kernels of every
// prime count.
#include <gtest/gtest.h>
#include <cstring>
#include "multiply/ntt32/n32_kernels.h"
#include "multiply/ntt32/n32_prime_sets.h"
#include "n32_test_util.h"

#if defined(TARNEX_X64)

using namespace kzp;
using namespace n32test;

namespace {

// A 64-byte aligned area of 32-bit words.
struct Area {
  std::vector<u64_t> mem;
  u32_t* v;
  explicit Area(u64_t words) : mem(words / 2 + 16, 0) { v = (u32_t*)(((uintptr_t)mem.data() + 63) & ~(uintptr_t)63); }
};

const N32_Kernels* const TWINS[2] = {&n32_kernels_portable(), &n32_kernels_avx2()};

// Residues below p_j in prime j's padded rows (stride f*(V + 1) vectors a row).
void fill_residues(std::mt19937_64& rng, const N32_TableEntry* e, u32_t* rows, u64_t count, u64_t row_words,
                   u64_t pitch_words, u64_t width) {
  for (u64_t r = 0; r < count; r++)
    for (u32_t j = 0; j < e->prime_count; j++) {
      const u32_t p = e->prime_block(j)->prime;
      for (u64_t t = 0; t < width; t++) rows[r * row_words + j * pitch_words + t] = (u32_t)(rng() % p);
    }
}

// A stage double: loads residues made from the row index, records every
// stored row and answers a top made from it.
struct Stage {
  const N32_TableEntry* e;
  std::vector<u32_t> stored;
  void load(u32_t* row, u64_t index, void*) const {
    std::mt19937_64 rng(index * 7919 + 1);
    fill_residues(rng, e, row, 1, 0, e->row_pitch * 8, e->row_points);
  }
  u32_t block(u32_t* row, u64_t index, u32_t*) {
    u32_t top = (u32_t)index;
    for (u32_t j = 0; j < e->prime_count; j++)
      for (u64_t t = 0; t < e->row_points; t++) {
        stored.push_back(row[j * e->row_pitch * 8 + t]);
        top ^= row[j * e->row_pitch * 8 + t];
      }
    return top;
  }
};

TEST(N32KernelTwins, RowKernelsOfEveryRadix) {
  std::mt19937_64 rng(1);
  for (u32_t m = 1; m <= 7; m += 2) {
    OneEntry tables(5, m);
    const N32_TableEntry* e = N32_LookupTable::entry(tables.storage, 5, m);
    const N32_PrimeBlock* b = e->prime_block(2);
    const u64_t V8 = e->row_vectors * 8, P8 = e->row_pitch * 8;
    Area in(P8), out[2] = {Area(P8), Area(P8)}, x[2] = {Area(V8), Area(V8)}, y[2] = {Area(V8), Area(V8)};
    for (u64_t t = 0; t < V8; t++) in.v[t] = (u32_t)(rng() % b->prime);
    for (int i = 0; i < 2; i++) {
      const N32_RowKernels* k = n32_row_kernels_of(*TWINS[i], m);
      ASSERT_NE(k, nullptr);
      std::memcpy(out[i].v, in.v, P8 * 4);
      k->forward(b, out[i].v, x[i].v);
      std::memcpy(out[i].v, in.v, P8 * 4);
      std::reverse(out[i].v, out[i].v + V8);
      k->forward(b, out[i].v, y[i].v);
    }
    ASSERT_EQ(std::memcmp(x[0].v, x[1].v, V8 * 4), 0) << "forward, m = " << m;
    ASSERT_EQ(std::memcmp(y[0].v, y[1].v, V8 * 4), 0) << "forward, m = " << m;
    for (int i = 0; i < 2; i++) n32_row_kernels_of(*TWINS[i], m)->square(b, out[i].v, x[0].v);
    EXPECT_EQ(std::memcmp(out[0].v, out[1].v, V8 * 4), 0) << "square, m = " << m;
    for (int i = 0; i < 2; i++) n32_row_kernels_of(*TWINS[i], m)->multiply(b, out[i].v, x[0].v, y[0].v);
    EXPECT_EQ(std::memcmp(out[0].v, out[1].v, V8 * 4), 0) << "multiply, m = " << m;
  }
}

TEST(N32KernelTwins, SingleBlockPathsAndBlockTransforms) {
  struct Case {
    u32_t f, m, L;
  } cases[] = {{3, 1, 4}, {5, 3, 6}, {8, 5, 5}, {9, 7, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "f " << c.f << " m " << c.m << " L " << c.L);
    OneEntry tables(c.f, c.m);
    const N32_TableEntry* e = N32_LookupTable::entry(tables.storage, c.f, c.m);
    ASSERT_LE(c.L, e->depth_min);
    const u64_t rows = (u64_t)1 << c.L, row = e->all_row_vectors * 8;
    const u64_t scratch_words = e->row_scratch_vectors * 8 * c.f + 64;
    // The whole transform of 2^L rows in one block: forward of the stage's rows,
    // square and product back into stored rows.
    Area T[2] = {Area(rows * row), Area(rows * row)}, U(rows * row);
    std::vector<u32_t> stored[2];
    u32_t tops[2][2];
    for (int i = 0; i < 2; i++) {
      Area scratch(scratch_words), stage_scratch(e->stage_bytes / 4 + 64);
      Stage st{e, {}};
      TWINS[i]->forward_single(e, n32_row_loader(&st), c.L, scratch.v, T[i].v, stage_scratch.v);
      if (i == 0) {
        std::memcpy(U.v, T[0].v, rows * row * 4);
        std::reverse(U.v, U.v + rows * row);
        for (u64_t w = 0; w < rows * row; w++) U.v[w] %= e->prime_block((u32_t)(w / e->row_vectors / 8 % c.f))->prime;
      }
      tops[i][0] = TWINS[i]->inverse_single(e, n32_row_storer(&st), c.L, scratch.v, T[i].v, nullptr, stage_scratch.v);
      tops[i][1] = TWINS[i]->inverse_single(e, n32_row_storer(&st), c.L, scratch.v, T[i].v, U.v, stage_scratch.v);
      stored[i] = st.stored;
    }
    ASSERT_EQ(std::memcmp(T[0].v, T[1].v, rows * row * 4), 0) << "forward";
    EXPECT_EQ(stored[0], stored[1]) << "inverse";
    EXPECT_EQ(tops[0][0], tops[1][0]);
    EXPECT_EQ(tops[0][1], tops[1][1]);

    // Block transforms of 2^L rows, Z = 2 data rows apart, under every kind
    // of twiddle state (the records advance as the kernels go: each twin has
    // its own copy).
    const u64_t Z = 2;
    for (int kind = 0; kind < 4; kind++) {
      Area data[2] = {Area(rows * Z * row), Area(rows * Z * row)};
      std::mt19937_64 rng(kind);
      fill_residues(rng, e, data[0].v, rows * Z, row, e->row_vectors * 8, e->row_vectors * 8);
      std::memcpy(data[1].v, data[0].v, rows * Z * row * 4);
      for (int dir = 0; dir < 2; dir++) {
        for (int i = 0; i < 2; i++) {
          std::vector<N32_TwiddleRecord> rec(c.f * rows);
          NTT32_TwiddleState st;
          const u32_t b = c.L + 3;
          if (dir == 0)
            (kind == 0   ? NTT32_twiddles_fwd(&st, rec.data(), e, b, c.L, 3)
             : kind == 1 ? NTT32_twiddles_fwd_n(&st, rec.data(), e, b, c.L, 5)
             : kind == 2 ? NTT32_twiddles_fwd_w(&st, rec.data(), e, b, c.L, 1, 2)
                         : NTT32_twiddles_fwd_nw(&st, rec.data(), e, b, c.L, 2, -1));
          else
            (kind == 0   ? NTT32_twiddles_inv(&st, rec.data(), e, b, c.L, 3)
             : kind == 1 ? NTT32_twiddles_inv_n(&st, rec.data(), e, b, c.L, 5)
             : kind == 2 ? NTT32_twiddles_inv_w(&st, rec.data(), e, b, c.L, 1, 2)
                         : NTT32_twiddles_inv_nw(&st, rec.data(), e, b, c.L, 2, -1));
          Area scratch(scratch_words);
          (dir == 0 ? TWINS[i]->fwd_block : TWINS[i]->inv_block)(e, c.L, scratch.v, data[i].v, Z, &st);
          TWINS[i]->twiddles_jump(&st, e);
          // The next block over the advanced and jumped records.
          (dir == 0 ? TWINS[i]->fwd_block : TWINS[i]->inv_block)(e, c.L, scratch.v, data[i].v + row, Z, &st);
        }
        ASSERT_EQ(std::memcmp(data[0].v, data[1].v, rows * Z * row * 4), 0) << "kind " << kind << " dir " << dir;
      }
    }
  }
}

TEST(N32KernelTwins, RootPowersAndTheStageKernelsOfEveryPrimeCount) {
  std::mt19937_64 rng(3);
  for (u32_t f = 3; f <= 9; f++) {
    SCOPED_TRACE(f);
    const u32_t m = f % 2 == 0 ? 3 : 5;
    OneEntry tables(f, m);
    const N32_TableEntry* e = N32_LookupTable::entry(tables.storage, f, m);
    const u64_t R = e->row_points, V8 = e->row_vectors * 8, P8 = e->row_pitch * 8;

    for (u32_t table = 0; table < 4; table++)
      for (u64_t x : {(u64_t)0, (u64_t)1, (u64_t)0x2d5, (u64_t)0xfff}) {
        alignas(32) u32_t out[2][16];
        for (int i = 0; i < 2; i++) TWINS[i]->root_pow(table, e->groups(), e->group_count, 12, x, out[i]);
        EXPECT_EQ(std::memcmp(out[0], out[1], 4 * 8 * e->group_count), 0) << table << " " << x;
      }

    // Input: a row of words into planes, the planes into residues.
    const u64_t words = R * (f - 1) / 2, planes = (f - 1 + 1) / 2;
    std::vector<u32_t> source(words);
    for (u32_t& w : source) w = (u32_t)rng();
    source[0] = source[words - 1] = ~(u32_t)0;
    Area pl[2] = {Area(planes * V8), Area(planes * V8)}, res[2] = {Area(f * P8), Area(f * P8)};
    for (int i = 0; i < 2; i++) {
      TWINS[i]->input[f - 3].unpack(e, pl[i].v, source.data());
      TWINS[i]->input[f - 3].to_residues(e, res[i].v, pl[0].v);
    }
    EXPECT_EQ(std::memcmp(pl[0].v, pl[1].v, planes * V8 * 4), 0) << "unpack";
    for (u32_t j = 0; j < f; j++)
      EXPECT_EQ(std::memcmp(res[0].v + j * P8, res[1].v + j * P8, V8 * 4), 0) << "to_residues, prime " << j;

    // CRT of any 32-bit values, then carry with a seam of either sign, then pack.
    for (u64_t t = 0; t < f * P8; t++) res[0].v[t] = (u32_t)rng();
    Area X[2] = {Area(f * R), Area(f * R)}, out[2] = {Area(words), Area(words)};
    u32_t top[2];
    for (int i = 0; i < 2; i++) top[i] = TWINS[i]->crt[f - 3](e, &e->crt, res[0].v, X[i].v);
    EXPECT_EQ(top[0], top[1]);
    ASSERT_EQ(std::memcmp(X[0].v, X[1].v, f * R * 4), 0) << "crt";
    for (u32_t sign = 0; sign < 2; sign++) {
      std::vector<u32_t> seam[2];
      for (int i = 0; i < 2; i++) {
        seam[i].assign(f / 2 + 1, sign ? ~(u32_t)0 : 0);
        seam[i][0] = sign ? 0xfffff123u : 0x1234u;
        Area rows(f * R);
        std::memcpy(rows.v, X[0].v, f * R * 4);
        TWINS[i]->output[f - 3].carry(e, rows.v, seam[i].data());
        TWINS[i]->output[f - 3].pack(e, rows.v, out[i].v);
      }
      EXPECT_EQ(seam[0], seam[1]) << "carry " << sign;
      EXPECT_EQ(std::memcmp(out[0].v, out[1].v, words * 4), 0) << "pack " << sign;
    }
  }
}

}  // namespace

#endif
