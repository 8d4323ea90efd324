// Compile-time loops for the unrolled kernels: static_for<N>(f) calls
// f(std::integral_constant<u32_t, i>{}) for i = 0 .. N-1 in order, so that the
// body sees i as a constant (array indices, template arguments, if constexpr)
// and every step of a kernel's butterfly schedule is decided when it is built.
#pragma once
#include <type_traits>
#include <utility>
#include "platform/isa.h"
#include "platform/types.h"

namespace kzp {
TARNEX_ISA_BEGIN

template <class F, u32_t... I>
inline __attribute__((always_inline)) void static_for_each(F& f, std::integer_sequence<u32_t, I...>) {
  (f(std::integral_constant<u32_t, I>{}), ...);
}

template <u32_t N, class F>
inline __attribute__((always_inline)) void static_for(F&& f) {
  static_for_each(f, std::make_integer_sequence<u32_t, N>{});
}

TARNEX_ISA_END
}  // namespace kzp
