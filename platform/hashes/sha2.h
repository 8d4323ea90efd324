// The block handling that SHA-256 and SHA-512 share: the same message
// schedule, rounds, padding and digest text over 32-bit or 64-bit words, each
// with its own rotation counts, round constants and block size.
#pragma once
#include <cstring>
#include <string>
#include "platform/hashes/hashes.h"

namespace kzp {
namespace sha2 {

template <typename W>
inline W rotr(W x, u32_t count) {
  if constexpr (sizeof(W) == 4) {
    return rotr32(x, count);
  } else {
    return rotr64(x, count);
  }
}

// The schedule's two small sigmas (two rotations, then a shift) and the
// rounds' two big sigmas (three rotations).
struct Counts {
  u32_t small0[3], small1[3], big0[3], big1[3];
};

// One block from state.buffer into state.h.
template <typename W, int ROUNDS, typename State>
void compress(State& state, const W (&K)[ROUNDS], const Counts& c) {
  W w[ROUNDS];
  for (int i = 0; i < 16; i++) {
    W x = 0;
    for (upL_t j = 0; j < sizeof(W); j++) x = x << 8 | state.buffer[sizeof(W) * i + j];
    w[i] = x;
  }
  for (int i = 16; i < ROUNDS; i++) {
    W s0 = rotr(w[i - 15], c.small0[0]) ^ rotr(w[i - 15], c.small0[1]) ^ (w[i - 15] >> c.small0[2]);
    W s1 = rotr(w[i - 2], c.small1[0]) ^ rotr(w[i - 2], c.small1[1]) ^ (w[i - 2] >> c.small1[2]);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  W a = state.h[0], b = state.h[1], cc = state.h[2], d = state.h[3];
  W e = state.h[4], f = state.h[5], g = state.h[6], h = state.h[7];
  for (int i = 0; i < ROUNDS; i++) {
    W S1 = rotr(e, c.big1[0]) ^ rotr(e, c.big1[1]) ^ rotr(e, c.big1[2]);
    W ch = (e & f) ^ (~e & g);
    W t1 = h + S1 + ch + K[i] + w[i];
    W S0 = rotr(a, c.big0[0]) ^ rotr(a, c.big0[1]) ^ rotr(a, c.big0[2]);
    W maj = (a & b) ^ (a & cc) ^ (b & cc);
    W t2 = S0 + maj;
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = cc;
    cc = b;
    b = a;
    a = t1 + t2;
  }
  state.h[0] += a;
  state.h[1] += b;
  state.h[2] += cc;
  state.h[3] += d;
  state.h[4] += e;
  state.h[5] += f;
  state.h[6] += g;
  state.h[7] += h;
}

template <typename State>
void update(State& state, const void* bytes, upL_t count, void (*compress_block)(State&)) {
  const u8_t* p = static_cast<const u8_t*>(bytes);
  for (upL_t i = 0; i < count; i++) {
    state.length++;
    state.buffer[state.fill++] = p[i];
    if (state.fill == sizeof(state.buffer)) {
      compress_block(state);
      state.fill = 0;
    }
  }
}

// The 0x80 byte, zeros and the message length in bits at the end of the
// last block. The length field is two words wide; only its lower 64 bits can
// be non-zero.
template <typename State>
void finish(State& state, void (*compress_block)(State&)) {
  constexpr upL_t BLOCK = sizeof(state.buffer);
  constexpr upL_t LENGTH_FIELD = 2 * sizeof(state.h[0]);
  state.buffer[state.fill++] = 0x80;
  std::memset(state.buffer + state.fill, 0, BLOCK - state.fill);
  if (state.fill > BLOCK - LENGTH_FIELD) {
    compress_block(state);
    std::memset(state.buffer, 0, BLOCK);
  }
  u64_t bits = state.length * 8;
  for (int i = 0; i < 8; i++) state.buffer[BLOCK - 8 + i] = (u8_t)(bits >> (56 - 8 * i));
  compress_block(state);
}

// The eight words as lower-case hexadecimal, most significant digit first.
template <typename W>
std::string hex(const W h[8]) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(16 * sizeof(W));
  for (int i = 0; i < 8; i++) {
    for (int s = 8 * sizeof(W) - 4; s >= 0; s -= 4) out.push_back(DIGITS[(h[i] >> s) & 15]);
  }
  return out;
}

}  // namespace sha2
}  // namespace kzp
