// The in-memory radix conversion (CBRv2): a binary fraction 0 <= x < 1 becomes
// n digits of a radix R, one digit per output word, plus the digit after them.
//
// The digit range is split instead of the number divided: the top f digits of
// x are the top f digits of x itself, the other n - f digits the top digits of
// y = frac(x * R^f). Both are conversions of a fraction again, so every split
// costs one product by a power of R that stays transformed for the whole
// conversion. Each half runs with a few guard words; the digit after the top
// half is compared with the first digit of the bottom half, which repairs a
// carry across the cut and detects a broken product.
//
// Fraction: words of weight W^-1, W^-2, ... addressed by the end just past the
// most significant word (in_end[-1]) and a count. Output: n digits addressed
// by the end just past the most significant one (out_end[-1] the first digit
// after the point, out_end[-n] the last).
#pragma once
#include "platform/types.h"
#include "radix/cbr_plan.h"

namespace kzp {

class StatusLine;

// Results beyond 0 and -3 (R < 2).
constexpr int CBR_POWER_CHECK_FAILED = 1;
constexpr int CBR_OVERLAP_MISMATCH = 0x10000002;

// Converts the fraction (in_len words ending at in_end) into n digits of R at
// out_end, the following digit into *next_out when it is given. block holds
// cbr_memory_bytes(R, n, tasks) bytes at 64-byte alignment; status may be null.
// The caller's fraction is not changed. Returns 0, -3,
// CBR_POWER_CHECK_FAILED or CBR_OVERLAP_MISMATCH.
template <typename W>
int CBRv2_convert_ram(const LookupTables* tables, W R, W* out_end, u64_t n, W* next_out, const W* in_end, upL_t in_len,
                      void* block, BasicParallelizer* framework, upL_t tasks, StatusLine* status);

// The transformed power of every level into the power table; 0, or
// CBR_POWER_CHECK_FAILED when a square's zero words differ from the plan's.
template <typename W>
int CBRv2_build_powers(const LookupTables* tables, CBRv2Plan<W>& plan, char* power_table, W* work, char* scratch,
                       BasicParallelizer* framework, StatusLine* status);

// The upper part of the recursion: the splits from level_limit down to the
// first split level, level by level, 2^F of a level at once (F its fan-out;
// the conversion itself runs more of them at once on fewer tasks each where
// the buffers allow); then the conversions below that level on every task,
// each task taking the next one as it finishes; then the overlap checks of
// those splits, lowest level first.
template <typename W>
int kzq_CBRv2_ci_btrf_T(const CBRv2Plan<W>& plan, const char* power_table, W* out_end, u64_t n, W* next_out, W* in_end,
                        u32_t level_limit, char* b1, char* b2, StatusLine* status);

// The sequential recursion inside one task.
template <typename W>
int convert_L(const CBRv2Plan<W>& plan, const char* power_table, W* out_end, u64_t n, W* next_out, W* in_end,
              u32_t level_limit, char* b1, char* b2);

// Test hook: when set, called with the digits of every finished split (the
// bottom half's first digit at out_end[-f - 1]) before the overlap check.
template <typename W>
struct CBRTestHooks {
  using SplitHook = void (*)(W* out_end, u64_t n, u64_t f, W* next);
  static inline SplitHook split = nullptr;
};

}  // namespace kzp
