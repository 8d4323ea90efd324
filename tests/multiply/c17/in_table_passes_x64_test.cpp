// The passes the in-table kernels of the 48-bit NTT are made of, one prime at
// a time, at level indices and row offsets inside larger transforms: each
// against the plain level rule on residues (twiddles as powers of the root,
// nothing read from the engine's tables), the AVX2 table against the portable
// one (packed rows bit for bit; lazy scratch lanes by residue, as the two
// lane policies may leave representatives a multiple of p apart), the lanes
// within the bounds the next pass relies on, and nothing written outside the
// rows a pass owns.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "multiply/c17/c17_table_kernels.h"
#include "tests/multiply/c17/naive_residues.h"
#include "tests/multiply/c17/packed_block.h"

namespace {

using namespace kzp;
namespace nv = c17naive;
using c17test::Aligned;
using c17test::Block;
using c17test::Entry;
using c17test::prime_of;
using c17test::Words;

// Residues of rows of one prime and the plain levels over them: on rows x_k
// that are rows o + k*2^(i-e) of a 2^i-row sub-transform, a level of that
// sub-transform pairs rows r and r + 2^(i-1) and takes the twiddle of point
// r*R + j from the root of order m*2^(s+i).
struct Plain {
  const C17_TableEntry& e;
  u32_t prime;
  u64_t p, R;
  Plain(const C17_TableEntry& e_, u32_t i) : e(e_), prime(i), p(prime_of(e_, i)), R(e_.points) {}
  u64_t root(u32_t i) const { return nv::root(e.prime_set->roots[prime], e.prime_set->kmax, e.shift + i, p); }

