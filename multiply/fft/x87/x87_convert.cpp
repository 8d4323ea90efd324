#include "multiply/fft/x87/x87_convert.h"
#include <numeric>
#include <utility>

namespace kzp {
namespace x87 {

namespace {

// The running forms keep one 64-bit bit buffer and step point by point: fewer
// than b bits wait in it between points (b <= 32), so one word read (or
// written) a point is always enough.

void unpack_running(const u32_t* words, u32_t* points, upL_t count, upL_t n, u32_t b) {
  const u64_t mask = (u64_t(1) << b) - 1;
  // The whole fields of the stream; each one ends within word n - 1, so every
  // word it needs exists.
  const upL_t whole = upL_t(32 * u64_t(n) / b);
  u64_t buffer = 0;
  u32_t bits = 0;
  upL_t w = 0, j = 0;
  for (; j < whole; j++) {
    if (bits < b) {
      buffer |= u64_t(words[w++]) << bits;
      bits += 32;
    }
    points[j] = u32_t(buffer & mask);
    buffer >>= b;
    bits -= b;
  }
  // Fewer than b bits are left, all in the buffer: the top field of the stream
  // when it holds anything; zeros up to count.
  if (buffer != 0) points[j++] = u32_t(buffer);
  for (; j < count; j++) points[j] = 0;
}

void pack_running(u32_t* words, const u32_t* points, upL_t n, u32_t b) {
  u64_t buffer = 0;
  u32_t bits = 0;
  for (upL_t w = 0; w < n;) {
    buffer |= u64_t(*points++) << bits;
    bits += b;
    if (bits >= 32) {
      words[w++] = u32_t(buffer);
      buffer >>= 32;
      bits -= 32;
    }
  }
}

// Groups of B/g words and 32/g points (g = gcd(B, 32)) begin and end on a
// word and a point boundary at once, so the shifts of every point and word of
// a group are constants: the group is straight-line code, and consecutive
// points (words) do not wait for each other as they do in the running forms.
template <u32_t B>
struct Groups {
  static constexpr u32_t WORDS = B / std::gcd(B, 32u), POINTS = 32 / std::gcd(B, 32u);
  static constexpr u32_t MASK = (u32_t(1) << B) - 1;

  template <u32_t K>
  static u32_t point(const u32_t* w) {
    constexpr u32_t bit = K * B, i = bit / 32, s = bit % 32;
    if constexpr (s + B <= 32) {
      return (w[i] >> s) & MASK;
    } else {
      return ((w[i] >> s) | (w[i + 1] << (32 - s))) & MASK;
    }
  }
  // Point K's bits in word I.
  template <u32_t I, u32_t K>
  static u32_t part(const u32_t* p) {
    constexpr u32_t lo = K * B, hi = lo + B, at = 32 * I;
    if constexpr (hi <= at || lo >= at + 32) {
      return 0;
    } else if constexpr (lo >= at) {
      return p[K] << (lo - at);
    } else {
      return p[K] >> (at - lo);
    }
  }
  template <u32_t I, u32_t... K>
  static u32_t word(const u32_t* p, std::integer_sequence<u32_t, K...>) {
    return (part<I, K>(p) | ...);
  }

  // Whole groups while they fit the n words; answers the words done.
  static upL_t unpack(const u32_t* w, u32_t* p, upL_t n) {
    upL_t done = 0;
    for (; done + WORDS <= n; done += WORDS, w += WORDS, p += POINTS) {
      [&]<u32_t... K>(std::integer_sequence<u32_t, K...>) { ((p[K] = point<K>(w)), ...); }
      (std::make_integer_sequence<u32_t, POINTS>{});
    }
    return done;
  }
  static upL_t pack(u32_t* w, const u32_t* p, upL_t n) {
    upL_t done = 0;
    for (; done + WORDS <= n; done += WORDS, w += WORDS, p += POINTS) {
      [&]<u32_t... I>(std::integer_sequence<u32_t, I...>) {
        ((w[I] = word<I>(p, std::make_integer_sequence<u32_t, POINTS>{})), ...);
      }
      (std::make_integer_sequence<u32_t, WORDS>{});
    }
    return done;
  }
};

// The widths with groups: the even ones from 8 and every width of the covering
// shapes (17 to 21 bits). The others run the running form only.
template <class F>
upL_t by_width(u32_t b, F&& f) {
  switch (b) {
    case 8: return f(Groups<8>{});
    case 10: return f(Groups<10>{});
    case 12: return f(Groups<12>{});
    case 14: return f(Groups<14>{});
    case 16: return f(Groups<16>{});
    case 17: return f(Groups<17>{});
    case 18: return f(Groups<18>{});
    case 19: return f(Groups<19>{});
    case 20: return f(Groups<20>{});
    case 21: return f(Groups<21>{});
    default: return 0;
  }
}

}  // namespace

void f64v0_unpack(const u32_t* words, u32_t* points, upL_t count, upL_t n, u32_t b) {
  upL_t done = 0, made = 0;
  by_width(b, [&](auto g) {
    done = g.unpack(words, points, n);
    made = done / g.WORDS * g.POINTS;
    return done;
  });
  // The rest starts on a point boundary, with an empty buffer.
  unpack_running(words + done, points + made, count - made, n - done, b);
}

void f64v0_pack(u32_t* words, const u32_t* points, upL_t n, u32_t b) {
  upL_t done = 0, used = 0;
  by_width(b, [&](auto g) {
    done = g.pack(words, points, n);
    used = done / g.WORDS * g.POINTS;
    return done;
  });
  pack_running(words + done, points + used, n - done, b);
}

}  // namespace x87
}  // namespace kzp
