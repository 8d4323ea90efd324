// The drivers of the VST transform: how the levels of a transform of 2^L rows are
// cut into tiles (next to the stages), blocks (twiddle states) and the
// table-resident passes, in memory, on one task or over the framework.
//
// Forward (decimation in frequency): phase 1 runs the first g levels column by
// column (2^(L-g) columns of 2^g rows, tiles fed by the input stage), phase 2 the
// other L - g levels block by block (2^g blocks of 2^(L-g) consecutive rows). A
// block within the table depth runs prime by prime through the table-resident
// passes; a deeper one first gets min(depth, levels - 2) levels by block
// transforms. Inverse: the mirror, ending in tiles that feed the output stage.
//
// Areas are the transform's per-task slices (vst_transform.h); positions in the
// transform buffer count packed rows (f*6R bytes), positions in work areas count
// prime rows (runs of R/4 + 1 vectors).
#pragma once
#include "multiply/vst/vst_kernels.h"
#include "multiply/vst/vst_stages.h"
#include "platform/parallel/parallel.h"

namespace kzp {

// Per-slot slices of the areas.
inline double* vst_slot_work(const VST_TableEntry* e, double* base, u64_t s) { return base + s * e->scratch_rows * 4; }
inline void* vst_slot_twiddles(const VST_TableEntry* e, void* base, u64_t s) {
  return (char*)base + s * e->scratch_points * 128;
}
inline void* vst_slot_row(const VST_TableEntry* e, void* base, u64_t s) {
  return (char*)base + s * e->data_row_stride_bytes;
}
inline u8_t* vst_row(const VST_TableEntry* e, u8_t* T, u64_t r) { return T + r * e->packed_row_bytes; }
inline const u8_t* vst_row(const VST_TableEntry* e, const u8_t* T, u64_t r) { return T + r * e->packed_row_bytes; }

// ---- level and recursive drivers ----
void VST_fwd_levels(const VST_TableEntry* e, u32_t n, double* work, u8_t* data, u64_t stride, u32_t d, u64_t index,
                    void* area);
void VST_inv_levels(const VST_TableEntry* e, u32_t n, double* work, u8_t* data, u64_t stride, u32_t d, u64_t index,
                    void* area);
void VST_fwd_recurse(const VST_TableEntry* e, u8_t flag, const VST_InputStage* stage, u64_t position, u32_t n,
                     double* work, u8_t* data, u64_t stride, u32_t d, u64_t index, void* area, void* row_area);
u64_t VST_inv_recurse(const VST_TableEntry* e, u8_t flag, VST_OutputStage* stage, u64_t position, u32_t n, double* work,
                      u8_t* data, u64_t stride, u32_t d, u64_t index, void* area, void* row_area);

// ---- forward ----
void VST_forward_tasks(const VST_TableEntry* e, u8_t flag, const VST_InputStage* stage, u32_t L, u32_t g, double* work,
                       u8_t* T, void* area, void* rows, BasicParallelizer* framework, u64_t tasks);
// VST_forward_tasks of two operands (tasks >= 2) over the same work, twiddle
// and row areas: the column stages of both in one loop, then the block stages
// of both in one loop.
void VST_forward_pair_tasks(const VST_TableEntry* e, u8_t flag, const VST_InputStage* stage_a, u8_t* TA,
                            const VST_InputStage* stage_b, u8_t* TB, u32_t L, u32_t g, double* work, void* area,
                            void* rows, BasicParallelizer* framework, u64_t tasks);
// The column stage of VST_forward_tasks alone (tasks >= 2), and of
// VST_forward_pair_tasks.
void VST_forward_column_tasks(const VST_TableEntry* e, u8_t flag, const VST_InputStage* stage, u32_t L, u32_t g,
                              double* work, u8_t* T, void* area, void* rows, BasicParallelizer* framework,
                              u64_t tasks);
void VST_forward_pair_column_tasks(const VST_TableEntry* e, u8_t flag, const VST_InputStage* stage_a, u8_t* TA,
                                   const VST_InputStage* stage_b, u8_t* TB, u32_t L, u32_t g, double* work, void* area,
                                   void* rows, BasicParallelizer* framework, u64_t tasks);
// The middle of a product (TB null: a square) after the column stages, tasks >=
// 2: for each of the 2^g blocks of 2^(L-g) rows, the forward block stage of TA
// (for a product), then TB's forward block stage, the pointwise product and the
// inverse block stage fused as on one task (VST_product_split), in one loop: the
// product pays one join where the forward and inverse block stages apart pay
// two, and TB's rows are never packed between its forward and the product. TB's
// rows are left undefined. The inverse column stage (VST_inverse_column_tasks)
// finishes the product. Blocks that the table-resident passes take whole (4 <=
// L - g <= the table depth) and whose rows of both operands fit in
// VST_PRIME_PIECE_BYTES go out prime by prime (VST_ProductPrimeTask): f times
// as many pieces, so that a slot that starts late or runs slowly costs the
// others a fraction of a block instead of a whole one.
// The most bytes of the two operands' rows of a block that the block stage
// hands out prime by prime: about a core's second-level cache. A prime's pass
// reads a run of every row of the block; past this the runs of the other primes
// no longer stay in the cache between the passes: on 8 tasks, blocks of 2 x 1.5
// MB prime by prime took about 30% more time in all than whole (a busy
// machine), and the product 2-5% longer on a quiet one.
constexpr u64_t VST_PRIME_PIECE_BYTES = (u64_t)1 << 20;
void VST_product_block_tasks(const VST_TableEntry* e, u32_t L, u32_t g, double* work, u8_t* TA, u8_t* TB, void* area,
                             BasicParallelizer* framework, u64_t tasks);
void VST_forward_steps(const VST_TableEntry* e, u8_t flag, const VST_InputStage* stage, u32_t L, u32_t g, double* work,
                       u8_t* T, void* area, void* rows);
void VST_forward_split(const VST_TableEntry* e, u32_t a, double* work, u8_t* T, void* area);
void VST_forward_in_table(const VST_TableEntry* e, u32_t a, double* work, u8_t* T);
// Prime j's rows of VST_forward_in_table (4 <= a <= the table depth): the primes
// of a block are independent there, and each one's runs stay in the work area.
// cached: packed with ordinary stores (fwd_pack_cached), for rows read back
// right away.
void VST_forward_in_table_prime(const VST_TableEntry* e, u32_t a, double* work, u8_t* T, u32_t j,
                                bool cached = false);
void VST_fwd_pass_in(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, double* W, u64_t Wq, const u8_t* Tp,
                     u64_t Tq, u32_t D, u64_t j);
void VST_fwd_pass_out(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, double* W, u8_t* Tp,
                      bool cached = false);
void VST_fwd_columns(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, u64_t q, double* W, u32_t D, u64_t j);
void VST_forward_serial(const VST_TableEntry* e, const VST_InputStage* stage, u32_t L, double* work, u8_t* T,
                        void* rows);

// ---- inverse (TB null: square) ----
// Column groups a task in the last levels of VST_inverse_tasks: 2^VST_GROUP_BITS,
// as far as the twiddle area holds their finer output blocks.
constexpr u32_t VST_GROUP_BITS = 2;

u64_t VST_inverse_tasks(const VST_TableEntry* e, u8_t flag, VST_OutputStage* stage, u32_t L, u32_t g, double* work,
                        u8_t* TA, const u8_t* TB, void* area, void* rows, BasicParallelizer* framework, u64_t tasks);
// The column stage of VST_inverse_tasks alone (tasks >= 2): the last g levels
// and the output, after the block stage.
u64_t VST_inverse_column_tasks(const VST_TableEntry* e, u8_t flag, VST_OutputStage* stage, u32_t L, u32_t g,
                               double* work, u8_t* TA, void* area, void* rows, BasicParallelizer* framework,
                               u64_t tasks);
u64_t VST_inverse_steps(const VST_TableEntry* e, u8_t flag, VST_OutputStage* stage, u32_t L, u32_t g, double* work,
                        u8_t* TA, const u8_t* TB, void* area, void* rows);
void VST_inverse_split(const VST_TableEntry* e, u32_t a, double* work, u8_t* TA, const u8_t* TB, void* area);
void VST_inverse_in_table(const VST_TableEntry* e, u32_t a, double* work, u8_t* TA, const u8_t* TB);
void VST_inv_pass_in(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, double* W, const u8_t* TAp,
                     const u8_t* TBp);
void VST_inv_pass_out(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, double* W, u64_t Wq, u8_t* Tp,
                      u64_t Tq, u32_t D, u64_t j);
void VST_inv_columns(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, u64_t q, double* W, u32_t D, u64_t j);
u64_t VST_inverse_serial(const VST_TableEntry* e, VST_OutputStage* stage, u32_t L, double* work, const u8_t* TA,
                         const u8_t* TB, void* rows);
// The last g levels and the output of d columns b .. b + d - 1 (column i's rows
// at T + i rows, then every `stride` rows), on `tasks` slots from the areas
// given; halves the columns and the tasks through run_two while both are 2 or
// more.
u64_t VST_inverse_outer(const VST_TableEntry* e, u8_t flag, VST_OutputStage* stage, u64_t b, u32_t g, u64_t d,
                        double* work, u8_t* T, u64_t stride, u64_t step, u32_t L, u64_t x, s32_t W, void* area,
                        void* rows, BasicParallelizer* framework, u64_t tasks);

// ---- products on one task, the pointwise step inside the passes ----
// A product whose second operand's last forward pass, the pointwise step and the
// first inverse pass run as one pass: the operand's rows leave the work area
// only as the product's. TA holds the first operand's whole transform and
// receives the product; TB (null: a square of TA) the second operand after its
// column stage, whose rows are left undefined. The same bits as the forward,
// product and inverse passes one after the other.
// With stage_a (a product only), TA holds nothing yet: the column stages of
// both operands run first, then each block's forward of TA sub-block by
// sub-block beside the fused pass that reads it (VST_product_pair_split), so
// TA's rows between its block levels and the pointwise step stay in the core's
// caches instead of making a trip through memory.
u64_t VST_product_steps(const VST_TableEntry* e, u8_t flag, const VST_InputStage* stage, VST_OutputStage* out, u32_t L,
                        u32_t g, double* work, u8_t* TA, u8_t* TB, void* area, void* rows,
                        const VST_InputStage* stage_a = nullptr);
void VST_product_split(const VST_TableEntry* e, u32_t a, double* work, u8_t* TA, const u8_t* TB, void* area);
// VST_forward_split of TA, then VST_product_split of TA and TB (not null), the
// same bits in another order: TA's forward reaches each sub-block (each prime
// of a block within the table depth) right before the fused pass that reads
// it, so that those rows come back from the core's caches instead of memory.
void VST_product_pair_split(const VST_TableEntry* e, u32_t a, double* work, u8_t* TA, const u8_t* TB, void* area);
void VST_product_in_table(const VST_TableEntry* e, u32_t a, double* work, u8_t* TA, const u8_t* TB);
// Prime j's rows of VST_product_in_table (4 <= a <= the table depth).
void VST_product_in_table_prime(const VST_TableEntry* e, u32_t a, double* work, u8_t* TA, const u8_t* TB, u32_t j);
// VST_forward_in_table_prime of TA, then VST_product_in_table_prime of TA and
// TB, the same bits: below the work area's depth TA's rows stay in work rows
// 2^a .. 2^(a+1) - 1 between its forward and the pointwise step (reduced as
// packing and unpacking would leave them) instead of going through its packed
// rows.
void VST_pair_in_table_prime(const VST_TableEntry* e, u32_t a, double* work, u8_t* TA, const u8_t* TB, u32_t j);
// VST_fwd_pass_out with the finished rows left in the work rows W, and
// VST_product_pass with the first operand's rows in work rows `other`.
void VST_fwd_pass_keep(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, double* W);
void VST_product_pass_kept(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, double* W, const double* other);
// The levels of VST_fwd_pass_out and VST_inv_pass_in with the pointwise step
// between (other: the first operand's packed rows, null for a square; spare: a
// work row outside the 2^a).
void VST_product_pass(const VST_TableEntry* e, const VST_PrimeBlock* b, u32_t a, double* W, const u8_t* other,
                      double* spare);

// The square and product forms under the names of the pass kernels' callers.
inline void VST_inverse_fsqr_split(const VST_TableEntry* e, u32_t a, double* work, u8_t* T, void* area) {
  VST_inverse_split(e, a, work, T, nullptr, area);
}
inline void VST_inverse_fmul_split(const VST_TableEntry* e, u32_t a, double* work, u8_t* TA, const u8_t* TB,
                                   void* area) {
  VST_inverse_split(e, a, work, TA, TB, area);
}

}  // namespace kzp
