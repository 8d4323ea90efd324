// Word streams over swap storage: products by a word (with the disk transfers
// overlapping the arithmetic), carries and word sums that ripple upward.
#include <algorithm>
#include <atomic>
#include <semaphore>
#include "multiply/carry.h"
#include "numbers/swap_float.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/console/status_line.h"
#include "platform/parallel/threads.h"
#include "platform/word_mul.h"

namespace kzp {

namespace {

// words[0 .. n) = words * w + carry; returns the carry out.
u64_t mul_block(u64_t* words, upL_t n, u64_t w, u64_t carry) {
  for (upL_t i = 0; i < n; i++) {
    u64_t hi;
    u64_t lo = mul_wide(words[i], w, hi);
    lo += carry;
    carry = hi + (lo < carry);
    words[i] = lo;
  }
  return carry;
}

// The one worker of a stream: it multiplies the block it is handed, in
// place, and keeps the carry from block to block.
class MulWorker : public BasicAction {
 public:
  u64_t* words = nullptr;
  upL_t n = 0;
  u64_t w;
  u64_t carry;

  MulWorker(u64_t multiplier, u64_t carry_in) : w(multiplier), carry(carry_in) { thread_.start(0, *this, 0); }
  ~MulWorker() {
    stop_ = true;
    start_.release();
    thread_.wait();
  }
  // Hands over one block; finish() waits for it.
  void multiply(u64_t* block, upL_t count) {
    words = block;
    n = count;
    start_.release();
  }
  void finish() { done_.acquire(); }

  void run(u64_t) override {
    for (;;) {
      start_.acquire();
      if (stop_) return;
      carry = mul_block(words, n, w, carry);
      done_.release();
    }
  }

 private:
  // Two releases may stand: a block and the stop of an unwinding caller.
  std::counting_semaphore<2> start_{0};
  std::binary_semaphore done_{0};
  std::atomic<bool> stop_{false};
  Threads::Thread thread_;
};

}  // namespace

u64_t swap_mul_uW_stream(SwapRef position, upL_t n, u64_t w, u64_t carry, u64_t* buffer, upL_t d, StatusLine* status) {
  return swap_mul_uW_stream(position, position, n, w, carry, buffer, d, status);
}

u64_t swap_mul_uW_stream(SwapRef src, SwapRef dst, upL_t n, u64_t w, u64_t carry, u64_t* buffer, upL_t d,
                         StatusLine* status) {
  if (n == 0) return carry;
  const upL_t g = std::min<upL_t>(n, d) / 2;
  if (n < 16 || g == 0) {
    const upL_t m = (n - 1) / d + 1;
    for (upL_t i = 0; i < m; i++) {
      StatusScope scope(status);
      scope.push_fraction(i, m, 'G', 1);
      const upL_t k = std::min(d, n - i * d);
      src.file->read(src.offset, 8 * u64_t(k), buffer);
      carry = mul_block(buffer, k, w, carry);
      dst.file->write(dst.offset, 8 * u64_t(k), buffer);
      src.offset += 8 * u64_t(k);
      dst.offset += 8 * u64_t(k);
    }
    return carry;
  }

  // Two halves: the worker multiplies block t in one while block t - 1 is
  // written from the other and block t + 1 read into it.
  const upL_t m = (n - 1) / g + 1;
  auto words_of = [&](upL_t t) { return t + 1 == m ? n - t * g : g; };
  auto half = [&](upL_t t) { return buffer + (t % 2) * g; };
  auto read = [&](upL_t t) { src.file->read(src.offset + 8 * u64_t(t) * g, 8 * u64_t(words_of(t)), half(t)); };
  auto write = [&](upL_t t) { dst.file->write(dst.offset + 8 * u64_t(t) * g, 8 * u64_t(words_of(t)), half(t)); };
  MulWorker worker(w, carry);
  read(0);
  for (upL_t t = 0; t < m; t++) {
    StatusScope scope(status);
    scope.push_fraction(t, m, 'G', 1);
    worker.multiply(half(t), words_of(t));
    if (t > 0) write(t - 1);
    if (t + 1 < m) read(t + 1);
    worker.finish();
  }
  {
    StatusScope scope(status);
    scope.push_fraction(m, m, 'G', 1);
    write(m - 1);
  }
  return worker.carry;
}

int add_carry_S(SwapRef position, upL_t n, u64_t* buffer, upL_t d, s32_t carry) {
  // The carry routine of the products, over twice as many 32-bit words.
  return add_carry_S(position, 2 * n, reinterpret_cast<u32_t*>(buffer), 2 * d, carry);
}

void SwapFloatO::mul_uW(const SwapMulContext& ctx, u64_t w) {
  if (L == 0 || w == 1) return;
  if (L >= AL) {
    Console::print_u(AL);
    Console::print("  ");
    Console::print_u(L);
    assertion_failure("Invalid Function Parameters:   ", "", "");
  }
  const u64_t carry = swap_mul_uW_stream(T, L, w, 0, ctx.buffer(), ctx.buffer_words(), ctx.status);
  if (carry != 0) {
    T.file->write(T.offset + 8 * u64_t(L), 8, &carry);
    L++;
  }
}

void SwapFloatO_mul_uW_S(SwapFloatO& result, const SwapMulContext& ctx, const std::string& name, const SwapFloat& X,
                         u64_t w) {
  if (X.L == 0) {
    result = SwapFloatO(*ctx.descriptor, name);
    return;
  }
  std::unique_ptr<SwapFile> file = ctx.descriptor->make_swapfile_u64(X.L + SWAPFLOAT_MALLOC_EXTRA, name);
  SwapFloatO local(file, X.L + SWAPFLOAT_MALLOC_EXTRA, X.L, X.exp);
  local.sign = X.sign;
  const u64_t carry = swap_mul_uW_stream(X.T, local.T, X.L, w, 0, ctx.buffer(), ctx.buffer_words(), ctx.status);
  if (carry != 0) {
    local.T.file->write(local.T.offset + 8 * u64_t(X.L), 8, &carry);
    local.L++;
  }
  result = std::move(local);
}

}  // namespace kzp
