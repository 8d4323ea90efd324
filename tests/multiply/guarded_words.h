// Words that end exactly where an inaccessible page begins: a read at or beyond
// the last word ends the test with a fault.
#pragma once
#include <sys/mman.h>
#include <unistd.h>
#include <cstring>
#include "platform/types.h"

namespace ntt32test {
using namespace kzp;

class GuardedWords {
 public:
  explicit GuardedWords(u64_t count) : count_(count) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t bytes = (size_t)count * 4;
    pages_ = (bytes + page - 1) / page + 1;
    base_ = (char*)mmap(nullptr, pages_ * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    mprotect(base_ + (pages_ - 1) * page, page, PROT_NONE);
    words_ = (u32_t*)(base_ + (pages_ - 1) * page - bytes);
  }
  ~GuardedWords() { munmap(base_, pages_ * (size_t)sysconf(_SC_PAGESIZE)); }
  GuardedWords(const GuardedWords&) = delete;
  u32_t* data() { return words_; }
  u64_t size() const { return count_; }
  u32_t& operator[](u64_t i) { return words_[i]; }

 private:
  u64_t count_;
  size_t pages_ = 0;
  char* base_ = nullptr;
  u32_t* words_ = nullptr;
};

}  // namespace ntt32test
