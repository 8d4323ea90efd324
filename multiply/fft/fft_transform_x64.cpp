// Forward, pointwise-and-inverse and modular products of the FFT transform.
#include <cstring>
#include "multiply/fft/convert.h"
#include "multiply/fft/fft_kernels.h"
#include "multiply/fft/fft_transform.h"
#include "platform/errors.h"

namespace kzp {

namespace {

[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }

// Passes exist for m = 1, 3, 5 and for k >= 6 (the inverse leaves need at least
// eight complex vectors per block); the table must hold the shape's levels.
// Anything else is refused before a buffer is touched.
const FFT_QuartetDescriptor* checked_quartet(const FFT_Transform& t) {
  const int m = t.params.m, k = t.params.k;
  // A shape outside these bounds is refused before any table slot is indexed by m or k.
  if ((m != 1 && m != 3 && m != 5) || k < 6 || k > 40) invalid_parameters();
  if (t.table == nullptr) invalid_parameters();
  const FFT_QuartetDescriptor* desc = &t.table->quartet[fft_radix_index(m)];
  // The descriptor must reach depth k and have a level built at index k + 1.
  if (u32_t(k) > desc->depth || desc->levels[k + 1] == nullptr) invalid_parameters();
  return desc;
}

// A first pass reads the point array P into T, then the pass for m finishes it. checked_quartet
// admits only 1, 3 and 5, so the last branch is m = 5.
void forward_passes(const FFT_Transform& t, const FFT_QuartetDescriptor* desc, double* T, const u32_t* P) {
  const FFT_Kernels& K = fft_kernels();
  const int m = t.params.m, k = t.params.k;
  const u32_t t0 = u32_t(k - 3);
  K.forward_first_pass(desc, T, P, m, k);
  const FFT_TableHeader* h = t.table;
  if (m == 1) {
    K.forward_cyclic(h->bit_reversed, T, t0);
  } else if (m == 3) {
    K.forward_radix3(h->bit_reversed, h->quarter[1], T, t0);
  } else {
    K.forward_radix5(h->bit_reversed, h->quarter[2], T, t0);
  }
}

// The pointwise step op runs inside the inverse pass: square with B null, multiply with B, or
// none. finish_inverse writes the points back into P and its value is answered, which sqr_n and
// mul_n return as the top word.
u32_t inverse_passes(const FFT_Transform& t, const FFT_QuartetDescriptor* desc, double* A, const double* B, u32_t* P,
                     FFT_Pointwise op) {
  const FFT_Kernels& K = fft_kernels();
  const int m = t.params.m, k = t.params.k;
  const u32_t t0 = u32_t(k - 3);
  const FFT_TableHeader* h = t.table;
  if (m == 1) {
    K.inverse_cyclic(h->quarter[0], A, B, t0, op);
  } else if (m == 3) {
    K.inverse_radix3(h->quarter[0], h->quarter[1], A, B, t0, op);
  } else {
    K.inverse_radix5(h->quarter[0], h->quarter[2], A, B, t0, op);
  }
  return K.finish_inverse(desc, A, P, m, k, t.params.b);
}

void inverse_window(const FFT_Transform& t, double* A, const double* B, u32_t* out, u64_t start, u64_t end, u32_t* P,
                    FFT_Pointwise op) {
  // A reversed window would copy a wrapped-around length.
  if (start > end) invalid_parameters();
  const FFT_QuartetDescriptor* desc = checked_quartet(t);
  // The window end is checked against the shape's points and width before the inverse overwrites
  // A.
  h32v2_check(t.params.b, t.params.points, end);
  inverse_passes(t, desc, A, B, P, op);
  const int b = t.params.b;
  const u64_t N = t.params.points;
  if (start == 0) {
    h32v2_pack(b, P, N, out, end);
    return;
  }
  // The transform buffer is free now and has room for 2N words.
  u32_t* words = (u32_t*)A;
  // With start 4 and end 10, all 10 words are packed into A and words 4 to 9 are moved to the
  // front of out.
  h32v2_pack(b, P, N, words, end);
  std::memmove(out, words + start, (end - start) * sizeof(u32_t));
}

}  // namespace

void FFT_Transform::set_shape(const FFT_Parameters& p) {
  params = p;
  capacity = p.capacity;
  buffer_bytes = 8 * p.points;
  scratch_bytes = 4 * p.points;
}

FFT_Transform::FFT_Transform(const FFT_Parameters& p, const FFT_TableHeader* table_) : table(table_) {
  set_shape(p);
  // Here the length is stored in length_bits, the field the header documents.
  length_bits = capacity;
}

FFT_Transform::FFT_Transform(u64_t n_bits, const FFT_TableHeader* table_) : table(table_) {
  set_shape(FFT_Parameters::for_size(n_bits));
  length_bits = n_bits;
}

FFT_Transform FFT_Transform::exact(u64_t n_bits) {
  FFT_Transform t;
  t.set_shape(FFT_Parameters(n_bits));
  t.length_bits = n_bits;
  return t;
}

FFT_Transform FFT_Transform::from_row(const FFT_TableRow* rows, int i) {
  return FFT_Transform(FFT_Parameters::from_row(rows, i));
}

FFT_Transform::FFT_Transform(const FFT_TableHeader* table_, int m, int k, int b)
    : FFT_Transform(FFT_Parameters(m, k, b), table_) {}

// Equal point counts imply equal m and k, because 2^k, 3 * 2^k and 5 * 2^k never coincide, so
// points and b fix the shape.
bool FFT_Transform::same_parameters(const BasicTransform& other) const {
  const FFT_Transform* t = dynamic_cast<const FFT_Transform*>(&other);
  return t != nullptr && t->params.points == params.points && t->params.b == params.b;
}

// Shape and table are checked first; A's words are split into b-bit points in P, and then
// transformed into T.
void FFT_Transform::forward(void* T, const u32_t* A, upL_t AL, void* P) {
  const FFT_QuartetDescriptor* desc = checked_quartet(*this);
  h32v2_unpack(params.b, (u32_t*)P, params.points, A, AL);
  forward_passes(*this, desc, (double*)T, (const u32_t*)P);
}

// Square has no second operand, so B is passed as null.
void FFT_Transform::inverse_fsqr(void* T, u32_t* out, upL_t start, upL_t end, void* P) {
  inverse_window(*this, (double*)T, nullptr, out, start, end, (u32_t*)P, FFT_Pointwise::square);
}

void FFT_Transform::inverse_fmul(void* A, const void* B, u32_t* out, upL_t start, upL_t end, void* P) {
  inverse_window(*this, (double*)A, (const double*)B, out, start, end, (u32_t*)P, FFT_Pointwise::multiply);
}

void FFT_Transform::inverse(void* T, u32_t* out, upL_t start, upL_t end, void* P) const {
  inverse_window(*this, (double*)T, nullptr, out, start, end, (u32_t*)P, FFT_Pointwise::none);
}

u32_t FFT_Transform::sqr_n(u32_t* A, u64_t n, void* scratch) const {
  // The reduction modulo 2^(32n)+1 holds only when the transform is exactly n
  // words long; any other n would give a residue of some other modulus.
  if (32 * n != capacity) invalid_parameters();
  const FFT_QuartetDescriptor* desc = checked_quartet(*this);
  const u64_t N = params.points;
  u32_t* P = (u32_t*)scratch;
  double* TA = (double*)((char*)scratch + 4 * N);
  h32v2_unpack(params.b, P, N, A, n);
  forward_passes(*this, desc, TA, P);
  const u32_t top = inverse_passes(*this, desc, TA, nullptr, P, FFT_Pointwise::square);
  // The result goes back into A's n words, through P, which the inverse refilled.
  h32v2_pack(params.b, P, N, A, n);
  return top;
}

u32_t FFT_Transform::mul_n(u32_t* A, const u32_t* B, u64_t n, void* scratch) const {
  if (32 * n != capacity) invalid_parameters();
  const FFT_QuartetDescriptor* desc = checked_quartet(*this);
  const u64_t N = params.points;
  u32_t* P = (u32_t*)scratch;
  double* TA = (double*)((char*)scratch + 4 * N);
  // TB follows TA at 12N, for 20N bytes in all.
  double* TB = (double*)((char*)scratch + 12 * N);
  // A must pass through P before B's unpack overwrites it, because P is shared by the two forward
  // passes.
  h32v2_unpack(params.b, P, N, A, n);
  forward_passes(*this, desc, TA, P);
  h32v2_unpack(params.b, P, N, B, n);
  forward_passes(*this, desc, TB, P);
  // TA receives the pointwise product with TB and is inverted in place.
  const u32_t top = inverse_passes(*this, desc, TA, TB, P, FFT_Pointwise::multiply);
  h32v2_pack(params.b, P, N, A, n);
  return top;
}

}  // namespace kzp
