// The block pipeline of the out-of-core transforms, run with a small engine of
// its own: a four-step number-theoretic transform modulo 998244353 whose level
// groups depend on the column index and the region's size, so a step that holds
// the wrong columns, rows or regions gives a wrong product. Products are checked
// against the naive cyclic convolution; the windowed writes, the step sizes and
// the fatal buffer checks are checked on their own.
#include "multiply/swap_pipeline.h"
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>
#include "platform/parallel/frameworks.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/memory_swap.h"

using namespace kzp;
using storage_test::MemoryDescriptor;

namespace {

constexpr u64_t P = 998244353, G = 3;

u64_t mulmod(u64_t a, u64_t b) { return a * b % P; }
u64_t powmod(u64_t a, u64_t e) {
  u64_t r = 1;
  for (a %= P; e; e >>= 1, a = mulmod(a, a))
    if (e & 1) r = mulmod(r, a);
  return r;
}
// A root of unity of order 2^b (inverse when inv).
u64_t root(u32_t b, bool inv) {
  u64_t w = powmod(G, (P - 1) >> b);
  return inv ? powmod(w, P - 2) : w;
}

// The length-2^g transform of the values x[0], x[s], x[2s], ... (naive).
void dft(u64_t* x, u64_t s, u32_t g, bool inv) {
  const u64_t n = (u64_t)1 << g;
  std::vector<u64_t> y(n, 0);
  const u64_t w = root(g, inv);
  for (u64_t k = 0; k < n; k++) {
    u64_t acc = 0, wk = powmod(w, k), t = 1;
    for (u64_t j = 0; j < n; j++, t = mulmod(t, wk)) acc = (acc + mulmod(x[j * s], t)) % P;
    y[k] = acc;
  }
  for (u64_t k = 0; k < n; k++) x[k * s] = y[k];
}

// One four-step group on L columns of a region of 2^b units seen as 2^g rows:
// forward = transform along the column, then unit (r, c) times w_(2^b)^(r c);
// inverse = the mirror.
void group(u64_t* buf, u32_t g, u64_t L, u32_t b, u64_t c0, bool inv) {
  for (u64_t i = 0; i < L; i++) {
    const u64_t c = c0 + i;
    const u64_t w = root(b, inv);
    if (inv)
      for (u64_t r = 0; r < ((u64_t)1 << g); r++) buf[r * L + i] = mulmod(buf[r * L + i], powmod(w, r * c));
    dft(buf + i, L, g, inv);
    if (!inv)
      for (u64_t r = 0; r < ((u64_t)1 << g); r++) buf[r * L + i] = mulmod(buf[r * L + i], powmod(w, r * c));
  }
}

// Units are one residue (8 bytes); input units one 32-bit word, output units
// one 64-bit word. A step's compute checks that it only writes its own buffers.
class ToyPasses final : public fpb_t {
 public:
  int calls = 0;
  void square_block(u32_t shift, u64_t count, void* buffer, void*, BasicParallelizer&, u64_t, void*) override {
    u64_t* x = (u64_t*)buffer;
    for (u64_t blk = 0; blk < count; blk++) {
      u64_t* b = x + (blk << shift);
      dft(b, 1, shift, false);
      for (u64_t i = 0; i < ((u64_t)1 << shift); i++) b[i] = mulmod(b[i], b[i]);
      dft(b, 1, shift, true);
    }
    calls++;
  }
  void multiply_block(u32_t shift, u64_t count, void* a, void* b, void*, BasicParallelizer&, u64_t, void*) override {
    u64_t *x = (u64_t*)a, *y = (u64_t*)b;
    for (u64_t blk = 0; blk < count; blk++) {
      u64_t *p = x + (blk << shift), *q = y + (blk << shift);
      dft(p, 1, shift, false);
      dft(q, 1, shift, false);
      for (u64_t i = 0; i < ((u64_t)1 << shift); i++) p[i] = mulmod(p[i], q[i]);
      dft(p, 1, shift, true);
    }
    calls++;
  }
  void forward_pass(u32_t g, u64_t L, void* buffer, u32_t b, u64_t c0, void*, BasicParallelizer&, u64_t,
                    void*) override {
    group((u64_t*)buffer, g, L, b, c0, false);
    calls++;
  }
  void inverse_pass(u32_t g, u64_t L, void* buffer, u32_t b, u64_t c0, void*, BasicParallelizer&, u64_t,
                    void*) override {
    group((u64_t*)buffer, g, L, b, c0, true);
    calls++;
  }
  void forward_input(u32_t d, u64_t L, const void* input, void* units, u32_t k, u64_t c0, void*, BasicParallelizer&,
                     u64_t, void*) override {
    const u32_t* in = (const u32_t*)input;
    u64_t* x = (u64_t*)units;
    for (u64_t i = 0; i < (L << d); i++) x[i] = in[i] % P;
    group(x, d, L, k, c0, false);
    calls++;
  }
  u64_t inverse_output(u32_t d, u64_t L, void* output, void* units, u32_t k, u64_t c0, void*, BasicParallelizer&, u64_t,
                       void*) override {
    u64_t* x = (u64_t*)units;
    group(x, d, L, k, c0, true);
    std::memcpy(output, x, 8 * (L << d));
    calls++;
    // Each step's OR: bit c0 mod 64 (pass_k ORs them all).
    return (u64_t)1 << (c0 % 64);
  }
};

// 2^k * (x conv y) cyclic of length 2^k, modulo P.
std::vector<u64_t> naive_cyclic(const std::vector<u32_t>& x, const std::vector<u32_t>& y, u32_t k) {
  const u64_t n = (u64_t)1 << k;
  std::vector<u64_t> r(n, 0);
  for (u64_t i = 0; i < x.size(); i++)
    for (u64_t j = 0; j < y.size(); j++) r[(i + j) % n] = (r[(i + j) % n] + mulmod(x[i] % P, y[j] % P)) % P;
  for (u64_t& v : r) v = mulmod(v, n % P);
  return r;
}

struct Files {
  MemoryDescriptor d;
  NoParallelizer none;
  std::vector<u64_t> buffer;
  std::unique_ptr<SwapFile> file(u64_t bytes) { return d.make_swapfile(bytes); }
};

std::vector<u32_t> random_words(std::mt19937_64& rng, upL_t n) {
  std::vector<u32_t> w(n);
  for (u32_t& x : w) x = (u32_t)rng();
  return w;
}

std::vector<u64_t> read_words(SwapFile& f, u64_t n, u64_t offset = 0) {
  std::vector<u64_t> w(n);
  f.read(offset, 8 * n, w.data());
  return w;
}

struct Shape {
  u32_t k, d, bk, M;
  u64_t buffer_bytes;  // several steps per pass down to odd step sizes
};

}  // namespace

