// The row kernels by name, through the program's kernel table.
#include "multiply/ntt64/n64_row_kernels.h"
#include "multiply/ntt64/n64_kernels.h"

namespace kzp {

namespace {
// Index of row radix m in the table.
const N64_RowKernels& rows(u32_t m) { return n64_kernels().rows[m / 2]; }
}  // namespace

// Each wrapper calls n64_kernels() and takes the row kernel through rows(m) on every call, with
// m/2 as the slot, so m = 1, 3, 5, 7 land at 0, 1, 2, 3. forward takes the prime's row from work
// into the transform row at out.
void NTT64_row_fwd_m1(const N64_PrimeBlock* b, u64_t* w, u64_t* o) { rows(1).forward(b, w, o); }
void NTT64_row_fwd_m3(const N64_PrimeBlock* b, u64_t* w, u64_t* o) { rows(3).forward(b, w, o); }
void NTT64_row_fwd_m5(const N64_PrimeBlock* b, u64_t* w, u64_t* o) { rows(5).forward(b, w, o); }
void NTT64_row_fwd_m7(const N64_PrimeBlock* b, u64_t* w, u64_t* o) { rows(7).forward(b, w, o); }
// square squares the transform row t point by point, then runs the inverse back into the work row;
// it uses the same m/2 slot as forward.
void NTT64_row_sqr_m1(const N64_PrimeBlock* b, u64_t* w, const u64_t* t) { rows(1).square(b, w, t); }
void NTT64_row_sqr_m3(const N64_PrimeBlock* b, u64_t* w, const u64_t* t) { rows(3).square(b, w, t); }
void NTT64_row_sqr_m5(const N64_PrimeBlock* b, u64_t* w, const u64_t* t) { rows(5).square(b, w, t); }
void NTT64_row_sqr_m7(const N64_PrimeBlock* b, u64_t* w, const u64_t* t) { rows(7).square(b, w, t); }
// multiply takes the pointwise product of the transform rows x and y, then runs the inverse into
// the work row w.
void NTT64_row_mul_m1(const N64_PrimeBlock* b, u64_t* w, const u64_t* x, const u64_t* y) {
  rows(1).multiply(b, w, x, y);
}
void NTT64_row_mul_m3(const N64_PrimeBlock* b, u64_t* w, const u64_t* x, const u64_t* y) {
  rows(3).multiply(b, w, x, y);
}
void NTT64_row_mul_m5(const N64_PrimeBlock* b, u64_t* w, const u64_t* x, const u64_t* y) {
  rows(5).multiply(b, w, x, y);
}
void NTT64_row_mul_m7(const N64_PrimeBlock* b, u64_t* w, const u64_t* x, const u64_t* y) {
  rows(7).multiply(b, w, x, y);
}

}  // namespace kzp
