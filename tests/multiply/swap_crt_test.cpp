// The split, the negation and the combination of the half-length products
// over swap files, streamed through buffers of several sizes, against their
// in-memory forms.
#include "multiply/swap_crt.h"
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "multiply/crt.h"
#include "tests/storage/memory_swap.h"

using namespace kzp;
using storage_test::MemoryDescriptor;
using Digits = std::vector<u32_t>;

namespace {

Digits random_digits(std::mt19937_64& rng, upL_t n) {
  Digits d(n);
  for (u32_t& x : d) x = (u32_t)rng();
  return d;
}

struct Files {
  MemoryDescriptor d;
  std::unique_ptr<SwapFile> of(const Digits& digits, upL_t size) {
    auto f = d.make_swapfile(4 * size + 12);
    if (!digits.empty()) f->write(12, 4 * digits.size(), digits.data());
    return f;
  }
  static Digits read(SwapFile& f, upL_t n) {
    Digits x(n);
    if (n) f.read(12, 4 * n, x.data());
    return x;
  }
};

const upL_t kBuffers[] = {2, 7, 64, 10000};  // halves of 1, 3, 32 and 5000 digits

TEST(SwapCrt, SplitMatchesTheInMemorySplit) {
  std::mt19937_64 rng(1);
  const upL_t N = 50;
  struct Case {
    Digits a;
    bool minus_one;
  };
  Digits w_n(N + 1, 0);  // W^N: its negacyclic residue is W^N itself
  w_n[N] = 1;
  const Case cases[] = {
      {random_digits(rng, 2 * N), false}, {random_digits(rng, N + 7), false}, {Digits(2 * N, ~0u), false}, {w_n, true}};
  for (const Case& c : cases)
    for (upL_t words : kBuffers) {
      SCOPED_TRACE(testing::Message() << c.a.size() << " digits, buffer " << words);
      Digits cyc(N), neg(N);
      EXPECT_EQ(CRT_split(c.a.data(), c.a.size(), cyc.data(), neg.data(), N), c.minus_one);
      Files f;
      auto A = f.of(c.a, c.a.size()), C = f.of({}, N), M = f.of({}, N);
      Digits buffer(words);
      EXPECT_EQ(CRT_split_S({A.get(), 12}, c.a.size(), {C.get(), 12}, {M.get(), 12}, N, buffer.data(), words, nullptr),
                c.minus_one);
      EXPECT_EQ(Files::read(*C, N), cyc);
      EXPECT_EQ(Files::read(*M, N), neg);
    }
}

TEST(SwapCrt, NegationModuloWNPlusOne) {
  std::mt19937_64 rng(2);
  const upL_t N = 40;
  struct Case {
    Digits b;
    Digits want;  // N digits
    bool flag;
  };
  // -B = W^N + 1 - B: the digits of 0 - B, plus one.
  Digits r = random_digits(rng, 17), neg_r(N, ~0u);
  {
    s64_t borrow = 0;
    for (upL_t i = 0; i < N; i++) {
      const s64_t v = -(s64_t)(i < r.size() ? r[i] : 0) + borrow;
      neg_r[i] = (u32_t)v;
      borrow = v >> 32;
    }
    for (upL_t i = 0; i < N && ++neg_r[i] == 0; i++) {
    }
  }
  const Case cases[] = {{r, neg_r, false}, {{1}, Digits(N, 0), true}, {{}, Digits(N, 0), false}};
  for (const Case& c : cases)
    for (upL_t words : kBuffers) {
      Files f;
      auto B = f.of(c.b, std::max<upL_t>(1, c.b.size())), D = f.of({}, N);
      Digits buffer(words);
      EXPECT_EQ(CRT_negate_S({D.get(), 12}, N, {B.get(), 12}, c.b.size(), buffer.data(), words), c.flag);
      EXPECT_EQ(Files::read(*D, N), c.want) << c.b.size() << " digits, buffer " << words;
    }
}

// Streamed (N above half the buffer) the windows equal the in-memory
// combination of the same window; combined in memory (N at most half the
// buffer) every window is a slice of the whole number, corrected end around.
TEST(SwapCrt, CombinationMatchesTheInMemoryCombination) {
  std::mt19937_64 rng(3);
  const upL_t N = 60;
  struct Window {
    upL_t start, end;
  };
  const Window windows[] = {{0, 2 * N}, {0, N}, {N - 3, N + 5}, {N + 1, 2 * N}, {7, 2 * N - 1}};
  const Digits residues[][2] = {
      {random_digits(rng, N), random_digits(rng, N)}, {Digits(N, ~0u), Digits(N, 0)}, {Digits(N, 0), Digits(N, ~0u)}};
  for (const auto& r : residues)
    for (int t : {0, 1})
      for (const Window& w : windows)
        for (upL_t words : kBuffers) {
          SCOPED_TRACE(testing::Message() << "t=" << t << " window " << w.start << " " << w.end << " buffer " << words);
          Files f;
          auto Cc = f.of(r[0], N), Cn = f.of(r[1], N), out = f.of({}, w.end - w.start);
          Digits buffer(words);
          CRT_combine_S({out.get(), 12}, w.start, w.end, {Cc.get(), 12}, {Cn.get(), 12}, t, N, buffer.data(), words,
                        nullptr);
          Digits want(w.end - w.start);
          if (N > words / 2) {
            CRT_combine(want.data(), w.start, w.end, r[0].data(), r[1].data(), t, N);
          } else {
            Digits whole(2 * N);
            CRT_combine(whole.data(), 0, 2 * N, r[0].data(), r[1].data(), t, N);
            want.assign(whole.begin() + w.start, whole.begin() + w.end);
          }
          ASSERT_EQ(Files::read(*out, w.end - w.start), want);
        }
}

}  // namespace