// Square and product through the whole pipeline: the input zero-filled past
// the operand, the top group, the recursion of the rows down to the blocks,
// the inverse and the windowed output, for shapes with one and with several
// level groups a row and buffers that leave a short last step.
TEST(SwapPipeline, SquaresAndProductsMatchTheCyclicConvolution) {
  const Shape shapes[] = {
      {6, 2, 2, 2, 1 << 20},  // one group a row
      {8, 2, 2, 3, 700},      // rows recurse; odd step sizes
      {9, 3, 2, 2, 1000},     // groups of two levels
      {8, 3, 3, 4, 2048},     // the top group alone above the blocks
  };
  std::mt19937_64 rng(7);
  for (const Shape& s : shapes) {
    SCOPED_TRACE(testing::Message() << "k=" << s.k << " d=" << s.d << " bk=" << s.bk << " M=" << s.M
                                    << " bytes=" << s.buffer_bytes);
    Files st;
    std::vector<u64_t> buffer(s.buffer_bytes / 8 + 1);
    const u64_t n = (u64_t)1 << s.k;
    // Operands shorter than the transform; b's length cuts a row.
    auto a = random_words(rng, n / 2 - 3), b = random_words(rng, n / 3 + 1);
    auto A = st.file(4 * a.size()), B = st.file(4 * b.size());
    A->write(0, 4 * a.size(), a.data());
    B->write(0, 4 * b.size(), b.data());
    auto TA = st.file(8 * n), TB = st.file(8 * n), C = st.file(8 * n);
    ToyPasses passes;
    // a^2
    passes.forward_transform({A.get(), 0}, 4 * a.size(), 8, 4, s.k, s.bk, s.d, s.M, {TA.get(), 0}, buffer.data(),
                             s.buffer_bytes, st.none, 1, nullptr, nullptr);
    passes.me_fsqr(8, s.bk, n >> s.bk, {TA.get(), 0}, {TA.get(), 0}, buffer.data(), s.buffer_bytes, st.none, 1, nullptr,
                   nullptr);
    const u64_t ups = (u64_t)1 << (s.d + 1);
    const u64_t top = passes.inverse_transform({C.get(), 0}, 0, 8 * n, 8, 8, s.k, s.bk, s.d, s.M, {TA.get(), 0},
                                               buffer.data(), s.buffer_bytes, ups, st.none, 1, nullptr, nullptr);
    EXPECT_EQ(read_words(*C, n), naive_cyclic(a, a, s.k));
    // the OR of every step's answer
    u64_t expect_top = 0;
    for (u64_t c0 = 0; c0 < (n >> s.d); c0 += ups >> s.d) expect_top |= (u64_t)1 << (c0 % 64);
    EXPECT_EQ(top, expect_top);

    // a*b, and a window of it that starts and ends inside output units
    passes.forward_transform({A.get(), 0}, 4 * a.size(), 8, 4, s.k, s.bk, s.d, s.M, {TA.get(), 0}, buffer.data(),
                             s.buffer_bytes, st.none, 1, nullptr, nullptr);
    passes.forward_transform({B.get(), 0}, 4 * b.size(), 8, 4, s.k, s.bk, s.d, s.M, {TB.get(), 0}, buffer.data(),
                             s.buffer_bytes, st.none, 1, nullptr, nullptr);
    passes.me_fmul(8, s.bk, n >> s.bk, {TA.get(), 0}, {TB.get(), 0}, buffer.data(), s.buffer_bytes, st.none, 1, nullptr,
                   nullptr);
    const u64_t lo = 8 * n / 3 + 5, hi = 8 * n - 11;
    auto W = st.file(hi - lo + 16);
    std::vector<unsigned char> before(hi - lo + 16, 0xAB);
    W->write(0, before.size(), before.data());
    passes.inverse_transform({W.get(), 8}, lo, hi, 8, 8, s.k, s.bk, s.d, s.M, {TA.get(), 0}, buffer.data(),
                             s.buffer_bytes, ups, st.none, 1, nullptr, nullptr);
    const auto ref = naive_cyclic(a, b, s.k);
    std::vector<unsigned char> got(hi - lo + 16);
    W->read(0, got.size(), got.data());
    const unsigned char* image = (const unsigned char*)ref.data();
    for (u64_t i = 0; i < got.size(); i++) {
      const bool inside = i >= 8 && i < 8 + (hi - lo);
      ASSERT_EQ(got[i], inside ? image[lo + i - 8] : 0xAB) << "byte " << i;
    }
  }
}

