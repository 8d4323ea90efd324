// The 48-bit limb kernels of the multi-prime transforms, for points of f primes
// (f = 4 to 9).
//
// Point: w = 24·(f-1) bits, held as U = f/2 limbs; limb u is bits 48u to 48u+47
// of the point, and when f is even the last limb holds only 24 bits. Every limb
// starts on a byte boundary of the stream.
//
// Packed stream: the P points of a block back to back as one little-endian bit
// string, point i at bits w·i to w·i+w-1, P·w/64 64-bit words. The stream needs
// no alignment.
//
// Planar arrays: limb (or coefficient limb) u of point i is entry u·P + i.
//
// unpack: the U limb arrays from the stream, each limb zero-extended.
// pack:   the stream from the U limb arrays; each limb counts with its low 48
//         (24) bits only, so limbs straight from the carry pack exactly.
// carry:  reads f coefficient arrays (coefficient i is Σ_j L_j[i]·2^(48j),
//         standing at bit w·i; limbs may be negative), writes the normalised
//         limbs of the P points over arrays 0 to U-1 (arrays U to f-1 are only
//         read) and replaces the seam record: R = U+1 signed amounts, slot t at
//         bit 48t above the block's last point. On entry the record is the carry
//         into the block's first point, on return the carry out of its last.
//         Point i is carried as a state of R amounts, S_t at bit 48t of the
//         point; when f is even the amounts left over after a point stand 24
//         bits off the next point's grid, and each is split between the two
//         slots around it: its low 24 bits (times 2^24) into the slot below,
//         the rest (shifted down 24 bits) into the slot above. Every form
//         returns the same limbs and the same record slots, not only the same
//         values.
//         The sums are plain signed 64-bit: coefficient limbs and record slots
//         must stay below 2^60 in magnitude.
//
// The portable forms take any P (unpack and pack then move P·w/8 bytes). The
// vector kernels (vesk only) need P a multiple of the step below for unpack and
// pack, and of 4 for carry; the 256-bit carry runs four lanes when P is a
// multiple of 8 and two otherwise. P = 0 does nothing.
// None of them allocates or keeps anything between calls.
#pragma once
#include "platform/types.h"

namespace kzp {

constexpr int LIMB48_MIN_F = 4;
constexpr int LIMB48_MAX_F = 9;

constexpr int limb48_point_bits(int f) { return 24 * (f - 1); }
constexpr int limb48_limbs(int f) { return f / 2; }           // U
constexpr int limb48_seam_slots(int f) { return f / 2 + 1; }  // R
// Step of the vector unpack and pack: twice the fewest points whose bits fill
// whole 64-bit words.
constexpr int limb48_step(int f) { return f == 5 ? 4 : f == 7 ? 8 : f == 9 ? 2 : 16; }
// 64-bit words of the stream of P points.
constexpr u64_t limb48_stream_words(int f, u64_t P) { return P * limb48_point_bits(f) / 64; }

// Portable forms of every f; f outside 4..9 is an assertion report.
void limb48_unpack_portable(int f, u64_t P, s64_t* limbs, const u64_t* stream);
void limb48_pack_portable(int f, u64_t P, const s64_t* limbs, u64_t* stream);
void limb48_carry_portable(int f, u64_t P, s64_t* coefs, s64_t* record);

#if defined(TARNEX_X64)
// 128-bit kernels: two points per vector; carry runs two chains, the first and
// the second half of the block, and joins them afterwards.
void limb48_unpack_f4(u64_t P, s64_t* limbs, const u64_t* stream);
void limb48_unpack_f5(u64_t P, s64_t* limbs, const u64_t* stream);
void limb48_unpack_f6(u64_t P, s64_t* limbs, const u64_t* stream);
void limb48_unpack_f7(u64_t P, s64_t* limbs, const u64_t* stream);
void limb48_unpack_f8(u64_t P, s64_t* limbs, const u64_t* stream);
void limb48_unpack_f9(u64_t P, s64_t* limbs, const u64_t* stream);
void limb48_pack_f4(u64_t P, const s64_t* limbs, u64_t* stream);
void limb48_pack_f5(u64_t P, const s64_t* limbs, u64_t* stream);
void limb48_pack_f6(u64_t P, const s64_t* limbs, u64_t* stream);
void limb48_pack_f7(u64_t P, const s64_t* limbs, u64_t* stream);
void limb48_pack_f8(u64_t P, const s64_t* limbs, u64_t* stream);
void limb48_pack_f9(u64_t P, const s64_t* limbs, u64_t* stream);
void limb48_carry_f4(u64_t P, s64_t* coefs, s64_t* record);
void limb48_carry_f5(u64_t P, s64_t* coefs, s64_t* record);
void limb48_carry_f6(u64_t P, s64_t* coefs, s64_t* record);
void limb48_carry_f7(u64_t P, s64_t* coefs, s64_t* record);
void limb48_carry_f8(u64_t P, s64_t* coefs, s64_t* record);
void limb48_carry_f9(u64_t P, s64_t* coefs, s64_t* record);

// 256-bit forms: four points per vector; the carry runs four chains when P is a
// multiple of 8.
void limb48_unpack_f4_avx2(u64_t P, s64_t* limbs, const u64_t* stream);
void limb48_unpack_f5_avx2(u64_t P, s64_t* limbs, const u64_t* stream);
void limb48_unpack_f6_avx2(u64_t P, s64_t* limbs, const u64_t* stream);
void limb48_unpack_f7_avx2(u64_t P, s64_t* limbs, const u64_t* stream);
void limb48_unpack_f8_avx2(u64_t P, s64_t* limbs, const u64_t* stream);
void limb48_unpack_f9_avx2(u64_t P, s64_t* limbs, const u64_t* stream);
void limb48_pack_f4_avx2(u64_t P, const s64_t* limbs, u64_t* stream);
void limb48_pack_f5_avx2(u64_t P, const s64_t* limbs, u64_t* stream);
void limb48_pack_f6_avx2(u64_t P, const s64_t* limbs, u64_t* stream);
void limb48_pack_f7_avx2(u64_t P, const s64_t* limbs, u64_t* stream);
void limb48_pack_f8_avx2(u64_t P, const s64_t* limbs, u64_t* stream);
void limb48_pack_f9_avx2(u64_t P, const s64_t* limbs, u64_t* stream);
void limb48_carry_f4_avx2(u64_t P, s64_t* coefs, s64_t* record);
void limb48_carry_f5_avx2(u64_t P, s64_t* coefs, s64_t* record);
void limb48_carry_f6_avx2(u64_t P, s64_t* coefs, s64_t* record);
void limb48_carry_f7_avx2(u64_t P, s64_t* coefs, s64_t* record);
void limb48_carry_f8_avx2(u64_t P, s64_t* coefs, s64_t* record);
void limb48_carry_f9_avx2(u64_t P, s64_t* coefs, s64_t* record);
#endif

}  // namespace kzp
