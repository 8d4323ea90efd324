// Shared by the out-of-core engine tests: an aligned work buffer of an exact
// size, swap operands written to and read from files, and a window of a
// product held in memory.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "storage/swap_file.h"

namespace swaptest {

using namespace kzp;

// A 64-byte aligned work buffer of exactly `bytes` bytes.
struct Buffer {
  std::vector<u64_t> area;
  void* data;
  u64_t bytes;
  explicit Buffer(u64_t n) : area(n / 8 + 16), bytes(n) {
    data = (void*)(((uintptr_t)area.data() + 63) & ~(uintptr_t)63);
  }
};

// The words at offset `pad` words of a new file of the descriptor.
template <typename W>
std::unique_ptr<SwapFile> file_of(SwapDescriptor& d, const std::vector<W>& words, u64_t pad = 0) {
  auto f = d.make_swapfile(sizeof(W) * (words.size() + pad) + 8);
  if (!words.empty()) f->write(sizeof(W) * pad, sizeof(W) * words.size(), words.data());
  return f;
}

template <typename W>
std::vector<W> words_of(SwapFile& f, u64_t n, u64_t offset = 0) {
  std::vector<W> w(n);
  if (n != 0) f.read(offset, sizeof(W) * n, w.data());
  return w;
}

// The words [lo, hi) of v.
template <typename W>
std::vector<W> slice(const std::vector<W>& v, upL_t lo, upL_t hi) {
  return std::vector<W>(v.begin() + lo, v.begin() + hi);
}

}  // namespace swaptest
