// A pointer kept in a 64-bit slot, so that table layouts that hold pointers are
// the same bytes in both programs.
#pragma once
#include <cstdint>
#include "platform/types.h"

namespace kzp {

template <typename T>
struct Ptr64 {
  u64_t v;
  T* get() const { return (T*)(uintptr_t)v; }
  void set(const T* p) { v = (u64_t)(uintptr_t)p; }
};

}  // namespace kzp
