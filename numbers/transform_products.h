// Products of floats through the multiplication framework: the set-up of a
// transform over one MulContext, the record of one forward-transformed float,
// and the dispatch of each word size to its "Ram" registry.
#pragma once
#include "multiply/multiplier.h"
#include "multiply/registry.h"
#include "numbers/records.h"
#include "multiply/mul_context.h"

namespace kzp {

// One forward-transformed float. The buffer and the transform belong to the
// caller; an inverse that consumes the record sets buffer to null.
template <typename W>
struct BigFloat<W>::Transform {
  void* buffer = nullptr;
  BasicTransform* transform = nullptr;
  s64_t exp = 0;        // position of the lowest transformed word
  upL_t L = 0;          // transformed words
  s32_t sign = 1;       // 1 positive or zero, 0 negative
  s64_t magnitude = 0;  // exp + L of the source before it was cut
};

// The transform of an n-word product of the word size W, built in storage,
// checked against ctx's lookup tables and scratch ("Lookup table is too
// small.", "Buffer is too small.", thrown with code 0).
template <typename W>
BasicTransform* prepare_transform(const MulContext& ctx, upL_t n, void* storage);

// Refuses a transform that the lookup tables do not reach ("Lookup table is too
// small.", thrown with code 0).
void check_transform_table(const LookupTables* tables, const BasicTransform& t);

// Two transform buffers and the transform's own scratch laid over ctx's scratch.
struct TransformHelper {
  BasicTransform* transform;
  void* buffer0;
  void* buffer1;
  void* extra;
  TransformHelper(const MulContext& ctx, BasicTransform& transform);
};

// The transform's length in words of W.
template <typename W>
inline upL_t transform_words(const BasicTransform& t) {
  return (upL_t)(t.length_bits / (8 * sizeof(W)));
}

// The two rows of the build screen for the multiply-by-word loops.
void print_MulW_labels();

}  // namespace kzp
