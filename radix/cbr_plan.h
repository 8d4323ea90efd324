// The plan of one radix conversion (CBRv2): the recursion depth, the leaf, the
// operand and product sizes of every level, the task count and fan-out of
// every level and the byte size of every buffer, all fixed before any digit is
// produced. The same rules size the conversion for a memory estimate (no
// lookup tables, no framework) and for the conversion itself.
//
// The conversion cuts the digit range at leaf_digits * 2^i: level i converts
// ranges of leaf_digits * 2^i digits from A[i] words of fraction, and its split
// multiplies 2A[i] - D[i] fraction words by R^(leaf_digits * 2^i) (its D[i] low
// zero words removed) in a cyclic product of C[i] = 2A[i] - D[i] words.
//
// One in-memory conversion works in one block laid out as
//
//   | plan record | transform objects | power table | buffer one | buffer two | work area |
//     (rounded      transforms_bytes    power_offset   buffer_bytes extra_bytes  work_bytes
//      up to 64)                        [levels]                                 (fraction
//                                                                                 at its top)
//
// Everything is written once over the word type W: 64-bit words take radix
// digits of up to 64 bits and the registry "Ram: 64-bit Word", 32-bit words
// radix digits below 2^32 and "Ram: 32-bit Word".
#pragma once
#include "platform/types.h"

namespace kzp {

struct LookupTables;
class BasicParallelizer;
class BasicTransform;

// The decimal radix of each word size: the largest power of ten in one word.
template <typename W>
struct DecimalRadix;
template <>
struct DecimalRadix<u64_t> {
  static constexpr u64_t R = 10000000000000000000ull;
  static constexpr u32_t DIGITS = 19;
};
template <>
struct DecimalRadix<u32_t> {
  static constexpr u32_t R = 1000000000u;
  static constexpr u32_t DIGITS = 9;
};

// The decimal digits shown in a progress count for a number of words: the word
// size times log10(2) per word, plus one.
template <typename W>
inline u64_t cbr_label_count(u64_t words) {
  return (u64_t)((double)words * (sizeof(W) == 8 ? 19.265919722494797 : 9.632959861247398)) + 1;
}

constexpr u32_t CBR_LEVEL_SLOTS = 64;

template <typename W>
struct CBRv2Plan {
  W radix;                 // R, at least 2
  double digit_words;      // log2(R) / word bits: words per radix digit
  double digit_sig_words;  // (log2(R) - tz) / word bits
  s64_t radix_tz;          // tz: trailing zero bits of R
  u64_t length;            // radix digits (output words) the plan is for
  u32_t levels;            // recursion depth
  W leaf_power[16];        // R^leaf_digits, least significant word first
  u64_t leaf_power_zero_words;
  u64_t leaf_power_words;                            // words of leaf_power above its zero words
  u64_t leaf_digits;                                 // 8..15 when levels > 0, else the length itself
  u64_t level_words[CBR_LEVEL_SLOTS];                // A[i]
  char* transforms;                                  // one slot of TRANSFORM_STORAGE_BYTES per level
  BasicTransform* level_transform[CBR_LEVEL_SLOTS];  // the object built in each slot
  u64_t power_offset[CBR_LEVEL_SLOTS];               // B[i]; B[levels] = bytes of the power table
  u64_t product_words[CBR_LEVEL_SLOTS];              // C[i] = 2A[i] - D[i]
  u64_t power_zero_words[CBR_LEVEL_SLOTS];           // D[i]: low zero words of R^(leaf_digits * 2^i)
  u64_t work_words;                                  // G: work area of a conversion below the first split level
  s32_t first_split_level;                           // g: levels below run sequentially inside one task
  u64_t transforms_bytes;
  u64_t work_bytes;
  u64_t buffer_bytes;  // buffer one: forward transforms of the fraction
  u64_t extra_bytes;   // buffer two: the transforms' own scratch
  BasicParallelizer* framework;
  u64_t level_tasks[CBR_LEVEL_SLOTS];
  s32_t level_fanout[CBR_LEVEL_SLOTS];  // F[i]: log2 of the level-i conversions running at once
  s32_t max_fanout;
  u64_t split_tasks;
  u64_t power_tasks;
};

using CBRv2Plan32 = CBRv2Plan<u32_t>;

// Bytes of the plan record at the start of a conversion block.
template <typename W>
constexpr u64_t cbr_plan_record_bytes() {
  return (sizeof(CBRv2Plan<W>) + 63) & ~u64_t(63);
}

// Fills the plan for `length` digits of radix R; 0 on success, -3 when R < 2
// (nothing else set). tables is the run's lookup-table holder, or null for an
// estimate (transforms are then only sized).
template <typename W>
int kzp_CBRv2_ci_btrf_init(CBRv2Plan<W>& plan, const LookupTables* tables, W R, u64_t length,
                           BasicParallelizer* framework, u64_t split_tasks, u64_t power_tasks);
// Levels, leaf digits and leaf power (called by init).
template <typename W>
void CBRv2_leaf_power(CBRv2Plan<W>& plan, u64_t length);
// Per-level sizes, the power table offsets and the buffer sizes (called by init).
template <typename W>
void kzp_CBRv2_ci_btrf_ap_make(CBRv2Plan<W>& plan, const LookupTables* tables, BasicParallelizer* framework);

// Bytes of one in-memory conversion block for `length` digits with `tasks`
// tasks; all bits set when the plan cannot be made.
u64_t kzp_CBRv2_memory_B(u64_t R, u64_t length, upL_t tasks);
u64_t kzp_CBRv2_memory_B32(u32_t R, u64_t length, upL_t tasks);
template <typename W>
u64_t cbr_memory_bytes(W R, u64_t length, upL_t tasks);

// The transform of an n-word cyclic product of the word size W from its "Ram"
// registry: over {tables, framework, tasks} when tables are given (checked
// against them: "Lookup table is too small."), else by the size-only
// construction.
template <typename W>
BasicTransform* cbr_transform(void* storage, const LookupTables* tables, BasicParallelizer* framework, upL_t n,
                              u64_t tasks);

// The transform of a split's product and of its level's power. A split forms
// only the middle of a 2:1 product: a cyclic transform of n words holds just
// that, while Karatsuba forms all 3n/2 words, so from cbr_transform_words<W>()
// on the registry's first transform algorithm above Karatsuba takes its place
// (64-bit words: about even at 80 words, 1.7 times as fast at 115, 2.8 times
// at 220). It does so only when the plan's largest product lies past
// Karatsuba's row, so that the lookup tables, sized for that product, hold the
// algorithm's table. 32-bit words keep the registry's choice.
template <typename W>
constexpr u64_t cbr_transform_words() {
  return sizeof(W) == 8 ? 96 : ~u64_t(0);
}
template <typename W>
BasicTransform* cbr_split_transform(const CBRv2Plan<W>& plan, void* storage, const LookupTables* tables,
                                    BasicParallelizer* framework, upL_t n, u64_t tasks);

}  // namespace kzp
