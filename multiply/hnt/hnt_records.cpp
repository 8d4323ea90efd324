#include "multiply/hnt/hnt_records.h"
#include <algorithm>
#include <cstring>
#include "multiply/hnt/hnt_point.h"

namespace kzp {

void HNT_Input::load_point(u32_t* point, u64_t t) const {
  u64_t have = 0;
  if (t * v < count) {
    have = std::min(v, count - t * v);
    std::memcpy(point, words + t * v, have * sizeof(u32_t));
  }
  std::memset(point + have, 0, (n + 1 - have) * sizeof(u32_t));
}

u32_t HNT_Output::write_coefficient(u32_t* point, u64_t t, bool not_first, u32_t* scratch) const {
  const u64_t at = t * v;
  if (at >= end) return 0;
  if (at + v + n < start) return 0;
  if (at + n < start) {
    // Wholly below the window: only its (empty) leftover matters to the next.
    std::memset(point, 0, (n - v) * sizeof(u32_t));
    return 0;
  }
  HNT_mul_root_inv(point, n, 2 * u64_t(k), scratch);
  if (scratch[n - 1] != 0 || scratch[n] != 0) return 1;
  if (not_first) {
    // The leftover of coefficient t - 1 covers the words [t*v, t*v + n - v).
    const u32_t* prev = point - stride;
    u64_t carry = 0;
    u64_t i = 0;
    for (; i < n - v; i++) {
      const u64_t s = u64_t(scratch[i]) + prev[i] + carry;
      scratch[i] = u32_t(s);
      carry = s >> 32;
    }
    // Word n - 1 is 0, so the carry stops within the point.
    for (; carry != 0 && i < n; i++) carry = ++scratch[i] == 0 ? 1 : 0;
  }
  const u64_t lo = std::max(at, start), hi = std::min(at + v, end);
  if (lo < hi) std::memcpy(words + (lo - start), scratch + (lo - at), (hi - lo) * sizeof(u32_t));
  if (at + v <= end) std::memcpy(point, scratch + v, (n - v) * sizeof(u32_t));
  return 0;
}

void HNT_Output::add_boundaries(const u32_t* data, u32_t a) const {
  const u64_t columns = u64_t(1) << (k - a);
  for (u64_t i = 1; i < (u64_t(1) << a); i++) {
    const u64_t m = i * v * columns;
    if (m >= end) break;
    const u32_t* left = data + (i * columns - 1) * stride;
    // Words below start are outside the window; what they would carry is lost
    // with them.
    u64_t j = std::max(m, start);
    u64_t carry = 0;
    for (; j < end && j < m + (n - v); j++) {
      const u64_t s = u64_t(words[j - start]) + left[j - m] + carry;
      words[j - start] = u32_t(s);
      carry = s >> 32;
    }
    for (; carry != 0 && j < end; j++) carry = ++words[j - start] == 0 ? 1 : 0;
  }
}

}  // namespace kzp
