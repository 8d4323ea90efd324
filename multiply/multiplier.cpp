/*
 * Supplies the default product bodies. Each WordMultiplier operation builds the algorithm's
 * transform for the whole product in a stack buffer, and checked_transform refuses it when the
 * context's tables or work area are too small. The transform's composed operation then runs a
 * forward pass and an inverse pass over the context's scratch. One template body per operation
 * serves both word sizes.
 */
#include "multiply/multiplier.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "multiply/mul_context.h"

namespace kzp {

namespace {
// The work area is laid out by byte counts, not words.
char* at(void* T, u64_t offset) { return static_cast<char*>(T) + offset; }

// The composed operations, one body per word size.
template <typename W>
void composed_sqr(BasicTransform& t, W* out, upL_t start, upL_t end, const W* in, upL_t n, void* T) {
  // A square transforms its one operand into the buffer at T and uses everything from T +
  // buffer_bytes as scratch; the inverse squares that buffer in place.
  t.forward(T, in, n, at(T, t.buffer_bytes));
  t.inverse_fsqr(T, out, start, end, at(T, t.buffer_bytes));
}

template <typename W>
void composed_mul(BasicTransform& t, W* out, upL_t start, upL_t end, const W* a, upL_t na, const W* b, upL_t nb,
                  void* T) {
  // With B = buffer_bytes, operand a goes to T and b to T + B, and both passes share the scratch
  // from T + 2B.
  const u64_t B = t.buffer_bytes;
  t.forward_pair(T, a, na, at(T, B), b, nb, at(T, 2 * B));
  // The product is formed in a's buffer; b's buffer is only read.
  t.inverse_fmul(T, at(T, B), out, start, end, at(T, 2 * B));
}
}  // namespace

void BasicTransform::sqr(u64_t* out, const u64_t* in, upL_t n, void* T) {
  // The full window of an n-word square is [0, 2n); for example, n = 3 writes out[0] through
  // out[5].
  composed_sqr(*this, out, 0, 2 * n, in, n, T);
}
void BasicTransform::sqr(u32_t* out, const u32_t* in, upL_t n, void* T) {
  composed_sqr(*this, out, 0, 2 * n, in, n, T);
}
void BasicTransform::mul(u64_t* out, const u64_t* a, upL_t na, const u64_t* b, upL_t nb, void* T) {
  // The full product of na and nb words has na + nb words, all written.
  composed_mul(*this, out, 0, na + nb, a, na, b, nb, T);
}
void BasicTransform::mul(u32_t* out, const u32_t* a, upL_t na, const u32_t* b, upL_t nb, void* T) {
  composed_mul(*this, out, 0, na + nb, a, na, b, nb, T);
}
void BasicTransform::sqr_range(u64_t* out, upL_t start, upL_t end, const u64_t* in, upL_t n, void* T) {
  composed_sqr(*this, out, start, end, in, n, T);
}
void BasicTransform::sqr_range(u32_t* out, upL_t start, upL_t end, const u32_t* in, upL_t n, void* T) {
  composed_sqr(*this, out, start, end, in, n, T);
}
void BasicTransform::mul_range(u64_t* out, upL_t start, upL_t end, const u64_t* a, upL_t na, const u64_t* b, upL_t nb,
                               void* T) {
  composed_mul(*this, out, start, end, a, na, b, nb, T);
}
void BasicTransform::mul_range(u32_t* out, upL_t start, upL_t end, const u32_t* a, upL_t na, const u32_t* b, upL_t nb,
                               void* T) {
  composed_mul(*this, out, start, end, a, na, b, nb, T);
}

template <typename W>
BasicTransform* WordMultiplier<W>::checked_transform(const MulContext& ctx, void* storage, upL_t L) const {
  // make_transform fills length_bits, buffer_bytes and scratch_bytes from L; the checks below read
  // them.
  BasicTransform* t = this->make_transform(ctx, storage, L);
  // Fires when the context has no tables, when their size is below the transform's length in bits,
  // or when the transform was built over size-only tables.
  if (ctx.tables == nullptr || ctx.tables->size < t->length_bits || !t->has_tables())
    kz_exception(0, "Lookup table is too small.").fire();
  // A square asks for two buffers like a product.
  if (ctx.scratch_bytes < t->scratch_bytes + 2 * t->buffer_bytes) kz_exception(0, "Buffer is too small.").fire();
  // The pointer lives in the caller's storage array and is valid only while that array is.
  return t;
}

template <typename W>
void WordMultiplier<W>::sqr(const MulContext& ctx, W* out, const W* in, upL_t n) const {
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  // A square of n words is a 2n-word product, so the transform is sized for 2n words.
  checked_transform(ctx, storage, 2 * n)->sqr(out, in, n, ctx.scratch);
}

template <typename W>
void WordMultiplier<W>::mul(const MulContext& ctx, W* out, const W* a, upL_t na, const W* b, upL_t nb) const {
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  checked_transform(ctx, storage, na + nb)->mul(out, a, na, b, nb, ctx.scratch);
}

template <typename W>
void WordMultiplier<W>::sqr_range(const MulContext& ctx, W* out, upL_t start, upL_t end, const W* in, upL_t n) const {
  // The transform is built for the whole square, not for the window.
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  checked_transform(ctx, storage, 2 * n)->sqr_range(out, start, end, in, n, ctx.scratch);
}

template <typename W>
void WordMultiplier<W>::mul_range(const MulContext& ctx, W* out, upL_t start, upL_t end, const W* a, upL_t na,
                                  const W* b, upL_t nb) const {
  alignas(64) unsigned char storage[TRANSFORM_STORAGE_BYTES];
  checked_transform(ctx, storage, na + nb)->mul_range(out, start, end, a, na, b, nb, ctx.scratch);
}

// Only the 32-bit and 64-bit word bodies are emitted here.
template class WordMultiplier<u32_t>;
template class WordMultiplier<u64_t>;

void check_table_built(bool built) {
  if (!built) kz_exception(0, "Lookup table is too small.").fire();
}

void fatal_ConvolutionTooSmall(const char* code, u64_t needed_bits, u64_t capacity_bits) {
  // The exception is printed rather than thrown, and the process exits with status 1.
  ConvolutionTooSmallException e(code, needed_bits, capacity_bits);
  e.print();
  exit_with_pause(1);
}

}  // namespace kzp