// The window of row blocks: what falls inside [lo, hi) lands at its place, and
// nothing else is written; whole rows go out with one strided write.
TEST(SwapPipeline, WriteWindowWritesExactlyTheWindow) {
  struct Case {
    u64_t lo, hi, pos, stride, count, block;
  };
  const Case cases[] = {
      {0, 1000, 0, 40, 10, 16},   // everything
      {7, 1000, 0, 40, 10, 16},   // starts inside the first block: its tail
      {20, 333, 0, 40, 10, 16},   // starts between blocks, ends inside one
      {50, 60, 0, 40, 10, 16},    // one block's middle
      {100, 50, 0, 40, 10, 16},   // empty window
      {0, 500, 500, 40, 10, 16},  // starts at the window's end: nothing
      {30, 1000, 24, 8, 6, 8},    // rows back to back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lo << " " << c.hi << " " << c.pos);
    MemoryDescriptor d;
    auto f = d.make_swapfile(1200);
    std::vector<unsigned char> before(1200, 0xEE), data(c.count * c.block);
    for (u64_t i = 0; i < data.size(); i++) data[i] = (unsigned char)(i * 7 + 1);
    f->write(0, before.size(), before.data());
    auto* mf = static_cast<storage_test::MemorySwapFile*>(f.get());
    mf->transfers = 0;
    write_window({f.get(), 100}, c.lo, c.hi, c.pos, c.stride, c.count, c.block, data.data());
    std::vector<unsigned char> model = before;
    for (u64_t r = 0; r < c.count; r++)
      for (u64_t j = 0; j < c.block; j++) {
        const u64_t x = c.pos + r * c.stride + j;
        if (x >= c.lo && x < c.hi) model[100 + (x - c.lo)] = data[r * c.block + j];
      }
    EXPECT_EQ(mf->bytes, model);
    EXPECT_LE(mf->transfers, 3);
  }
}