  void forward(std::vector<Words>& x, u64_t first, u32_t e_, u32_t i, u64_t o) const {
    if (e_ == 0) return;
    const u64_t h = (u64_t)1 << (e_ - 1), w = root(i);
    for (u64_t k = 0; k < h; k++) {
      const u64_t r = o + (k << (i - e_));
      Words &a = x[first + k], &b = x[first + k + h];
      for (u64_t j = 0; j < R; j++) {
        const u64_t u = a[j], v = b[j];
        a[j] = (u + v) % p;
        b[j] = nv::mul((u + p - v) % p, nv::pow(w, r * R + j, p), p);
      }
    }
    forward(x, first, e_ - 1, i - 1, o);
    forward(x, first + h, e_ - 1, i - 1, o);
  }
  void inverse(std::vector<Words>& x, u64_t first, u32_t e_, u32_t i, u64_t o) const {
    if (e_ == 0) return;
    const u64_t h = (u64_t)1 << (e_ - 1), w = nv::inv(root(i), p);
    inverse(x, first, e_ - 1, i - 1, o);
    inverse(x, first + h, e_ - 1, i - 1, o);
    for (u64_t k = 0; k < h; k++) {
      const u64_t r = o + (k << (i - e_));
      Words &a = x[first + k], &b = x[first + k + h];
      for (u64_t j = 0; j < R; j++) {
        const u64_t u = a[j], t = nv::mul(b[j], nv::pow(w, r * R + j, p), p);
        a[j] = (u + t) % p;
        b[j] = (u + p - t) % p;
      }
    }
  }
};

// Unpacked rows of one prime in a scratch, n rows `stride` rows apart, with
// every word the rows do not own (pads, the rows between) set to a marker.
struct Scratch {
  const C17_PrimeBlock* pb;
  u64_t rw, stride, n;
  Aligned mem;
  static constexpr u64_t MARK = 0x5a5a5a5a5a5a5a5aull;
  Scratch(const C17_PrimeBlock* pb_, u64_t n_, u64_t stride_, u64_t extra_rows = 0)
      : pb(pb_), rw(4 * pb_->padded_vectors), stride(stride_), n(n_), mem((n_ * stride_ + extra_rows) * rw) {
    for (u64_t w = 0; w < (n * stride + extra_rows) * rw; w++) mem.p[w] = MARK;
  }
  u64_t* row(u64_t k) const { return mem.p + k * stride * rw; }
  Words residues(u64_t k) const {
    Words r(4 * pb->vectors);
    for (u64_t j = 0; j < r.size(); j++) r[j] = nv::residue(row(k)[j], pb->prime);
    return r;
  }
  // Every word outside the rows' c vectors still holds the marker (the
  // spare rows after them may be used).
  bool untouched_outside() const {
    for (u64_t w = 0; w < n * stride * rw; w++) {
      const bool owned = (w / rw) % stride == 0 && w % rw < 4 * pb->vectors;
      if (!owned && mem.p[w] != MARK) return false;
    }
    return true;
  }
  bool lanes_within(long long lo, long long hi) const {
    for (u64_t k = 0; k < n; k++)
      for (u64_t j = 0; j < 4 * pb->vectors; j++) {
        const long long v = nv::value(row(k)[j]);
        if (v < lo || v >= hi) return false;
      }
    return true;
  }
};

// A block's words, and a block's words copied into another of its shape.
Words bits(const Block& b) { return Words(b.data.p, b.data.p + b.rows * b.row_words); }
void copy(Block& to, const Block& from) { std::memcpy(to.data.p, from.data.p, from.rows * from.row_words * 8); }
// Random canonical residues in every prime of a block, p - 1 and 0 among them.
void fill(Block& b, std::mt19937_64& rng) {
  for (u32_t q = 0; q < b.e.prime_count; q++) {
    const u64_t p = prime_of(b.e, q);
    Words w(b.N);
    for (u64_t j = 0; j < b.N; j++) w[j] = j % 7 == 0 ? p - 1 : j % 7 == 1 ? 0 : rng() % p;
    b.set_prime(q, w);
  }
}

struct PassCase {
  u32_t m, e, i;
  u64_t o, ds, ss;  // scratch and transform strides (rows)
};
// Leaves (2, 3), a pass that splits once (4, 5) and twice (7), at the start
// of a sub-transform and inside a larger one; radices 1, 3, 5, 7.
const PassCase pass_cases[] = {
    {1, 2, 2, 0, 1, 1}, {3, 2, 5, 6, 8, 8}, {5, 3, 3, 0, 1, 1}, {7, 3, 6, 5, 8, 8},
    {1, 4, 4, 0, 1, 1}, {3, 5, 7, 3, 4, 4}, {7, 4, 6, 2, 2, 4}, {1, 7, 7, 0, 1, 1},
};

// Forward first pass: the packed rows unpacked and their levels done, the
// rows of the pass's column read from a larger block. fwd_first_r8 is the
// pass of three levels.
TEST(C17InTablePasses, ForwardFirstPassIsThePlainLevels) {
  for (const PassCase& c : pass_cases) {
    const u64_t n = (u64_t)1 << c.e;
    const u32_t rows_log = 64 - __builtin_clzll(n * c.ss - 1);
    for (u32_t t = 0; t < 2; t++) {
      const Entry E(5, c.m, 8, 8, t == 1);
      const C17_TableEntry& e = E.e;
      SCOPED_TRACE(testing::Message() << E.K->name << " m " << c.m << " e " << c.e << " i " << c.i << " o " << c.o);
      Block big(e, rows_log), before(e, rows_log);
      std::mt19937_64 rng(c.m * 100 + c.e);
      fill(big, rng);
      copy(before, big);
      const u32_t q = e.prime_count - 1;
      const C17_PrimeBlock* pb = e.prime_blocks + q;
      std::vector<Words> want(n);
      for (u64_t k = 0; k < n; k++)
        for (u64_t j = 0; j < e.points; j++) want[k].push_back(big.get(q, k * c.ss, j));
      Plain(e, q).forward(want, 0, c.e, c.i, c.o);
      Scratch x(pb, n, c.ds);
      if (c.e == 3 && t == 1)
        E.K->fwd_first_r8(&e, pb, x.row(0), c.ds, big.prime_row(0, q), c.ss, c.i, c.o);
      else
        E.K->fwd_first_pass(&e, pb, c.e, x.row(0), c.ds, big.prime_row(0, q), c.ss, c.i, c.o);
      ASSERT_TRUE(big.same_bits(before)) << "the transform rows were written";
      ASSERT_TRUE(x.untouched_outside()) << "written outside the pass's rows";
      ASSERT_TRUE(x.lanes_within(-2 * (long long)pb->prime, 2 * (long long)pb->prime));
      for (u64_t k = 0; k < n; k++) ASSERT_EQ(x.residues(k), want[k]) << "row " << k;
    }
  }
}

// Inverse last pass: lazy rows (within 4p, what the first pass leaves) down
// a column of the scratch, their levels, packed canonical into a column of
// the transform rows; nothing else of the block is written.
TEST(C17InTablePasses, InverseLastPassPacksThePlainLevels) {
  for (const PassCase& c : pass_cases) {
    const u64_t n = (u64_t)1 << c.e;
    const u32_t rows_log = 64 - __builtin_clzll(n * c.ss - 1);
    Words got[2];
    for (u32_t t = 0; t < 2; t++) {
      const Entry E(6, c.m, 8, 8, t == 1);
      const C17_TableEntry& e = E.e;
      SCOPED_TRACE(testing::Message() << E.K->name << " m " << c.m << " e " << c.e << " i " << c.i << " o " << c.o);
      const u32_t q = 2;
      const C17_PrimeBlock* pb = e.prime_blocks + q;
      const long long p = (long long)pb->prime;
      std::mt19937_64 rng(c.m * 10 + c.e);
      Scratch x(pb, n, c.ds);
      std::vector<Words> want(n);
      for (u64_t k = 0; k < n; k++)
        for (u64_t j = 0; j < 4 * pb->vectors; j++) {
          const long long v = j % 11 == 0 ? 4 * p - 1 : j % 11 == 1 ? -4 * p + 1 : (long long)(rng() % (8 * p)) - 4 * p;
          x.row(k)[j] = (u64_t)v;
          want[k].push_back(nv::residue((u64_t)v, (u64_t)p));
        }
      Plain(e, q).inverse(want, 0, c.e, c.i, c.o);
      Block out(e, rows_log), blank(e, rows_log);
      E.K->inv_last_pass(&e, pb, c.e, x.row(0), c.ds, out.prime_row(0, q), c.ss, c.i, c.o);
      got[t] = bits(out);
      for (u64_t k = 0; k < n; k++)
        for (u64_t j = 0; j < e.points; j++) {
          ASSERT_EQ(out.get(q, k * c.ss, j), want[k][j]) << "row " << k << " point " << j;
          out.set(q, k * c.ss, j, 0);
        }
      ASSERT_TRUE(out.same_bits(blank)) << "written outside the pass's rows";
    }
    ASSERT_EQ(got[0], got[1]) << "AVX2 and portable differ, m " << c.m << " e " << c.e;
  }
}

// The forward last pass and the inverse first passes run the row kernels:
// the forward one after its levels (its packed rows are the plain levels
// followed by the row kernel), the inverse ones before (the plain levels of
// the rows the square or product kernel gives). The leaves by name are the
// passes of two and three levels; the product uses one spare row after the
// pass's rows and never writes B.
TEST(C17InTablePasses, PassesWithRowKernelsAreThePlainLevels) {
  for (u32_t levels : {2u, 3u, 4u, 5u}) {
    const u64_t n = (u64_t)1 << levels;
    Words fwd_bits[2];
    for (u32_t t = 0; t < 2; t++) {
      const Entry E(4, 3, 8, 8, t == 1);
      const C17_TableEntry& e = E.e;
      const C17_TableKernels& K = *E.K;
      SCOPED_TRACE(testing::Message() << K.name << " levels " << levels);
      const u32_t q = 1;
      const C17_PrimeBlock* pb = e.prime_blocks + q;
      const long long p = (long long)pb->prime;
      const Plain plain(e, q);
      std::mt19937_64 rng(levels);
      Block A(e, levels), B(e, levels), A_before(e, levels), B_before(e, levels);
      fill(A, rng), fill(B, rng);
      copy(A_before, A), copy(B_before, B);

      // Forward last pass on lazy rows within 2p.
      Scratch x(pb, n, 1);
      std::vector<Words> want(n);
      for (u64_t k = 0; k < n; k++)
        for (u64_t j = 0; j < 4 * pb->vectors; j++) {
          const long long v = (long long)(rng() % (4 * p)) - 2 * p;
          x.row(k)[j] = (u64_t)v;
          want[k].push_back(nv::residue((u64_t)v, (u64_t)p));
        }
      plain.forward(want, 0, levels, levels, 0);
      Scratch kernel_rows(pb, n, 1);
      for (u64_t k = 0; k < n; k++) {
        for (u64_t j = 0; j < want[k].size(); j++) kernel_rows.row(k)[j] = want[k][j];
        pb->row_fwd(pb, kernel_rows.row(k));
      }
      Block out(e, levels);
      if (levels == 3 && t == 1)
        K.fwd_last_r8(&e, pb, x.row(0), out.prime_row(0, q));
      else
        K.fwd_last_pass(&e, pb, levels, x.row(0), out.prime_row(0, q));
      for (u64_t k = 0; k < n; k++) {
        const Words r = kernel_rows.residues(k);
        for (u64_t j = 0; j < e.points; j++) ASSERT_EQ(out.get(q, k, j), r[j]) << "forward row " << k << " " << j;
      }
      fwd_bits[t] = bits(out);

      // Inverse first passes: the square, and the product with B.
      for (bool product : {false, true}) {
        std::vector<Words> ref(n);
        Scratch rows(pb, n, 1);
        Aligned other(4 * pb->padded_vectors);
        for (u64_t k = 0; k < n; k++) {
          u64_t* r = rows.row(k);
          for (u64_t j = 0; j < e.points; j++) r[j] = A.get(q, k, j), other.p[j] = B.get(q, k, j);
          if (product)
            pb->row_mul(pb, r, other.p);
          else
            pb->row_sqr(pb, r);
          ref[k] = rows.residues(k);
        }
        plain.inverse(ref, 0, levels, levels, 0);
        Scratch y(pb, n, 1, 1);
        if (!product && levels == 3 && t == 1)
          K.inv_first_sqr_r8(&e, pb, y.row(0), A.prime_row(0, q));
        else if (!product)
          K.inv_first_pass_sqr(&e, pb, levels, y.row(0), A.prime_row(0, q));
        else if (levels <= 3 && t == 1)
          (levels == 2 ? K.inv_first_mul_r4 : K.inv_first_mul_r8)(&e, pb, y.row(0), A.prime_row(0, q),
                                                                  B.prime_row(0, q));
        else
          K.inv_first_pass_mul(&e, pb, levels, y.row(0), A.prime_row(0, q), B.prime_row(0, q));
        ASSERT_TRUE(A.same_bits(A_before) && B.same_bits(B_before)) << "the transform rows were written";
        ASSERT_TRUE(y.untouched_outside()) << "written outside the pass's rows";
        ASSERT_TRUE(y.lanes_within(-4 * p + 1, 4 * p)) << (product ? "product" : "square");
        for (u64_t k = 0; k < n; k++)
          ASSERT_EQ(y.residues(k), ref[k]) << (product ? "product" : "square") << " row " << k;
      }
    }
    ASSERT_EQ(fwd_bits[0], fwd_bits[1]) << "AVX2 and portable differ, levels " << levels;
  }
}

// The whole blocks of 4 and 8 rows by name, every prime: the forward is the
// plain levels and row kernels, the inverse square and product give back
// N' times the operands' cyclic products (against the plain convolution of
// a shifted impulse), AVX2 and portable alike.
TEST(C17InTablePasses, WholeBlocksTransformAndConvolve) {
  for (u32_t m : {1u, 7u})
    for (u32_t a : {2u, 3u}) {
      const u64_t rows = (u64_t)1 << a;
      Words results[2][3];
      for (u32_t t = 0; t < 2; t++) {
        const Entry E(4, m, 8, 8, t == 1);
        const C17_TableEntry& e = E.e;
        const C17_TableKernels& K = *E.K;
        SCOPED_TRACE(testing::Message() << K.name << " m " << m << " a " << a);
        std::mt19937_64 rng(m + a);
        Block x(e, a), X(e, a), D(e, a), S(e, a), M(e, a), Dcopy(e, a);
        fill(x, rng);
        copy(X, x);
        const u64_t z = rng() % x.N;
        for (u32_t q = 0; q < e.prime_count; q++) D.set(q, z / x.R, z % x.R, 1);
        Aligned scratch((rows + 1) * 4 * e.padded_vectors);
        (a == 2 ? K.fwd_whole_r4 : K.fwd_whole_r8)(&e, scratch.p, X.data.p);
        (a == 2 ? K.fwd_whole_r4 : K.fwd_whole_r8)(&e, scratch.p, D.data.p);
        for (u32_t q = 0; q < e.prime_count; q++) {
          const C17_PrimeBlock* pb = e.prime_blocks + q;
          std::vector<Words> want(rows);
          for (u64_t k = 0; k < rows; k++)
            for (u64_t j = 0; j < e.points; j++) want[k].push_back(x.get(q, k, j));
          Plain(e, q).forward(want, 0, a, a, 0);
          Aligned row(4 * pb->padded_vectors);
          for (u64_t k = 0; k < rows; k++) {
            for (u64_t j = 0; j < e.points; j++) row.p[j] = want[k][j];
            pb->row_fwd(pb, row.p);
            for (u64_t j = 0; j < e.points; j++)
              ASSERT_EQ(X.get(q, k, j), nv::residue(row.p[j], pb->prime)) << "prime " << q << " row " << k;
          }
        }
        copy(S, X), copy(M, X), copy(Dcopy, D);
        (a == 2 ? K.inv_whole_sqr_r4 : K.inv_whole_sqr_r8)(&e, scratch.p, S.data.p);
        (a == 2 ? K.inv_whole_mul_r4 : K.inv_whole_mul_r8)(&e, scratch.p, M.data.p, D.data.p);
        ASSERT_TRUE(D.same_bits(Dcopy)) << "the second operand was written";
        for (u32_t q = 0; q < e.prime_count; q++) {
          const u64_t p = prime_of(e, q);
          const Words src = x.prime_points(q), shifted = M.prime_points(q), sq = S.prime_points(q);
          Words conv(x.N, 0);
          for (u64_t u = 0; u < x.N; u++)
            for (u64_t v = 0; v < x.N; v++)
              conv[(u + v) % x.N] = (conv[(u + v) % x.N] + nv::mul(src[u], src[v], p)) % p;
          for (u64_t n = 0; n < x.N; n++) {
            ASSERT_EQ(shifted[n], nv::mul(src[(n + x.N - z) % x.N], x.N % p, p)) << "prime " << q << " point " << n;
            ASSERT_EQ(sq[n], nv::mul(conv[n], x.N % p, p)) << "prime " << q << " point " << n;
          }
        }
        results[t][0] = bits(X), results[t][1] = bits(S), results[t][2] = bits(M);
      }
      for (u32_t r = 0; r < 3; r++)
        ASSERT_EQ(results[0][r], results[1][r]) << "AVX2 and portable, m " << m << " a " << a;
    }
}

}  // namespace
