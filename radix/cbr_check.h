// The proof of a conversion by residues modulo p = 2^61 - 1: the converted
// words read as a number in radix R on one side, floor(x * R^d) formed in
// binary on the other. The binary side costs one power of R built by squaring
// and one product with the fraction, instead of a second conversion.
#pragma once
#include "platform/types.h"

namespace kzp {

struct LookupTables;
class BasicParallelizer;
class BasicTransform;
class StatusLine;

// Result of CBRv2_power_table when the power's residue is wrong.
constexpr int CBR_POWER_HASH_MISMATCH = 0x10000000;

// Horner's rule from the top word down: h = h (R mod p) + word mod p.
template <typename W>
u64_t hash_radix_words(W R, const W* words, u64_t count);

// Sizes of the binary side for d digits of R:
//   power_words  words reserved for the power (and where the product's
//                transform buffers start)
//   total_bytes  the memory CBRv2_power_table needs; all bits set when the
//                product has no multiplier
//   buffer_bytes, extra_bytes  the final product's transform
// Returns the final product's transform, built in storage (over {tables,
// framework, tasks} when tables are given, else by the size-only
// construction); null when it cannot be sized.
template <typename W>
BasicTransform* CBRv2_psize_transform(const LookupTables* tables, W R, u64_t d, BasicParallelizer* framework,
                                      upL_t tasks, void* storage, u64_t& power_words, u64_t& total_bytes,
                                      u64_t& buffer_bytes, u64_t& extra_bytes);
// The estimate: the same sizes without tables.
template <typename W>
BasicTransform* CBRv2_psize(W R, u64_t d, upL_t tasks, void* storage, u64_t& power_words, u64_t& total_bytes,
                            u64_t& buffer_bytes, u64_t& extra_bytes);

// One step of the powering of R^d from the top bit of d down, in memory: the
// power, words [m, m + g) of `words` times W^z, becomes its square, times R
// when times_r is set, without its zero words on top and below (m and z count
// those below). The power, its square and the square's transform take the
// memory_bytes from words on; false, with nothing changed, when they do not
// fit.
template <typename W>
bool cbr_power_step(const LookupTables* tables, W R, bool times_r, W* words, u64_t memory_bytes, u64_t& m, u64_t& g,
                    u64_t& z, BasicParallelizer* framework, upL_t tasks, StatusLine* status);

// floor(x_k * R^d) mod p into residue_out, x_k the fraction's top k words
// (k = min(in_len, the power words reserved)), in memory_bytes of memory at
// 64-byte alignment (CBRv2_psize's total). Returns 0, -3 (R < 2) or
// CBR_POWER_HASH_MISMATCH when the power fails its own residue check.
template <typename W>
int CBRv2_power_table(const LookupTables* tables, W R, u64_t d, const W* in_end, u64_t in_len, u64_t& residue_out,
                      void* memory, u64_t memory_bytes, BasicParallelizer* framework, upL_t tasks, StatusLine* status);

// Test hook: when set, called with the power's significant words before its
// residue is checked.
template <typename W>
struct CBRCheckHooks {
  using PowerHook = void (*)(W* words, u64_t count);
  static inline PowerHook power = nullptr;
};

}  // namespace kzp