TEST(SwapPipeline, StepSizes) {
  // min(2^a, bytes / per unit), a multiple of 2^shift
  EXPECT_EQ(fpb_t::get_buffer_L(2, 10, 1000, 8), 124u);
  EXPECT_EQ(fpb_t::get_buffer_L(2, 5, 1000, 8), 32u);
  EXPECT_EQ(fpb_t::get_buffer_L(3, 10, 60, 8), 0u);
  // the largest k with 2^k * per unit below the bytes, at most max
  EXPECT_EQ(fpb_t::get_buffer_k(0, 20, 1000, 8), 6u);
  EXPECT_EQ(fpb_t::get_buffer_k(0, 20, 1025, 8), 7u);
  EXPECT_EQ(fpb_t::get_buffer_k(0, 3, 1025, 8), 3u);
  EXPECT_EQ(fpb_t::get_buffer_k(0, 20, 8, 8), 0u);
  // nearly equal groups of at most M levels, never fewer than 2
  EXPECT_EQ(fpb_t::group_levels(7, 3), 2u);
  EXPECT_EQ(fpb_t::group_levels(6, 3), 3u);
  EXPECT_EQ(fpb_t::group_levels(3, 8), 3u);
  EXPECT_EQ(fpb_t::group_levels(1, 8), 2u);
}

TEST(SwapPipelineDeathTest, BuffersTooSmallForOneStepStopBeforeAnyIO) {
  MemoryDescriptor d;
  auto f = d.make_swapfile(8 * 64);
  NoParallelizer none;
  ToyPasses passes;
  std::vector<u64_t> buffer(64);
  const SwapRef r{f.get(), 0};
  auto dies = [&](auto&& call, const char* message) {
    EXPECT_EXIT(
        {
          kzp_test::prepare_fatal_child();
          call();
        },
        testing::ExitedWithCode(1), message);
  };
  // fewer than two blocks (square), four blocks (product), one column pair
  dies([&] { passes.me_fsqr(8, 2, 16, r, r, buffer.data(), 63, none, 1, nullptr, nullptr); },
       "fpb_t::me_fsqr\\(\\): Buffer is not large enough\\.");
  dies([&] { passes.me_fmul(8, 2, 16, r, r, buffer.data(), 127, none, 1, nullptr, nullptr); },
       "fpb_t::me_fmul\\(\\): Buffer is not large enough\\.");
  dies([&] { passes.me_fsqr(8, 2, 2, r, r, buffer.data(), 512, none, 1, nullptr, nullptr); },
       "Insufficient Iterations \\(it < 4\\)");
  dies([&] { passes.forward_pass_L(8, 6, 2, r, buffer.data(), 60, none, 1, nullptr, nullptr); },
       "fpb_t::get_buffer_L\\(\\): Buffer is not large enough\\.");
  EXPECT_EQ(passes.calls, 0);
}
