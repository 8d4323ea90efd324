// Cryptographic digests (SHA-256, SHA-512) and the bit helpers they use.
// The digests guard the files that carry them against damage; the states are
// plain values kept on the caller's stack and nothing is allocated.
#pragma once
#include <string>
#include "platform/types.h"

namespace kzp {

inline u32_t bswap32(u32_t x) { return (x >> 24) | ((x >> 8) & 0x0000ff00u) | ((x << 8) & 0x00ff0000u) | (x << 24); }
inline u64_t bswap64(u64_t x) { return (u64_t)bswap32((u32_t)x) << 32 | bswap32((u32_t)(x >> 32)); }
// Rotations take the count modulo the word width (a count of 0 or 32 is no-op).
inline u32_t rotr32(u32_t x, u32_t count) {
  count &= 31;
  return (x >> count) | (x << ((32 - count) & 31));
}
inline u64_t rotr64(u64_t x, u32_t count) {
  count &= 63;
  return (x >> count) | (x << ((64 - count) & 63));
}

struct Sha256State {
  u32_t h[8];
  u64_t length;  // message bytes absorbed so far
  u32_t fill;    // bytes waiting in the buffer, 0 to 63
  u8_t buffer[64];
};

struct Sha512State {
  u64_t h[8];
  u64_t length;  // message bytes absorbed so far
  u32_t fill;    // bytes waiting in the buffer, 0 to 127
  u8_t buffer[128];
};

void sha256_init(Sha256State& state);
void sha256_update(Sha256State& state, const void* bytes, upL_t count);
void sha256_compress(Sha256State& state);
void sha256_final(Sha256State& state);
std::string sha256_hex(const u32_t h[8]);
void copy_digest256(const u32_t from[8], u32_t to[8]);

void sha512_init(Sha512State& state);
void sha512_update(Sha512State& state, const void* bytes, upL_t count);
void sha512_compress(Sha512State& state);
void sha512_final(Sha512State& state);
std::string sha512_hex(const u64_t h[8]);
void copy_digest512(const u64_t from[8], u64_t to[8]);

}  // namespace kzp
