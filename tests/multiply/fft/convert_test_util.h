// Helpers for the conversion tests: buffers with guard zones, random data and
// a bit-by-bit model of the slot layout that shares no code with the kernels.
#pragma once
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <random>
#include <vector>
#include "platform/console/console.h"
#include "platform/types.h"

namespace convert_test {

using kzp::u32_t;
using kzp::u64_t;

// A buffer of `count` words at `offset` words past a guard zone, followed by
// another guard zone. The offset moves the buffer off any alignment.
class Guarded {
 public:
  static constexpr size_t GUARD = 24;
  static constexpr u32_t GUARD_WORD = 0x5EC7A1D3u;

  Guarded(size_t count, size_t offset, u32_t fill) : count_(count), offset_(offset) {
    buf_.assign(GUARD + offset + count + GUARD, GUARD_WORD);
    for (size_t i = 0; i < count; i++) data()[i] = fill;
  }
  u32_t* data() { return buf_.data() + GUARD + offset_; }
  const u32_t* data() const { return buf_.data() + GUARD + offset_; }
  size_t size() const { return count_; }
  std::vector<u32_t> contents() const { return std::vector<u32_t>(data(), data() + count_); }
  bool guards_intact() const {
    for (size_t i = 0; i < GUARD + offset_; i++) {
      if (buf_[i] != GUARD_WORD) return false;
    }
    for (size_t i = GUARD + offset_ + count_; i < buf_.size(); i++) {
      if (buf_[i] != GUARD_WORD) return false;
    }
    return true;
  }

 private:
  size_t count_, offset_;
  std::vector<u32_t> buf_;
};

inline void fill_random(u32_t* p, size_t count, std::mt19937_64& rng) {
  for (size_t i = 0; i < count; i++) p[i] = static_cast<u32_t>(rng());
}

// The field held by slot s: slots 0-3 of each vector of eight walk the low
// stream, slots 4-7 the high stream from field N/2.
inline u64_t field_of_slot(u64_t s, u64_t N) {
  const u64_t v = s / 8, r = s % 8;
  return r < 4 ? 4 * v + r : N / 2 + 4 * v + (r - 4);
}

inline u32_t stream_bit(const u32_t* words, u64_t L, u64_t i) {
  return i < 32 * L ? (words[i / 32] >> (i % 32)) & 1 : 0;
}

// Slot values of the words, one bit at a time.
inline std::vector<u32_t> model_unpack(int b, u64_t N, const u32_t* words, u64_t L) {
  std::vector<u32_t> slots(N);
  for (u64_t s = 0; s < N; s++) {
    const u64_t f = field_of_slot(s, N);
    u32_t v = 0;
    for (int k = 0; k < b; k++) v |= stream_bit(words, L, f * b + k) << k;
    slots[s] = v;
  }
  return slots;
}

// Words of the slots, one bit at a time.
inline std::vector<u32_t> model_pack(int b, u64_t N, const u32_t* slots, u64_t L) {
  std::vector<u64_t> slot_of_field(N);
  for (u64_t s = 0; s < N; s++) slot_of_field[field_of_slot(s, N)] = s;
  std::vector<u32_t> words(L, 0);
  for (u64_t i = 0; i < 32 * L; i++) {
    const u64_t f = i / b;
    const u32_t bit = (slots[slot_of_field[f]] >> (i % b)) & 1;
    words[i / 32] |= bit << (i % 32);
  }
  return words;
}

// Inside a death test: the report goes to standard error, no colours, and the
// pause of a fatal exit cannot wait for a key.
inline void prepare_fatal_child() {
  std::fflush(stdout);
  dup2(2, 1);
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd >= 0) dup2(null_fd, 0);
  kzp::colours_enabled = false;
}

}  // namespace convert_test
