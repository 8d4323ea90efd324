// Word and count types shared by every layer.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kzp {

using u8_t = std::uint8_t;
using u16_t = std::uint16_t;
using u32_t = std::uint32_t;
using u64_t = std::uint64_t;
using s32_t = std::int32_t;
using s64_t = std::int64_t;

// Word counts are pointer-sized: 64-bit in vesk, 32-bit in corvo.
using upL_t = std::size_t;
using siL_t = std::ptrdiff_t;

// The machine word of this program: the word type of its number records.
#if defined(TARNEX_X64)
using wtype = u64_t;
#else
using wtype = u32_t;
#endif
constexpr int WORD_BITS = sizeof(wtype) * 8;

}  // namespace kzp
