// Carry propagation: residues modulo W^n + 1 against a plain big-integer
// reference, the chunked stream walk, and the wrap-around report.
#include "multiply/carry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kzp;
using Digits = std::vector<u32_t>;  // least significant first, fixed length

// Tiny big-integer helpers over n + 2 digits.
Digits from_words(const Digits& w, upL_t len) {
  Digits d(len, 0);
  std::copy(w.begin(), w.end(), d.begin());
  return d;
}
Digits modulus(upL_t n, upL_t len) {  // W^n + 1
  Digits m(len, 0);
  m[0] += 1;
  m[n] += 1;
  return m;
}
bool less(const Digits& a, const Digits& b) {
  for (upL_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return false;
}
void add(Digits& a, const Digits& b) {
  u64_t c = 0;
  for (upL_t i = 0; i < a.size(); i++) {
    u64_t t = (u64_t)a[i] + b[i] + c;
    a[i] = (u32_t)t;
    c = t >> 32;
  }
}
void sub(Digits& a, const Digits& b) {  // a >= b
  u64_t br = 0;
  for (upL_t i = 0; i < a.size(); i++) {
    u64_t t = (u64_t)a[i] - b[i] - br;
    a[i] = (u32_t)t;
    br = t >> 63;
  }
}
Digits small(u64_t v, upL_t len) {
  Digits d(len, 0);
  d[0] = (u32_t)v;
  d[1] = (u32_t)(v >> 32);
  return d;
}

// (words - carry) mod (W^n + 1), in [0, W^n].
Digits expected_residue(const Digits& words, s32_t carry) {
  const upL_t n = words.size(), len = n + 2;
  Digits v = from_words(words, len), m = modulus(n, len);
  if (carry < 0) {
    add(v, small((u64_t)(-(s64_t)carry), len));
    if (!less(v, m)) sub(v, m);
  } else {
    Digits c = small((u64_t)carry, len);
    if (less(v, c)) add(v, m);
    sub(v, c);
  }
  return v;
}

// The value that words plus the top flag stand for, reduced once.
Digits got_residue(const Digits& words, int flag) {
  const upL_t n = words.size(), len = n + 2;
  Digits v = from_words(words, len), m = modulus(n, len);
  v[n] += (u32_t)flag;
  if (!less(v, m)) sub(v, m);
  return v;
}

std::string quiet_call(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

struct WrapCase {
  Digits words;
  s32_t carry;
  Digits words_after;  // empty: only the residue is checked
  int flag;
};

const u32_t ONES = 0xFFFFFFFFu;

// Borrows of 0, 1 and 2 or more out of the top, carries out of the top.
std::vector<WrapCase> wrap_cases() {
  return {
      {{0, 0, 0}, 1, {0, 0, 0}, 1},            // -1 = W^n: zero words, flag set
      {{7, 0, 0}, 1, {6, 0, 0}, 0},            // the lowest word drops by one
      {{0, 0, 5}, 1, {ONES, ONES, 4}, 0},      // borrow runs up but stays inside
      {{ONES, ONES, ONES}, -1, {0, 0, 0}, 1},  // wraps to W^n
      {{ONES, ONES, ONES}, -2, {1, 0, 0}, 1},  // wraps past W^n: words plus W^n
      {{5, 0, 0}, -3, {8, 0, 0}, 0},           // a positive amount absorbed
      {{0, 0, 0}, 2, {ONES, ONES, ONES}, 0},   // -2 = W^n - 1
      {{1, 0, 0}, 3, {ONES, ONES, ONES}, 0},   // 1 - 3 = -2
      {{2, 0, 0}, 3, {0, 0, 0}, 1},            // 2 - 3 = -1 = W^n
      {{0, 0, 0}, INT32_MAX, {0x80000002u, ONES, ONES}, 0},
      {{9, 0, 0, 0}, 100, {0xFFFFFFA6u, ONES, ONES, ONES}, 0},
      {{0}, 1, {0}, 1},
      {{0}, 5, {0xFFFFFFFCu}, 0},
      {{ONES}, INT32_MIN, {0x7FFFFFFFu}, 1},
  };
}

TEST(WrapCarry, ResiduesModuloWnPlusOne) {
  for (const auto& c : wrap_cases()) {
    Digits w = c.words;
    int flag = 0;
    quiet_call([&] { flag = add_wrap_carry(w.data(), w.size(), c.carry); });
    EXPECT_EQ(got_residue(w, flag), expected_residue(c.words, c.carry)) << "carry " << c.carry;
    EXPECT_EQ(w, c.words_after) << "carry " << c.carry;
    EXPECT_EQ(flag, c.flag) << "carry " << c.carry;
  }
}

TEST(WrapCarry, RandomCarriesAgainstReference) {
  std::mt19937_64 rng(31);
  for (int k = 0; k < 3000; k++) {
    upL_t n = 1 + rng() % 6;
    Digits w(n);
    for (auto& x : w) {
      u64_t r = rng() % 4;
      x = r == 0 ? 0 : r == 1 ? ONES : r == 2 ? (u32_t)(rng() % 4) : (u32_t)rng();
    }
    s32_t carry = 0;
    while (carry == 0) carry = rng() % 2 ? (s32_t)(rng() % 9) - 4 : (s32_t)(u32_t)rng();
    Digits before = w;
    int flag = 0;
    quiet_call([&] { flag = add_wrap_carry(w.data(), n, carry); });
    ASSERT_EQ(got_residue(w, flag), expected_residue(before, carry)) << "n " << n << " carry " << carry;
    if (carry > 0) {
      // a subtraction always ends canonical: flag set only on zero words
      ASSERT_TRUE(flag == 0 || w == Digits(n, 0)) << "n " << n << " carry " << carry;
    }
  }
}

TEST(WrapCarry, NoWordsAndTheReportLine) {
  int flag = -1;
  std::string text = quiet_call([&] { flag = add_wrap_carry(nullptr, 0, -5); });
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(text, "Wrap-Around Carryout: -5\n");
}

// Products finishing on several threads report at once: every line whole.
TEST(WrapCarry, ReportsFromThreadsStayWhole) {
  constexpr int THREADS = 8, EACH = 200;
  std::string text = quiet_call([&] {
    std::vector<std::thread> pool;
    for (int t = 0; t < THREADS; t++) {
      pool.emplace_back([t] {
        Digits w(4, 0x12345678u);
        for (int i = 0; i < EACH; i++) add_wrap_carry(w.data(), w.size(), -(1000000 * (t + 1) + i));
      });
    }
    for (auto& th : pool) th.join();
  });
  std::istringstream lines(text);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    count++;
    ASSERT_EQ(line.rfind("Wrap-Around Carryout: -", 0), 0u) << line;
    std::string num = line.substr(23);
    ASSERT_FALSE(num.empty());
    ASSERT_EQ(num.find_first_not_of("0123456789"), std::string::npos) << line;
    ASSERT_EQ(num.size(), 7u) << line;
  }
  EXPECT_EQ(count, THREADS * EACH);
}

// ---- Streams ------------------------------------------------------------------

// An in-memory stand-in for a swap file that logs its transfers.
struct MemFile {
  Digits data;
  std::vector<std::pair<u64_t, upL_t>> reads, writes;
  void read(u64_t offset, upL_t bytes, void* buffer) {
    reads.push_back({offset, bytes});
    ASSERT_LE(offset + bytes, data.size() * 4);
    std::memcpy(buffer, (const char*)data.data() + offset, bytes);
  }
  void write(u64_t offset, upL_t bytes, const void* buffer) {
    writes.push_back({offset, bytes});
    ASSERT_LE(offset + bytes, data.size() * 4);
    std::memcpy((char*)data.data() + offset, buffer, bytes);
  }
};
struct MemRef {
  MemFile* file;
  u64_t offset;
};

TEST(StreamCarry, ChunksAndResults) {
  std::vector<u32_t> buffer(100);
  {  // no carry: no I/O
    MemFile f{Digits(10, 3), {}, {}};
    EXPECT_EQ(add_carry_S(MemRef{&f, 0}, 10, buffer.data(), 100, 0), 0);
    EXPECT_TRUE(f.reads.empty() && f.writes.empty());
  }
  {  // no words: the carry comes back
    MemFile f{Digits(10, 3), {}, {}};
    EXPECT_EQ(add_carry_S(MemRef{&f, 0}, 0, buffer.data(), 100, -1), -1);
    EXPECT_TRUE(f.reads.empty() && f.writes.empty());
  }
  {  // dies in the first word: one chunk of min(64, buffer, count)
    MemFile f{Digits(300, 3), {}, {}};
    EXPECT_EQ(add_carry_S(MemRef{&f, 8}, 290, buffer.data(), 100, 5), 0);
    EXPECT_EQ(f.data[2], 8u);
    ASSERT_EQ(f.reads.size(), 1u);
    EXPECT_EQ(f.reads[0], (std::pair<u64_t, upL_t>{8, 256}));
    EXPECT_EQ(f.writes, f.reads);
    MemFile g{Digits(300, 3), {}, {}};
    EXPECT_EQ(add_carry_S(MemRef{&g, 0}, 20, buffer.data(), 10, 5), 0);
    EXPECT_EQ(g.reads, (decltype(g.reads){{0, 40}}));
  }
  {  // runs through everything: chunks 64, 100, 100, 36, carry left
    MemFile f{Digits(302, ONES), {}, {}};
    f.data[0] = 77;
    f.data[301] = 77;
    EXPECT_EQ(add_carry_S(MemRef{&f, 4}, 300, buffer.data(), 100, 1), 1);
    EXPECT_EQ(Digits(f.data.begin() + 1, f.data.end() - 1), Digits(300, 0));
    EXPECT_EQ(f.data[0], 77u);
    EXPECT_EQ(f.data[301], 77u);
    EXPECT_EQ(f.reads, (decltype(f.reads){{4, 256}, {260, 400}, {660, 400}, {1060, 144}}));
    EXPECT_EQ(f.writes, f.reads);
  }
  {  // a borrow through zeros stops inside
    MemFile f{Digits(200, 0), {}, {}};
    f.data[150] = 9;
    EXPECT_EQ(add_carry_S(MemRef{&f, 0}, 200, buffer.data(), 100, -1), 0);
    EXPECT_EQ(Digits(f.data.begin(), f.data.begin() + 150), Digits(150, ONES));
    EXPECT_EQ(f.data[150], 8u);
    EXPECT_EQ(f.data[151], 0u);
  }
}

// The stream form gives exactly what the in-memory form gives, with buffers
// smaller than the words.
TEST(StreamCarry, WrapMatchesInMemory) {
  std::mt19937_64 rng(37);
  std::vector<u32_t> buffer(3);
  auto cases = wrap_cases();
  for (int k = 0; k < 500; k++) {
    upL_t n = 1 + rng() % 9;
    Digits w(n);
    for (auto& x : w) x = rng() % 2 ? 0 : rng() % 2 ? ONES : (u32_t)rng();
    s32_t carry = 0;
    while (carry == 0) carry = (s32_t)(rng() % 7) - 3;
    cases.push_back({w, carry, {}, 0});
  }
  for (const auto& c : cases) {
    const upL_t n = c.words.size();
    Digits mem = c.words;
    MemFile f{Digits(n + 2, 0xA5A5A5A5u), {}, {}};
    std::copy(c.words.begin(), c.words.end(), f.data.begin() + 1);
    int flag_mem = 0, flag_stream = 0;
    quiet_call([&] {
      flag_mem = add_wrap_carry(mem.data(), n, c.carry);
      flag_stream = add_wrap_carry_S(MemRef{&f, 4}, n, c.carry, buffer.data(), buffer.size());
    });
    EXPECT_EQ(got_residue(mem, flag_mem), expected_residue(c.words, c.carry)) << "carry " << c.carry;
    EXPECT_EQ(flag_stream, flag_mem) << "carry " << c.carry;
    EXPECT_EQ(Digits(f.data.begin() + 1, f.data.end() - 1), mem) << "carry " << c.carry;
    EXPECT_EQ(f.data.front(), 0xA5A5A5A5u);
    EXPECT_EQ(f.data.back(), 0xA5A5A5A5u);
  }
}

}  // namespace
