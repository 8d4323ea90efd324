// Helpers for the 48-bit limb kernel tests: guarded buffers, a bit-by-bit model
// of the packed stream and a small signed big-number model of the carry, none
// of which shares code with the kernels.
#pragma once
#include <sys/mman.h>
#include <unistd.h>
#include <cstring>
#include <random>
#include <vector>
#include "multiply/limb48.h"
#include "platform/types.h"

namespace limb48_test {

using kzp::s64_t;
using kzp::u32_t;
using kzp::u64_t;

constexpr bool SMALL = sizeof(void*) == 4;  // the 32-bit program runs under an emulator

inline int point_bits(int f) { return 24 * (f - 1); }
inline int limbs_of(int f) { return (point_bits(f) + 47) / 48; }
inline int limb_bits(int f, int u) { return u == limbs_of(f) - 1 ? point_bits(f) - 48 * u : 48; }
inline int slots_of(int f) { return limbs_of(f) + 1; }

// `count` entries `offset` entries past a guard zone, followed by another.
template <class T>
class Guarded {
 public:
  static constexpr size_t GUARD = 16;
  static constexpr T GUARD_VALUE = static_cast<T>(0x5EC7A1D35EC7A1D3ull);

  Guarded(size_t count, size_t offset = 0)
      : count_(count), offset_(offset), buf_(GUARD + offset + count + GUARD, GUARD_VALUE) {}
  T* data() { return buf_.data() + GUARD + offset_; }
  const T* data() const { return buf_.data() + GUARD + offset_; }
  T& operator[](size_t i) { return data()[i]; }
  std::vector<T> contents() const { return std::vector<T>(data(), data() + count_); }
  void assign(const std::vector<T>& v) {
    for (size_t i = 0; i < count_; i++) data()[i] = v[i];
  }
  bool guards_intact() const {
    for (size_t i = 0; i < GUARD + offset_; i++) {
      if (buf_[i] != GUARD_VALUE) return false;
    }
    for (size_t i = GUARD + offset_ + count_; i < buf_.size(); i++) {
      if (buf_[i] != GUARD_VALUE) return false;
    }
    return true;
  }

 private:
  size_t count_, offset_;
  std::vector<T> buf_;
};

inline int stream_bit(const std::vector<u64_t>& s, u64_t i) { return static_cast<int>((s[i / 64] >> (i % 64)) & 1); }

// Limb u of point i read bit by bit from the stream.
inline s64_t model_limb(const std::vector<u64_t>& s, int f, u64_t i, int u) {
  const u64_t start = u64_t(point_bits(f)) * i + 48 * u;
  u64_t v = 0;
  for (int b = 0; b < limb_bits(f, u); b++) v |= u64_t(stream_bit(s, start + b)) << b;
  return static_cast<s64_t>(v);
}

// The stream built bit by bit from planar limbs (only each limb's own bits).
inline std::vector<u64_t> model_pack(const std::vector<s64_t>& limbs, int f, u64_t P) {
  std::vector<u64_t> s(P * point_bits(f) / 64, 0);
  for (u64_t i = 0; i < P; i++) {
    for (int u = 0; u < limbs_of(f); u++) {
      const u64_t start = u64_t(point_bits(f)) * i + 48 * u;
      for (int b = 0; b < limb_bits(f, u); b++) {
        const u64_t bit = (static_cast<u64_t>(limbs[u * P + i]) >> b) & 1;
        s[(start + b) / 64] |= bit << ((start + b) % 64);
      }
    }
  }
  return s;
}

// A signed integer as n 32-bit digits in two's complement (arithmetic modulo
// 2^(32n); n is chosen well above every value a test forms).
class BigModel {
 public:
  explicit BigModel(size_t bits) : d_(bits / 32 + 4, 0) {}
  // Adds v·2^bit.
  void add(s64_t v, u64_t bit) {
    const u64_t k = bit / 32;
    const int sh = static_cast<int>(bit % 32);
    const u64_t x = static_cast<u64_t>(v);
    add_at(k, (x & 0xFFFFFFFFu) << sh);
    add_at(k + 1, (x >> 32) << sh);
    if (v < 0) sub_at(k + 2, u64_t(1) << sh);  // the sign: -2^64 of the unsigned reading
  }
  bool operator==(const BigModel& o) const { return d_ == o.d_; }

 private:
  void add_at(u64_t k, u64_t x) {
    for (; x != 0 && k < d_.size(); k++) {
      x += d_[k];
      d_[k] = static_cast<u32_t>(x);
      x >>= 32;
    }
  }
  void sub_at(u64_t k, u64_t x) {
    for (; x != 0 && k < d_.size(); k++) {
      const u64_t lo = x & 0xFFFFFFFFu;
      const bool borrow = d_[k] < lo;
      d_[k] = static_cast<u32_t>(d_[k] - lo);
      x = (x >> 32) + (borrow ? 1 : 0);
    }
  }
  std::vector<u32_t> d_;
};

// `bytes` bytes between two inaccessible pages, flush against the upper one
// (at_end) or the lower one: a kernel that reads or writes one byte outside
// them faults.
class Fenced {
 public:
  Fenced(size_t bytes, bool at_end) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    span_ = (bytes + page_ - 1) / page_ * page_ + 2 * page_;
    void* m = mmap(nullptr, span_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = m == MAP_FAILED ? nullptr : static_cast<unsigned char*>(m);
    if (base_ == nullptr) return;
    mprotect(base_ + page_, span_ - 2 * page_, PROT_READ | PROT_WRITE);
    data_ = at_end ? base_ + span_ - page_ - bytes : base_ + page_;
  }
  ~Fenced() {
    if (base_ != nullptr) munmap(base_, span_);
  }
  Fenced(const Fenced&) = delete;
  Fenced& operator=(const Fenced&) = delete;
  bool ok() const { return base_ != nullptr; }
  template <class T>
  T* as() {
    return reinterpret_cast<T*>(data_);
  }

 private:
  size_t page_ = 0, span_ = 0;
  unsigned char* base_ = nullptr;
  unsigned char* data_ = nullptr;
};

// Coefficient fills for the carry tests.
enum class Fill { Zero, MinusOne, AllOnes, Random48, RandomWide };

inline s64_t fill_value(Fill fill, std::mt19937_64& rng) {
  switch (fill) {
    case Fill::Zero: return 0;
    case Fill::MinusOne: return -1;
    case Fill::AllOnes: return (s64_t(1) << 48) - 1;
    case Fill::Random48: return static_cast<s64_t>(rng() >> 16);
    case Fill::RandomWide: return static_cast<s64_t>(rng()) >> 10;  // |x| < 2^53, either sign
  }
  return 0;
}

}  // namespace limb48_test
