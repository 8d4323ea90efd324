// Half-length products over swap files joined by the Chinese remainder theorem.
#include "multiply/swap_crt.h"
#include <algorithm>
#include <cstring>
#include "multiply/carry.h"
#include "multiply/crt.h"
#include "platform/errors.h"
#include "platform/console/status_line.h"

namespace kzp {

namespace {

// Digit i of a stream of 32-bit digits.
SwapRef digit(const SwapRef& r, u64_t i) { return SwapRef{r.file, r.offset + 4 * i}; }

void read_digits(const SwapRef& r, u64_t first, u64_t count, u32_t* dst) {
  if (count > 0) r.file->read(r.offset + 4 * first, 4 * count, dst);
}
void write_digits(const SwapRef& r, u64_t first, u64_t count, const u32_t* src) {
  if (count > 0) r.file->write(r.offset + 4 * first, 4 * count, src);
}

// The digits [p0, p0 + count) of one half (starting at digit `base` of the
// number) that fall in the window [start, end), written to out.
void write_window_digits(const SwapRef& out, upL_t start, upL_t end, u64_t base, u64_t p0, u64_t count,
                         const u32_t* src) {
  const u64_t a = std::max<u64_t>(base + p0, start), b = std::min<u64_t>(base + p0 + count, end);
  if (a < b) write_digits(out, a - start, b - a, src + (a - base - p0));
}

// One labelled step of CRT_mulp; the label is popped also when it throws.
template <typename F>
void step(StatusLine* status, const char* label, F&& body) {
  StatusScope scope(status);
  scope.push(label, 'T', 1);
  body();
}

}  // namespace

bool CRT_split_S(const SwapRef& A, upL_t na, const SwapRef& cyc, const SwapRef& neg, upL_t N, u32_t* buffer,
                 upL_t buffer_words, StatusLine* status) {
  const upL_t g = buffer_words / 2;
  u32_t* lo = buffer;
  u32_t* hi = buffer + g;
  const upL_t n = (N - 1) / g + 1;
  u64_t carry = 0;
  s64_t borrow = 0;
  for (upL_t i = 0; i < n; i++) {
    StatusScope scope(status);
    scope.push("CRT-F: ", 'T', 0);
    scope.push_fraction(i, n, 'G', 1);
    const upL_t p = i * g, k = std::min<upL_t>(g, N - p);
    read_digits(A, p, k, lo);
    // The high half's digits N + p .. that exist; zeros for the rest.
    const upL_t have = na > N + p ? std::min<upL_t>(k, na - N - p) : 0;
    read_digits(A, N + p, have, hi);
    std::memset(hi + have, 0, 4 * (k - have));
    for (upL_t j = 0; j < k; j++) {
      const u64_t s = (u64_t)lo[j] + hi[j] + carry;
      const s64_t d = (s64_t)lo[j] - (s64_t)hi[j] + borrow;
      carry = s >> 32;
      borrow = d >> 32;
      lo[j] = (u32_t)s;
      hi[j] = (u32_t)d;
    }
    write_digits(cyc, p, k, lo);
    write_digits(neg, p, k, hi);
  }
  // W^N = 1 modulo W^N - 1: the carry re-enters at digit 0. W^N = -1 modulo
  // W^N + 1: a negative difference needs 1 more, and when every digit wraps
  // the residue is W^N itself.
  const upL_t words = buffer_words & ~(upL_t)1;
  add_carry_S(cyc, N, buffer, words, (s32_t)carry);
  return add_carry_S(neg, N, buffer, words, (s32_t)-borrow) != 0;
}

bool CRT_negate_S(const SwapRef& dst, upL_t N, const SwapRef& B, upL_t nb, u32_t* buffer, upL_t buffer_words) {
  s64_t borrow = 0;
  for (upL_t p = 0; p < N; p += buffer_words) {
    const upL_t k = std::min<upL_t>(buffer_words, N - p);
    const upL_t have = nb > p ? std::min<upL_t>(k, nb - p) : 0;
    read_digits(B, p, have, buffer);
    std::memset(buffer + have, 0, 4 * (k - have));
    for (upL_t j = 0; j < k; j++) {
      const s64_t d = -(s64_t)buffer[j] + borrow;
      buffer[j] = (u32_t)d;
      borrow = d >> 32;
    }
    write_digits(dst, p, k, buffer);
  }
  // 0 - B as N digits is W^N - B = -1 - B: a nonzero B needs 1 added back,
  // which runs out of the top only for B = 1 (the result W^N).
  return add_carry_S(dst, N, buffer, buffer_words, borrow != 0 ? 1 : 0) != 0;
}

void CRT_combine_S(const SwapRef& out, upL_t start, upL_t end, const SwapRef& Cc, const SwapRef& Cn, int t, upL_t N,
                   u32_t* buffer, upL_t buffer_words, StatusLine* status) {
  const upL_t g = buffer_words / 2;
  if (N <= g) {
    StatusScope scope(status);
    scope.push("CRT-I", 'T', 1);
    read_digits(Cc, 0, N, buffer);
    read_digits(Cn, 0, N, buffer + N);
    // In place: the combination writes each batch of digits after it has read
    // the residue digits they replace.
    CRT_combine(buffer, 0, 2 * N, buffer, buffer + N, t, N);
    const upL_t top = std::min<upL_t>(end, 2 * N);
    if (end != 0 && start < top) write_digits(out, 0, top - start, buffer + start);
    return;
  }

  // The recurrence of CRT_combine, chunk by chunk: S = Cc + Nn - t and
  // D = Cc - Nn + t, both halved, each output digit made from two input
  // digits, so output digit i - 1 comes out with input digit i. In a chunk of
  // input digits [p, p + k) output digit p - 1 + q goes to position q of its
  // half, which digit p + q has just left.
  u32_t* low = buffer;
  u32_t* high = buffer + g;
  const upL_t n = (N - 1) / g + 1;
  s64_t carryS = 0, carryD = 0, parity = 0;
  u32_t prevS = 0, prevD = 0;
  for (upL_t i = 0; i < n; i++) {
    StatusScope scope(status);
    scope.push("CRT-I: ", 'T', 0);
    scope.push_fraction(i, n, 'G', 1);
    const upL_t p = i * g, k = std::min<upL_t>(g, N - p);
    read_digits(Cc, p, k, low);
    read_digits(Cn, p, k, high);
    upL_t q = 0;
    if (p == 0) {
      const s64_t S = (s64_t)low[0] + high[0] - t, D = (s64_t)low[0] - high[0] + t;
      parity = S & 1;
      prevS = (u32_t)S;
      prevD = (u32_t)D;
      carryS = S >> 32;
      carryD = D >> 32;
      q = 1;
    }
    for (upL_t j = q; j < k; j++) {
      const s64_t S = (s64_t)low[j] + high[j] + carryS, D = (s64_t)low[j] - (s64_t)high[j] + carryD;
      const u32_t curS = (u32_t)S, curD = (u32_t)D;
      carryS = S >> 32;
      carryD = D >> 32;
      low[j] = (prevS >> 1) | (curS << 31);
      high[j] = (prevD >> 1) | (curD << 31);
      prevS = curS;
      prevD = curD;
    }
    // Positions q .. k - 1 hold the output digits p - 1 + q .. p + k - 2.
    if (k > q) {
      write_window_digits(out, start, end, 0, p - 1 + q, k - q, low + q);
      write_window_digits(out, start, end, N, p - 1 + q, k - q, high + q);
    }
  }
  const s64_t topS = carryS + parity, topD = carryD + parity;
  const u32_t lastL = (prevS >> 1) | ((u32_t)topS << 31), lastH = (prevD >> 1) | ((u32_t)topD << 31);
  write_window_digits(out, start, end, 0, N - 1, 1, &lastL);
  write_window_digits(out, start, end, N, N - 1, 1, &lastH);

  const s64_t carryL = topS >> 1;
  s64_t carryH = topD >> 1;
  const upL_t words = buffer_words & ~(upL_t)1;
  if (start <= N && end > N) {
    // The low half's carry runs up the high half inside the window.
    carryH += add_carry_S(digit(out, N - start), end - N, buffer, words, (s32_t)carryL);
  } else if (end <= N) {
    carryH += carryL;
  }
  // W^(2N) = 1: the carry out of the whole number re-enters at digit 0.
  if (start == 0 && end == 2 * N && carryH != 0) add_carry_S(out, 2 * N, buffer, words, (s32_t)carryH);
}

template <typename W>
void CRT_mulp(ftp_t& transform, std::unique_ptr<SwapFile>& out, SwapDescriptor& descriptor, const std::string& name,
              upL_t result_words, upL_t start, upL_t end, SwapRef A, upL_t na, SwapRef B, upL_t nb, void* buffer,
              u64_t buffer_bytes, StatusLine* status) {
  constexpr upL_t word_bits = 8 * sizeof(W);
  constexpr upL_t digits = sizeof(W) / 4;
  const u64_t L = transform.convolution_bits;
  if (L % word_bits != 0) fatal_error("CRT_mulp(): Convolution length is not divisible by the word-size.");
  const upL_t N = (upL_t)(L / word_bits);
  if ((u64_t)na + nb > 2 * (u64_t)N) fatal_error("CRT_mulp(): Convolution length is not long enough.");
  if (na < nb) {
    std::swap(A, B);
    std::swap(na, nb);
  }
  u32_t* digits_buffer = static_cast<u32_t*>(buffer);
  const upL_t buffer_words = (upL_t)(buffer_bytes / 4);
  auto words_file = [&](const std::string& file_name, upL_t n) {
    return sizeof(W) == 8 ? descriptor.make_swapfile_u64(n, file_name) : descriptor.make_swapfile_u32(n, file_name);
  };
  auto temporary_words = [&](const char* file_name, upL_t n) {
    return words_file(temporary_name(descriptor, file_name), n);
  };
  auto temporary_transform = [&](const char* file_name) {
    return descriptor.make_swapfile(transform.transform_bytes, temporary_name(descriptor, file_name));
  };
  auto at0 = [](const std::unique_ptr<SwapFile>& f) { return SwapRef{f.get(), 0}; };

  // Every file below releases itself when an exception leaves.
  std::unique_ptr<SwapFile> Ac, An;
  SwapRef a_cyc = A, a_neg = A;
  bool a_is_minus_one = false;
  if (na > N) {
    Ac = temporary_words("kqr_CRT_Ac.sf", N);
    An = temporary_words("kqr_CRT_An.sf", N);
    a_is_minus_one = CRT_split_S(A, na * digits, at0(Ac), at0(An), N * digits, digits_buffer, buffer_words, status);
    a_cyc = at0(Ac);
    a_neg = at0(An);
    na = N;
  }

  // Modulo W^N - 1.
  std::unique_ptr<SwapFile> TAc = temporary_transform("kqr_CRT_T(Ac).sf");
  step(status, "CRT-CA-", [&] { transform.forward_c<W>(at0(TAc), a_cyc, na, buffer, buffer_bytes, status); });
  Ac.reset();
  std::unique_ptr<SwapFile> TBc = temporary_transform("kqr_CRT_T(Bc).sf");
  step(status, "CRT-CB-", [&] { transform.forward_c<W>(at0(TBc), B, nb, buffer, buffer_bytes, status); });
  step(status, "CRT-CM-", [&] {
    transform.pointwise_mul(at0(TAc), at0(TBc), buffer, buffer_bytes, status);
    TBc.reset();
  });
  std::unique_ptr<SwapFile> Cc = temporary_words("kqr_CRT_Cc.sf", N);
  step(status, "CRT-CI-", [&] { transform.inverse_c(at0(TAc), at0(Cc), buffer, buffer_bytes, status); });
  TAc.reset();

  // Modulo W^N + 1; when A = -1 there, the half product is -B.
  std::unique_ptr<SwapFile> Cn;
  int t = 0;
  if (a_is_minus_one) {
    Cn = temporary_words("kqr_CRT_Cn.sf", N);
    t = CRT_negate_S(at0(Cn), N * digits, B, nb * digits, digits_buffer, buffer_words) ? 1 : 0;
  } else {
    std::unique_ptr<SwapFile> TAn = temporary_transform("kqr_CRT_T(An).sf");
    step(status, "CRT-NA-", [&] { transform.forward_n<W>(at0(TAn), a_neg, na, buffer, buffer_bytes, status); });
    An.reset();
    std::unique_ptr<SwapFile> TBn = temporary_transform("kqr_CRT_T(Bn).sf");
    step(status, "CRT-NB-", [&] { transform.forward_n<W>(at0(TBn), B, nb, buffer, buffer_bytes, status); });
    step(status, "CRT-NM-", [&] {
      transform.pointwise_mul(at0(TAn), at0(TBn), buffer, buffer_bytes, status);
      TBn.reset();
    });
    Cn = temporary_words("kqr_CRT_Cn.sf", N);
    step(status, "CRT-NI-", [&] { t = transform.inverse_n(at0(TAn), at0(Cn), buffer, buffer_bytes, status) != 0; });
  }
  An.reset();

  std::unique_ptr<SwapFile> result = words_file(name, result_words);
  CRT_combine_S(at0(result), start * digits, end * digits, at0(Cc), at0(Cn), t, N * digits, digits_buffer, buffer_words,
                status);
  Cn.reset();
  Cc.reset();
  out = std::move(result);
}

template void CRT_mulp<u32_t>(ftp_t&, std::unique_ptr<SwapFile>&, SwapDescriptor&, const std::string&, upL_t, upL_t,
                              upL_t, SwapRef, upL_t, SwapRef, upL_t, void*, u64_t, StatusLine*);
template void CRT_mulp<u64_t>(ftp_t&, std::unique_ptr<SwapFile>&, SwapDescriptor&, const std::string&, upL_t, upL_t,
                              upL_t, SwapRef, upL_t, SwapRef, upL_t, void*, u64_t, StatusLine*);

}  // namespace kzp
