/*
 * Carries out the part of the 64-bit transform that lies inside one block, working one prime at a
 * time through a block scratch of padded rows. A forward block copies transform rows into padded
 * rows and runs the row levels there. It then sends each row through its prime's forward row
 * kernel, back over the transform row it came from. An inverse block runs the square or multiply
 * row kernels into padded rows, then the row levels, and streams the rows back. A depth above 3 is
 * split as a = c + l, with c = (a+1)/2 and l = a/2, into column passes over strided rows and group
 * passes over consecutive rows, each recursing the same way until two or three levels are left for
 * one leaf. The inverse does the two halves in the reverse order of the forward.
 */
#include "multiply/ntt64/n64_block_finish.h"
#include <cstring>
#include "multiply/ntt64/n64_kernels.h"
#include "multiply/ntt64/n64_leaves.h"

namespace kzp {

// The column leaves over the level tables (twiddle row e + j*2^(d-L) of table
// s + d - l for the pair at offset j of level l) are the point-table leaves of
// the kernel layer: two or three levels on padded rows ss apart.
namespace {

// Words of a padded row and of a transform row.
inline u64_t padded_words(const N64_PrimeBlock* pb) { return pb->row_stride * 4; }
// A transform row holds every prime's part, so its stride covers the whole all-prime row;
// prime_row below picks one prime's part inside it.
inline u64_t row_words(const N64_TableEntry* e) { return e->all_primes_vectors * 4; }

// Copies only row_vectors vectors of 32 bytes (four words each), so the rest of the padded row is
// left as it was.
inline void copy_row(const N64_PrimeBlock* pb, u64_t* to, const u64_t* from) {
  std::memcpy(to, from, pb->row_vectors * 32);
}

// A finished inverse row into the transform buffer (32-byte aligned): streaming
// stores where the kernels have them, which the writer fences before it returns.
inline void store_row(const N64_PrimeBlock* pb, u64_t* to, const u64_t* from) {
  n64_kernels().store_row(to, from, pb->row_vectors);
}
// Orders the streaming stores made by store_row before later stores; every inverse form that
// writes rows calls it before returning.
inline void store_fence() { n64_kernels().fence(); }

// Forward leaf of 2 or 3 levels on padded rows (d, e).
inline void fwd_leaf(const N64_PrimeBlock* pb, u32_t L, u64_t ss, u64_t* s, u32_t d, u64_t col) {
  // An L of 2 selects the four-row leaf and any other value the eight-row one, so callers pass
  // only 2 or 3; ss spaces the leaf's rows in padded rows, and (d, col) fix its twiddles.
  if (L == 2)
    NTT64_fwd_r4_pt(pb, s, ss, d, col);
  else
    NTT64_fwd_r8_pt(pb, s, ss, d, col);
}
// The same choice for the inverse leaves, which see only scratch rows and never the transform
// buffer.
inline void inv_leaf(const N64_PrimeBlock* pb, u32_t L, u64_t ss, u64_t* s, u32_t d, u64_t col) {
  if (L == 2)
    NTT64_inv_r4_pt(pb, s, ss, d, col);
  else
    NTT64_inv_r8_pt(pb, s, ss, d, col);
}

// Forward, 2 or 3 levels, whole block of one prime: transform rows into padded
// rows, the levels, the row kernels back into the transform rows.
void fwd_small(const N64_TableEntry* e, const N64_PrimeBlock* pb, u32_t L, u64_t* s, u64_t* t) {
  // The same row index r lands at different offsets in the two areas: padded rows are pw words
  // apart, transform rows tw words apart.
  const u64_t pw = padded_words(pb), tw = row_words(e);
  const u64_t n = (u64_t)1 << L;
  // Brings this prime's 2^L block rows into scratch rows 0 .. 2^L-1; L = 3 copies 8 rows.
  for (u64_t r = 0; r < n; r++) copy_row(pb, s + r * pw, t + r * tw);
  // Stride 1 with (d, col) = (L, 0) makes the whole block one sub-transform of 2^L rows, so every
  // level runs in this one leaf.
  fwd_leaf(pb, L, 1, s, L, 0);
  N64_RowForward k = pb->forward_kernel();
  // Each row kernel reads the finished padded row and writes over the transform row that row was
  // copied from.
  for (u64_t r = 0; r < n; r++) k(pb, s + r * pw, t + r * tw);
}

// Prime j's part of a transform row.
inline u64_t* prime_row(const N64_TableEntry* e, u64_t* row, u32_t j) { return row + (u64_t)j * e->row_vectors * 4; }
// The read-only twin, used for U; both step j*row_vectors*4 words into the all-prime row.
inline const u64_t* prime_row(const N64_TableEntry* e, const u64_t* row, u32_t j) {
  return row + (u64_t)j * e->row_vectors * 4;
}

// The body handles blocks of at most 3 levels, and the caller picks its leaf. Example a = 5: c =
// 3, l = 2, so 8 column passes of 2 levels run over rows i, i+8, i+16, i+24, then 4 group passes
// over rows 0-7, 8-15, 16-23, 24-31 do the last 3 levels and the row kernels.
template <class Body>
void forward_block(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* block, Body small) {
  const u64_t tw = row_words(e);
  // Each prime reuses the same scratch for its 2^a padded rows, because one prime is finished
  // before the next one starts.
  for (u32_t j = 0; j < e->f; j++) {
    const N64_PrimeBlock* pb = e->prime_block(j);
    u64_t* t = prime_row(e, block, j);
    if (a <= 3) {
      small(pb, t);
      continue;
    }
    // c + l = a, with c the larger half: the columns do the first l levels and the groups the last
    // c.
    const u32_t c = (a + 1) / 2, l = a / 2;
    const u64_t pw = padded_words(pb);
    // Column i is rows i + v*2^c (v < 2^l). With d = a, its spacing 2^(a-l) is exactly 2^c, and
    // col = i fixes its twiddles.
    for (u64_t i = 0; i < ((u64_t)1 << c); i++)
      N64_fwd_column_pass(e, pb, l, scratch + i * pw, (u64_t)1 << c, t + i * tw, (u64_t)1 << c, a, i);
    // The groups may start only after every column is done, because each group of 2^c consecutive
    // rows takes one output from each of the 2^c columns.
    for (u64_t u = 0; u < ((u64_t)1 << l); u++)
      N64_fwd_group_pass(e, pb, c, scratch + (u << c) * pw, t + (u << c) * tw);
  }
}

}  // namespace

void N64_forward_finish(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* block) {
  // a = 3 takes the r8 form. The body below uses the four-row leaf, which serves a = 2; a above 3
  // never reaches the body.
  if (a == 3) {
    N64_fwd_finish_r8(e, scratch, block);
    return;
  }
  forward_block(e, a, scratch, block, [&](const N64_PrimeBlock* pb, u64_t* t) { fwd_small(e, pb, 2, scratch, t); });
}

void N64_fwd_finish_r8(const N64_TableEntry* e, u64_t* scratch, u64_t* block) {
  // forward_block calls this L = 3 body because a = 3 is not above 3.
  forward_block(e, 3, scratch, block, [&](const N64_PrimeBlock* pb, u64_t* t) { fwd_small(e, pb, 3, scratch, t); });
}

void N64_fwd_column_pass(const N64_TableEntry* e, const N64_PrimeBlock* pb, u32_t L, u64_t* s, u64_t ss, const u64_t* t,
                         u64_t ts, u32_t d, u64_t col) {
  // This column's rows lie ss padded rows apart in the scratch and ts transform rows apart in the
  // buffer; the offsets are scaled by pw and tw.
  const u64_t pw = padded_words(pb), tw = row_words(e);
  if (L == 3) {
    N64_fwd_column_r8(e, pb, s, ss, t, ts, d, col);
    return;
  }
  // With two levels, the four rows are copied in and the leaf runs; the rows stay in the scratch
  // for the group passes.
  if (L == 2) {
    for (u64_t v = 0; v < 4; v++) copy_row(pb, s + v * ss * pw, t + v * ts * tw);
    fwd_leaf(pb, 2, ss, s, d, col);
    return;
  }
  // Example L = 4, d = 6, col = 1: c = 2, l = 2. Sub-columns v = 0..3 get col 1 + v*4 and stride
  // 4*ss. Then 4 groups of 4 rows (stride ss) do levels 3 and 4 as sub-transforms of 2^(d-l) = 16
  // rows.
  const u32_t c = (L + 1) / 2, l = L / 2;
  for (u64_t v = 0; v < ((u64_t)1 << c); v++)
    N64_fwd_column_pass(e, pb, l, s + v * ss * pw, ss << c, t + v * ts * tw, ts << c, d, col + (v << (d - L)));
  // Every group gets the same col, since col is its position inside its own 2^(d-l)-row
  // sub-transform.
  for (u64_t w = 0; w < ((u64_t)1 << l); w++) N64_fwd_scratch_split(pb, c, ss, s + ((w << c) * ss) * pw, d - l, col);
}

void N64_fwd_column_r8(const N64_TableEntry* e, const N64_PrimeBlock* pb, u64_t* s, u64_t ss, const u64_t* t, u64_t ts,
                       u32_t d, u64_t col) {
  // Eight rows are copied, then all three levels run in one leaf at (d, col).
  const u64_t pw = padded_words(pb), tw = row_words(e);
  for (u64_t v = 0; v < 8; v++) copy_row(pb, s + v * ss * pw, t + v * ts * tw);
  fwd_leaf(pb, 3, ss, s, d, col);
}

// Above 3 levels, scratch splits of l levels run over columns i (stride 2^c, d = L, col = i). Then
// recursive groups of c levels run over consecutive rows, and their 2- and 3-level ends run the
// row kernels.
void N64_fwd_group_pass(const N64_TableEntry* e, const N64_PrimeBlock* pb, u32_t L, u64_t* s, u64_t* t) {
  const u64_t pw = padded_words(pb), tw = row_words(e);
  if (L == 3) {
    N64_fwd_group_r8(e, pb, s, t);
    return;
  }
  if (L == 2) {
    // Four consecutive rows form a whole 4-row transform (d = 2, col 0); then each row's kernel
    // writes into the transform rows.
    fwd_leaf(pb, 2, 1, s, 2, 0);
    N64_RowForward k = pb->forward_kernel();
    for (u64_t r = 0; r < 4; r++) k(pb, s + r * pw, t + r * tw);
    return;
  }
  const u32_t c = (L + 1) / 2, l = L / 2;
  for (u64_t i = 0; i < ((u64_t)1 << c); i++) N64_fwd_scratch_split(pb, l, (u64_t)1 << c, s + i * pw, L, i);
  for (u64_t v = 0; v < ((u64_t)1 << l); v++) N64_fwd_group_pass(e, pb, c, s + (v << c) * pw, t + (v << c) * tw);
}

void N64_fwd_group_r8(const N64_TableEntry* e, const N64_PrimeBlock* pb, u64_t* s, u64_t* t) {
  const u64_t pw = padded_words(pb), tw = row_words(e);
  fwd_leaf(pb, 3, 1, s, 3, 0);
  N64_RowForward k = pb->forward_kernel();
  for (u64_t r = 0; r < 8; r++) k(pb, s + r * pw, t + r * tw);
}

// The column pass's split without the copy, since the rows are already in the scratch; the
// recursion ends in one leaf once L is 3 or less.
void N64_fwd_scratch_split(const N64_PrimeBlock* pb, u32_t L, u64_t ss, u64_t* s, u32_t d, u64_t col) {
  if (L <= 3) {
    fwd_leaf(pb, L, ss, s, d, col);
    return;
  }
  const u64_t pw = padded_words(pb);
  const u32_t c = (L + 1) / 2, l = L / 2;
  for (u64_t v = 0; v < ((u64_t)1 << c); v++)
    N64_fwd_scratch_split(pb, l, ss << c, s + v * ss * pw, d, col + (v << (d - L)));
  for (u64_t w = 0; w < ((u64_t)1 << l); w++) N64_fwd_scratch_split(pb, c, ss, s + ((w << c) * ss) * pw, d - l, col);
}

// ---- inverse ----

namespace {

// The row kernel of the square (u null) or of the product.
inline void inv_kernel(const N64_PrimeBlock* pb, u64_t* s, const u64_t* t, const u64_t* u) {
  // A non-null u selects the multiply kernel on rows t and u, and a null u the square kernel on t
  // alone.
  if (u)
    pb->multiply_kernel()(pb, s, t, u);
  else
    pb->square_kernel()(pb, s, t);
}

// 2 or 3 levels on 2^L consecutive rows: the row kernels into the padded rows,
// then the levels there.
void inv_group_small(const N64_TableEntry* e, const N64_PrimeBlock* pb, u32_t L, u64_t* s, const u64_t* t,
                     const u64_t* u) {
  // Row r goes through its kernel into padded row r; u is advanced only when present, so squaring
  // keeps passing null.
  const u64_t pw = padded_words(pb), tw = row_words(e);
  for (u64_t r = 0; r < ((u64_t)1 << L); r++) inv_kernel(pb, s + r * pw, t + r * tw, u ? u + r * tw : nullptr);
  inv_leaf(pb, L, 1, s, L, 0);
}

// Runs N64_fwd_group_pass in reverse: first the groups of 2^c consecutive rows (kernels and their
// first c levels), then the splits over the columns for the last l levels.
void inv_group(const N64_TableEntry* e, const N64_PrimeBlock* pb, u32_t L, u64_t* s, const u64_t* t, const u64_t* u) {
  if (L <= 3) {
    inv_group_small(e, pb, L, s, t, u);
    return;
  }
  const u64_t pw = padded_words(pb), tw = row_words(e);
  const u32_t c = (L + 1) / 2, l = L / 2;
  for (u64_t w = 0; w < ((u64_t)1 << l); w++)
    inv_group(e, pb, c, s + (w << c) * pw, t + (w << c) * tw, u ? u + (w << c) * tw : nullptr);
  for (u64_t i = 0; i < ((u64_t)1 << c); i++) N64_inv_scratch_split(pb, l, (u64_t)1 << c, s + i * pw, L, i);
}

// The whole block, every prime.
void inverse_block(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* T, const u64_t* U) {
  // For a of 3 or less, the whole block runs in the scratch and is streamed back here row by row.
  // For larger a, the column passes do the writes.
  const u64_t tw = row_words(e);
  for (u32_t j = 0; j < e->f; j++) {
    const N64_PrimeBlock* pb = e->prime_block(j);
    const u64_t pw = padded_words(pb);
    u64_t* t = prime_row(e, T, j);
    const u64_t* u = U ? prime_row(e, U, j) : nullptr;
    if (a <= 3) {
      inv_group_small(e, pb, a, scratch, t, u);
      for (u64_t r = 0; r < ((u64_t)1 << a); r++) store_row(pb, t + r * tw, scratch + r * pw);
      continue;
    }
    const u32_t c = (a + 1) / 2, l = a / 2;
    // Example a = 6: c = 3, l = 3. 8 groups of 8 rows do the kernels and levels 1-3, then 8 column
    // passes over rows i + 8k do levels 4-6 and store the rows.
    for (u64_t w = 0; w < ((u64_t)1 << l); w++)
      inv_group(e, pb, c, scratch + (w << c) * pw, t + (w << c) * tw, u ? u + (w << c) * tw : nullptr);
    for (u64_t i = 0; i < ((u64_t)1 << c); i++)
      N64_inv_column_pass(e, pb, l, scratch + i * pw, (u64_t)1 << c, t + i * tw, (u64_t)1 << c, a, i);
  }
  // One fence after every prime covers the small path's stores; the column passes fence their own.
  store_fence();
}

}  // namespace

// A null U selects squaring throughout.
void N64_inverse_fsqr_finish(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* block) {
  if (a == 3)
    N64_inv_sqr_finish_r8(e, scratch, block);
  else
    inverse_block(e, a, scratch, block, nullptr);
}
void N64_inverse_fmul_finish(const N64_TableEntry* e, u32_t a, u64_t* scratch, u64_t* T, const u64_t* U) {
  if (a == 3)
    N64_inv_mul_finish_r8(e, scratch, T, U);
  else
    inverse_block(e, a, scratch, T, U);
}
void N64_inv_sqr_finish_r8(const N64_TableEntry* e, u64_t* scratch, u64_t* block) {
  inverse_block(e, 3, scratch, block, nullptr);
}
void N64_inv_mul_finish_r8(const N64_TableEntry* e, u64_t* scratch, u64_t* T, const u64_t* U) {
  inverse_block(e, 3, scratch, T, U);
}

void N64_inv_sqr_group_pass(const N64_TableEntry* e, const N64_PrimeBlock* pb, u32_t L, u64_t* s, const u64_t* t) {
  inv_group(e, pb, L, s, t, nullptr);
}
void N64_inv_mul_group_pass(const N64_TableEntry* e, const N64_PrimeBlock* pb, u32_t L, u64_t* s, const u64_t* t,
                            const u64_t* u) {
  inv_group(e, pb, L, s, t, u);
}
void N64_inv_sqr_group_r8(const N64_TableEntry* e, const N64_PrimeBlock* pb, u64_t* s, const u64_t* t) {
  inv_group_small(e, pb, 3, s, t, nullptr);
}
void N64_inv_mul_group_r8(const N64_TableEntry* e, const N64_PrimeBlock* pb, u64_t* s, const u64_t* t, const u64_t* u) {
  inv_group_small(e, pb, 3, s, t, u);
}

// Mirrors N64_fwd_column_pass with its halves swapped. First come 2^l in-place splits of c levels
// at (d - l, col), then the sub-columns of l levels, whose 2- and 3-level ends write the finished
// rows.
void N64_inv_column_pass(const N64_TableEntry* e, const N64_PrimeBlock* pb, u32_t L, u64_t* s, u64_t ss, u64_t* t,
                         u64_t ts, u32_t d, u64_t col) {
  const u64_t pw = padded_words(pb), tw = row_words(e);
  if (L == 3) {
    N64_inv_column_r8(e, pb, s, ss, t, ts, d, col);
    return;
  }
  if (L == 2) {
    // For the last levels of this column, the leaf runs, the four rows stream to the buffer, and
    // the fence comes before returning.
    inv_leaf(pb, 2, ss, s, d, col);
    for (u64_t v = 0; v < 4; v++) store_row(pb, t + v * ts * tw, s + v * ss * pw);
    store_fence();
    return;
  }
  const u32_t c = (L + 1) / 2, l = L / 2;
  for (u64_t w = 0; w < ((u64_t)1 << l); w++) N64_inv_scratch_split(pb, c, ss, s + ((w << c) * ss) * pw, d - l, col);
  for (u64_t v = 0; v < ((u64_t)1 << c); v++)
    N64_inv_column_pass(e, pb, l, s + v * ss * pw, ss << c, t + v * ts * tw, ts << c, d, col + (v << (d - L)));
}

void N64_inv_column_r8(const N64_TableEntry* e, const N64_PrimeBlock* pb, u64_t* s, u64_t ss, u64_t* t, u64_t ts,
                       u32_t d, u64_t col) {
  const u64_t pw = padded_words(pb), tw = row_words(e);
  // Eight rows: one leaf, then streaming stores and the fence.
  inv_leaf(pb, 3, ss, s, d, col);
  for (u64_t v = 0; v < 8; v++) store_row(pb, t + v * ts * tw, s + v * ss * pw);
  store_fence();
}

// Works in place with no buffer writes, running its two loops in the reverse order of
// N64_fwd_scratch_split.
void N64_inv_scratch_split(const N64_PrimeBlock* pb, u32_t L, u64_t ss, u64_t* s, u32_t d, u64_t col) {
  if (L <= 3) {
    inv_leaf(pb, L, ss, s, d, col);
    return;
  }
  const u64_t pw = padded_words(pb);
  const u32_t c = (L + 1) / 2, l = L / 2;
  for (u64_t w = 0; w < ((u64_t)1 << l); w++) N64_inv_scratch_split(pb, c, ss, s + ((w << c) * ss) * pw, d - l, col);
  for (u64_t v = 0; v < ((u64_t)1 << c); v++)
    N64_inv_scratch_split(pb, l, ss << c, s + v * ss * pw, d, col + (v << (d - L)));
}

}  // namespace kzp
