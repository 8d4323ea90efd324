/*
 * Wraps the x87 FFT drivers as a transform object. The constructors fix a shape (P points, b bits
 * per point, a size type) and its capacity. Each operation checks the twiddle table and the
 * operand size against that capacity before handing buffers to the unpack, forward, inverse and
 * pack drivers. forward fills the caller's point area from 32-bit words and transforms it into T.
 * inverse_fsqr and inverse_fmul run the inverse and pack only the requested word window. sqr_n and
 * mul_n do a whole product modulo 2^(32n) + 1 in one scratch block: the point area, then the
 * transform buffers.
 */
#include "multiply/fft/x87/x87_transform.h"
#include <cstring>
#include "multiply/fft/x87/x87_convert.h"
#include "multiply/fft/x87/x87_forward.h"
#include "multiply/fft/x87/x87_inverse.h"
#include "platform/errors.h"

namespace kzp {
namespace x87 {

namespace {
// Reached on a null table, a reversed window, or a whole-operand call whose size differs from the
// capacity; it does not return.
[[noreturn]] void invalid_parameters() { assertion_failure("Invalid Function Parameters:   ", "", ""); }
}  // namespace

// Shared by every constructor. buffer_bytes allows one double (8 bytes) a point and scratch_bytes
// one u32 (4 bytes) a point, both computed in 64 bits so a large P cannot overflow.
void FFT_Transform::set_shape(const FFT_Parameters& p) {
  params = p;
  capacity = p.capacity;
  buffer_bytes = 8 * u64_t(p.points);
  scratch_bytes = 4 * u64_t(p.points);
}

FFT_Transform::FFT_Transform(const FFT_Parameters& p, const FFT_TwiddleSet* table_) : table(table_) {
  set_shape(p);
  length_bits = capacity;
}

FFT_Transform::FFT_Transform(u64_t n_bits, const FFT_TwiddleSet* table_) : table(table_) {
  // for_size picks the covering shape, so capacity may exceed n_bits; length_bits keeps the size
  // that was asked for.
  set_shape(FFT_Parameters::for_size(n_bits));
  length_bits = n_bits;
}

// Built through the private default constructor with the table set last. FFT_Parameters(n_bits)
// gives the shape whose capacity equals n_bits, as sqr_n and mul_n require.
FFT_Transform FFT_Transform::exact(u64_t n_bits, const FFT_TwiddleSet* table_) {
  FFT_Transform t;
  t.set_shape(FFT_Parameters(n_bits));
  t.length_bits = n_bits;
  t.table = table_;
  return t;
}

FFT_Transform::FFT_Transform(const FFT_TwiddleSet* table_, u32_t size_type, u32_t bits)
    : FFT_Transform(FFT_Parameters(size_type, bits), table_) {}

// Only size type and bits per point are compared, not the twiddle tables; a transform of another
// class never matches.
bool FFT_Transform::same_parameters(const BasicTransform& other) const {
  const FFT_Transform* t = dynamic_cast<const FFT_Transform*>(&other);
  return t != nullptr && t->params.size_type == params.size_type && t->params.bits_per_point == params.bits_per_point;
}

const FFT_TwiddleSet& FFT_Transform::checked_table() const {
  if (table == nullptr) invalid_parameters();
  return *table;
}

void FFT_Transform::forward(void* T, const u32_t* A, upL_t n, void* points) {
  const FFT_TwiddleSet& tw = checked_table();
  // The operand is cut into b-bit pieces, so 32n bits need ceil(32n / b) points.
  const u64_t bits = 32 * u64_t(n);
  // A longer operand would be cut into more points than the area holds.
  if (bits > capacity) fatal_ConvolutionTooSmall("FFT", bits, capacity);
  const u32_t P = params.points, b = params.bits_per_point;
  u32_t* p = static_cast<u32_t*>(points);
  // An operand that fits the first half of the points unpacks only P/2 of them and takes the
  // half-zero transform. For example, P = 1024 and b = 16 hold 8192 bits in half, so n = 200 words
  // (6400 bits) goes this way.
  if (bits <= u64_t(b) * (P / 2)) {
    f64v0_unpack(A, p, P / 2, n, b);
    f64v0_forward_half(p, static_cast<double*>(T), params.size_type, tw);
  } else {
    f64v0_unpack(A, p, P, n, b);
    f64v0_forward(p, static_cast<double*>(T), params.size_type, tw);
  }
}

namespace {

// Packs words [s, e) of the finished points into C; the spent transform buffer
// T (8P bytes: 2P words, more than any e) holds the low words when s > 0.
void pack_window(const FFT_Transform& t, void* T, u32_t* C, upL_t s, upL_t e, const u32_t* points) {
  const u32_t b = t.params.bits_per_point;
  // A window that starts at the product's bottom is packed straight into C.
  if (s == 0) {
    f64v0_pack(C, points, e, b);
    return;
  }
  // Otherwise all e words are packed into the spent buffer and the window is copied down; memmove
  // keeps the copy correct even if C lies inside T.
  u32_t* words = static_cast<u32_t*>(T);
  f64v0_pack(words, points, e, b);
  std::memmove(C, words + s, (e - s) * sizeof(u32_t));
}

// A window must lie inside the product the points hold.
void check_window(const FFT_Transform& t, upL_t s, upL_t e) {
  // s == e passes and gives an empty window. e is bounded in bits, so a capacity of 16384 allows e
  // up to 512 words.
  if (s > e) invalid_parameters();
  if (32 * u64_t(e) > t.capacity) fatal_ConvolutionTooSmall("FFT", 32 * u64_t(e), t.capacity);
}

}  // namespace

void FFT_Transform::inverse_fsqr(void* T, u32_t* C, upL_t s, upL_t e, void* points) {
  const FFT_TwiddleSet& tw = checked_table();
  check_window(*this, s, e);
  u32_t* p = static_cast<u32_t*>(points);
  // The inverse leaves the product's points in p, and T is no longer needed, which is why
  // pack_window may use it as staging.
  f64v0_inverse_fsqr(p, static_cast<double*>(T), params.size_type, params.bits_per_point, tw);
  pack_window(*this, T, C, s, e, p);
}

void FFT_Transform::inverse_fmul(void* TA, const void* TB, u32_t* C, upL_t s, upL_t e, void* points) {
  const FFT_TwiddleSet& tw = checked_table();
  check_window(*this, s, e);
  u32_t* p = static_cast<u32_t*>(points);
  // TA is overwritten and later used as staging; TB is only read.
  f64v0_inverse_fmul(p, static_cast<double*>(TA), static_cast<const double*>(TB), params.size_type,
                     params.bits_per_point, tw);
  pack_window(*this, TA, C, s, e, p);
}

u32_t FFT_Transform::sqr_n(u32_t* A, upL_t n, void* scratch) const {
  const FFT_TwiddleSet& tw = checked_table();
  // Only a transform of exactly 32n bits reduces modulo 2^(32n) + 1; any other
  // would answer a residue of another modulus.
  if (32 * u64_t(n) != capacity) invalid_parameters();
  const u32_t P = params.points, b = params.bits_per_point, t = params.size_type;
  u32_t* p = static_cast<u32_t*>(scratch);
  // The transform buffer follows the P-word point area directly, as in the scratch layout of
  // sqr_n.
  double* TA = reinterpret_cast<double*>(p + P);
  f64v0_unpack(A, p, P, n, b);
  f64v0_forward(p, TA, t, tw);
  // The inverse leaves the reduced result in p and returns its top word, which does not fit in the
  // n words packed back into A.
  const u32_t top = f64v0_inverse_fsqr_n(p, TA, t, b, tw);
  f64v0_pack(A, p, n, b);
  return top;
}

u32_t FFT_Transform::mul_n(u32_t* A, const u32_t* B, upL_t n, void* scratch) const {
  const FFT_TwiddleSet& tw = checked_table();
  if (32 * u64_t(n) != capacity) invalid_parameters();
  const u32_t P = params.points, b = params.bits_per_point, t = params.size_type;
  u32_t* p = static_cast<u32_t*>(scratch);
  double* TA = reinterpret_cast<double*>(p + P);
  double* TB = TA + P;
  f64v0_unpack(A, p, P, n, b);
  // A must be transformed before B is unpacked, because both go through the same point area p.
  f64v0_forward(p, TA, t, tw);
  f64v0_unpack(B, p, P, n, b);
  f64v0_forward(p, TB, t, tw);
  const u32_t top = f64v0_inverse_fmul_n(p, TA, TB, t, b, tw);
  f64v0_pack(A, p, n, b);
  return top;
}

}  // namespace x87
}  // namespace kzp
