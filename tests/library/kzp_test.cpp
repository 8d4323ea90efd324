// The library's flat interface: results of the entry points against known
// values, the size queries against the operations that rely on them, texts,
// frameworks and the errors that come back as results.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "library/kzp.h"
#include "platform/exceptions.h"

namespace {

using u32 = uint32_t;
using u64 = uint64_t;

// The records and entry points of one word size under common names.
template <typename W>
struct Api;
#define KZP_API(W, S)                                                                                                  \
  template <>                                                                                                          \
  struct Api<W> {                                                                                                      \
    using BasicInt = kzp_BasicInt_##S;                                                                                 \
    using BigInt = kzp_BigInt_##S;                                                                                     \
    using BigFloat = kzp_BigFloat_##S;                                                                                 \
    static constexpr auto basic_add_ip = kzp_BasicInt_add_ip_##S;                                                      \
    static constexpr auto basic_set_add = kzp_BasicInt_set_add_##S;                                                    \
    static constexpr auto basic_sqrB = kzp_BasicInt_set_sqrB_##S;                                                      \
    static constexpr auto basic_mulB = kzp_BasicInt_set_mulB_##S;                                                      \
    static constexpr auto basic_to_string = kzp_BasicInt_to_string_##S;                                                \
    static constexpr auto int_set_u64 = kzp_BigInt_set_u64_##S;                                                        \
    static constexpr auto int_set_words = kzp_BigInt_set_words_##S;                                                    \
    static constexpr auto int_shl = kzp_BigInt_shl_##S;                                                                \
    static constexpr auto int_shr = kzp_BigInt_shr_##S;                                                                \
    static constexpr auto int_mul_uW = kzp_BigInt_mul_uW_##S;                                                          \
    static constexpr auto int_set_mul_uW = kzp_BigInt_set_mul_uW_##S;                                                  \
    static constexpr auto int_set_mul = kzp_BigInt_set_mul_##S;                                                        \
    static constexpr auto int_set_sqr = kzp_BigInt_set_sqr_##S;                                                        \
    static constexpr auto int_mul_scratch = kzp_BigInt_mul_scratch_##S;                                                \
    static constexpr auto int_dec_size = kzp_BigInt_dec_size_##S;                                                      \
    static constexpr auto int_to_dec = kzp_BigInt_to_dec_##S;                                                          \
    static constexpr auto int_hex_size = kzp_BigInt_hex_size_##S;                                                      \
    static constexpr auto int_to_hex = kzp_BigInt_to_hex_##S;                                                          \
    static constexpr auto float_set_u64 = kzp_BigFloat_set_u64_##S;                                                    \
    static constexpr auto float_shl = kzp_BigFloat_shl_##S;                                                            \
    static constexpr auto float_set_mul = kzp_BigFloat_set_mul_##S;                                                    \
    static constexpr auto float_mul_scratch = kzp_BigFloat_mul_scratch_##S;                                            \
    static constexpr auto float_dec_size = kzp_BigFloat_dec_size_##S;                                                  \
    static constexpr auto rcp = kzp_rcp_##S;                                                                           \
    static constexpr auto rcp_size = kzp_rcp_size_##S;                                                                 \
    static constexpr auto div = kzp_div_##S;                                                                           \
    static constexpr auto div_size = kzp_div_size_##S;                                                                 \
    static constexpr auto invsqrt = kzp_invsqrt_##S;                                                                   \
    static constexpr auto invsqrt_size = kzp_invsqrt_size_##S;                                                         \
    static constexpr auto pow_uL = kzp_pow_uL_##S;                                                                     \
    static constexpr auto pow_uL_size = kzp_pow_uL_size_##S;                                                           \
    static constexpr auto pow_sL = kzp_pow_sL_##S;                                                                     \
    static constexpr auto pow_sL_size = kzp_pow_sL_size_##S;                                                           \
    static constexpr auto ram_mul = kzp_RamMul_mul_##S;                                                                \
    static constexpr auto ram_memory = kzp_RamMul_memory_##S;                                                          \
  };
KZP_API(u32, u32)
KZP_API(u64, u64)

template <typename W>
constexpr unsigned BITS = sizeof(W) * 8;
template <typename W>
constexpr W ONES = (W) ~(W)0;

// The largest product these tests ask of each word size: corvo's stay inside
// its Karatsuba row (under 6,400 bits), where qemu runs them quickly.
template <typename W>
size_t reach() {
  return sizeof(void*) == 4 ? 5120 / BITS<W> : 16384;
}

// A MulContext over exactly the scratch bytes asked for.
struct Ctx {
  std::vector<u64> area;
  kzp_MulContext c{};
  Ctx(u64 bytes, u64 table_bits) {
    area.resize(bytes / 8 + 9);
    char* p = reinterpret_cast<char*>(area.data());
    p += (64 - (reinterpret_cast<uintptr_t>(p) & 63)) & 63;
    c.tables = kzp_get_tables(table_bits);
    c.framework = kzp_get_framework();
    c.tasks = 1;
    c.scratch = p;
    c.scratch_bytes = (size_t)bytes;
  }
};

template <typename W>
std::string to_text(typename Api<W>::BasicInt x) {
  kzp_text t{0, nullptr, nullptr};
  EXPECT_EQ(Api<W>::basic_to_string(&t, &x), 0);
  std::string s(t.chars, t.length);
  kzp_text_destroy(&t);
  return s;
}

template <typename W>
class Library : public ::testing::Test {};
using WordTypes = ::testing::Types<u32, u64>;
TYPED_TEST_SUITE(Library, WordTypes);

TYPED_TEST(Library, IntegerEntryPointsReturnZeroAndTheirValues) {
  using W = TypeParam;
  using A = Api<W>;
  // (W - 1) + (W - 1) = {W - 2, 1}, hashes added.
  W a[3] = {ONES<W>}, b[1] = {ONES<W>};
  typename A::BasicInt X{a, 1, 5, 3}, Y{b, 1, 7, 1};
  EXPECT_EQ(A::basic_add_ip(&X, &Y), 0);
  EXPECT_EQ(X.L, 2u);
  EXPECT_EQ(a[0], (W)(ONES<W> - 1));
  EXPECT_EQ(a[1], (W)1);
  EXPECT_EQ(X.hash, 12u);
  // 2^(2w) - 2^(w+1) + 1 = (2^w - 1)^2 through the square and the product.
  W s[4];
  typename A::BasicInt Z{s, 0, 0, 4};
  EXPECT_EQ(A::basic_sqrB(&Z, &Y), 0);
  EXPECT_EQ(Z.L, 2u);
  EXPECT_EQ(s[0], (W)1);
  EXPECT_EQ(s[1], (W)(ONES<W> - 1));
  EXPECT_EQ(Z.hash, 49u);
  EXPECT_EQ(A::basic_mulB(&Z, &X, &Y), 0);
  EXPECT_EQ(Z.hash, 84u);
  EXPECT_EQ(A::basic_set_add(&Z, &X, &Y), 0);
  EXPECT_EQ(Z.hash, 19u);

  // BigInt: 10^30 from words by word products, shifted left and back right.
  W buf[8];
  typename A::BigInt I{buf, 0, 1, buf, 8};
  EXPECT_EQ(A::int_set_u64(&I, 1), 0);
  for (int k = 0; k < 30; k++) EXPECT_EQ(A::int_mul_uW(&I, 10), 0);
  EXPECT_EQ(to_text<W>({I.T, I.L, 0, I.AL}), "1000000000000000000000000000000");
  EXPECT_EQ(A::int_shl(&I, 77), 0);
  EXPECT_EQ(A::int_shr(&I, 78), 0);
  EXPECT_EQ(to_text<W>({I.T, I.L, 0, I.AL}), "500000000000000000000000000000");
  // -5 >> 1 = -2
  EXPECT_EQ(A::int_set_u64(&I, 5), 0);
  I.sign = 0;
  EXPECT_EQ(A::int_shr(&I, 1), 0);
  EXPECT_EQ(I.L, 1u);
  EXPECT_EQ(I.T[0], (W)2);
  EXPECT_EQ(I.sign, 0);
  // Nothing to do still answers 0: shifts by 0, products with zero.
  EXPECT_EQ(A::int_shr(&I, 0), 0);
  EXPECT_EQ(A::int_shl(&I, 0), 0);
  typename A::BigInt Zero{buf + 4, 0, 1, buf + 4, 4};
  EXPECT_EQ(A::int_mul_uW(&Zero, 9), 0);
  EXPECT_EQ(A::int_set_mul_uW(&Zero, &I, 0), 0);
  EXPECT_EQ(Zero.L, 0u);
  EXPECT_EQ(Zero.sign, 1);

  // BigFloat: 1 shifted by -1 bit is half a word at exponent -1.
  typename A::BigFloat F{buf, 0, 0, 1, buf, 8};
  EXPECT_EQ(A::float_set_u64(&F, 1), 0);
  EXPECT_EQ(A::float_shl(&F, -1), 0);
  EXPECT_EQ(F.exp, -1);
  EXPECT_EQ(F.L, 1u);
  EXPECT_EQ(F.T[0], (W)1 << (BITS<W> - 1));
  EXPECT_EQ(A::float_shl(&F, 0), 0);
}

// An error comes back as the entry point's result, its text kept for the
// caller; nothing is written.
TYPED_TEST(Library, ErrorsReturnTheirCodeAndText) {
  using W = TypeParam;
  using A = Api<W>;
  W buf[2] = {ONES<W>, 0};
  typename A::BigInt I{buf, 1, 1, buf, 1};
  EXPECT_EQ(A::int_mul_uW(&I, 3), KZP_ERROR);
  EXPECT_EQ(kzp_error_code(), 1);
  EXPECT_NE(std::string(kzp_error_message()).find("Buffer is too small."), std::string::npos);
  EXPECT_NE(std::string(kzp_error_message()).find("BigInt::mul_uW()"), std::string::npos);
  EXPECT_EQ(buf[0], ONES<W>);
  EXPECT_EQ(buf[1], (W)0);
  EXPECT_EQ(I.L, 1u);
}

TYPED_TEST(Library, TextsReleaseTheBlockTheyHeld) {
  using W = TypeParam;
  using A = Api<W>;
  static int released = 0;
  released = 0;
  kzp_text t{3, static_cast<char*>(std::malloc(4)), [](char* p) {
               released++;
               std::free(p);
             }};
  W one[1] = {7};
  typename A::BasicInt X{one, 1, 7, 1};
  EXPECT_EQ(A::basic_to_string(&t, &X), 0);
  EXPECT_EQ(released, 1);
  EXPECT_STREQ(t.chars, "7");
  EXPECT_EQ(t.length, 1u);
  // The block the library made goes back through the library's release.
  EXPECT_EQ(A::basic_to_string(&t, &X), 0);
  EXPECT_EQ(released, 1);
  kzp_text_destroy(&t);
  EXPECT_EQ(t.chars, nullptr);
}

TYPED_TEST(Library, IntegerTextsFitTheirSizeQueries) {
  using W = TypeParam;
  using A = Api<W>;
  // 2^(3w) + 1 in decimal and hexadecimal.
  W w[4] = {1, 0, 0, 1};
  typename A::BigInt X{w, 4, 1, w, 4};
  u64 chars = 0, mem = 0;
  EXPECT_EQ(A::int_dec_size(&chars, &mem, 4, 1), 0);
  Ctx c(mem, 64 * 64);
  std::vector<char> buffer(chars, 'x');
  char* text = nullptr;
  EXPECT_EQ(A::int_to_dec(&c.c, &text, buffer.data(), &X), 0);
  const char* want =
      sizeof(W) == 8 ? "6277101735386680763835789423207666416102355444464034512897" : "79228162514264337593543950337";
  EXPECT_STREQ(text, want);
  EXPECT_GE(text, buffer.data());
  EXPECT_LT(text + std::strlen(text), buffer.data() + buffer.size());
  EXPECT_EQ(A::int_hex_size(&chars, 4), 0);
  EXPECT_EQ(chars, 8 * sizeof(W) + 26);
  std::vector<char> hex(chars, 'x');
  EXPECT_EQ(A::int_to_hex(&text, hex.data(), &X), 0);
  std::string h(text);
  EXPECT_NE(h.find(std::string("1") + std::string(6 * sizeof(W) - 1, '0') + "1"), std::string::npos) << h;
}

TYPED_TEST(Library, NewtonFunctionsRunInTheSizesTheyReport) {
  using W = TypeParam;
  using A = Api<W>;
  const size_t p = sizeof(void*) == 4 ? 6 : 40;
  u64 zw = 0, sw = 0, mem = 0;
  auto run = [&](auto&& op) {
    std::vector<W> z(zw, 0x5a), s(sw, 0x5a);
    Ctx c(mem, BITS<W> * (2 * p + 16));
    typename A::BigFloat Z{z.data(), 0, 0, 1, z.data(), (size_t)zw};
    op(c.c, Z, s.data());
    EXPECT_LE(Z.L, (size_t)zw);
    return std::vector<W>(Z.T, Z.T + Z.L);
  };
  // 1/3 = 0.5555... in hexadecimal, to p words.
  W three[1] = {3};
  typename A::BigFloat T3{three, 1, 0, 1, three, 1};
  EXPECT_EQ(A::rcp_size(&zw, &sw, &mem, p, 1), 0);
  EXPECT_EQ(zw, p + 3);
  EXPECT_EQ(sw, p + 6);
  auto r = run(
      [&](kzp_MulContext& c, typename A::BigFloat& Z, W* s) { EXPECT_EQ(A::rcp(&c, &Z, &T3, p, s, sw, nullptr), 0); });
  ASSERT_GE(r.size(), p);
  for (size_t i = r.size() - p; i < r.size(); i++) EXPECT_EQ(r[i], (W)(ONES<W> / 3)) << i;
  // 2/3 by division.
  W two[1] = {2};
  typename A::BigFloat T2{two, 1, 0, 1, two, 1};
  EXPECT_EQ(A::div_size(&zw, &sw, &mem, p, 1), 0);
  EXPECT_EQ(zw, p + 2);
  r = run([&](kzp_MulContext& c, typename A::BigFloat& Z, W* s) {
    EXPECT_EQ(A::div(&c, &Z, &T2, &T3, p, s, sw, nullptr), 0);
  });
  ASSERT_GE(r.size(), p);
  for (size_t i = r.size() - p + 1; i < r.size(); i++) EXPECT_EQ(r[i], (W)(ONES<W> / 3 * 2)) << i;
  // 1/sqrt(4) = 1/2.
  EXPECT_EQ(A::invsqrt_size(&zw, &sw, &mem, p, 1), 0);
  EXPECT_EQ(zw, p + 4);
  EXPECT_EQ(sw, p + 7);
  r = run([&](kzp_MulContext& c, typename A::BigFloat& Z, W* s) {
    EXPECT_EQ(A::invsqrt(&c, &Z, 4, p, s, sw, nullptr), 0);
  });
  ASSERT_FALSE(r.empty());
  // the top word is 2^(w-1) and the rest within a unit of zero or all ones
  EXPECT_TRUE(r.back() == (W)1 << (BITS<W> - 1) || r.back() == (W)(((W)1 << (BITS<W> - 1)) - 1));
  // 3^40 exactly (fits two 64-bit words), and 3^-1 = 1/3.
  EXPECT_EQ(A::pow_uL_size(&zw, &mem, p, 1), 0);
  EXPECT_GE(zw, p + 3);
  r = run([&](kzp_MulContext& c, typename A::BigFloat& Z, W*) { EXPECT_EQ(A::pow_uL(&c, &Z, 3, 40, p, nullptr), 0); });
  W pw[4];
  typename A::BigInt P{pw, 0, 1, pw, 4};
  A::int_set_u64(&P, 1);
  for (int k = 0; k < 40; k++) A::int_mul_uW(&P, 3);
  EXPECT_EQ(r, std::vector<W>(P.T, P.T + P.L));
  EXPECT_EQ(A::pow_sL_size(&zw, &sw, &mem, p, 1), 0);
  r = run([&](kzp_MulContext& c, typename A::BigFloat& Z, W* s) {
    EXPECT_EQ(A::pow_sL(&c, &Z, 3, -1, p, s, sw, nullptr), 0);
  });
  ASSERT_GE(r.size(), p);
  for (size_t i = r.size() - p; i < r.size(); i++) EXPECT_EQ(r[i], (W)(ONES<W> / 3)) << i;
}

TYPED_TEST(Library, ProductScratchQueriesSufficeForTheirProducts) {
  using W = TypeParam;
  using A = Api<W>;
  const size_t na = std::min<size_t>(reach<W>() / 2 - 3, 3000), nb = na - 7;
  std::vector<W> a(na, ONES<W>), b(nb, ONES<W>), z(na + nb, 0);
  typename A::BigInt X{a.data(), na, 1, a.data(), na}, Y{b.data(), nb, 1, b.data(), nb};
  typename A::BigInt Z{z.data(), 0, 1, z.data(), na + nb};
  u64 bytes = 0;
  EXPECT_EQ(A::int_mul_scratch(&bytes, na, nb, 1), 0);
  {
    Ctx c(bytes, BITS<W> * (na + nb));
    EXPECT_EQ(A::int_set_mul(&Z, &c.c, &X, &Y), 0);
  }
  // (W^na - 1)(W^nb - 1) = W^(na+nb) - W^na - W^nb + 1
  ASSERT_EQ(Z.L, na + nb);
  EXPECT_EQ(z[0], (W)1);
  for (size_t i = 1; i < nb; i++) ASSERT_EQ(z[i], (W)0) << i;
  EXPECT_EQ(z[nb], ONES<W>);
  EXPECT_EQ(z[na], (W)(ONES<W> - 1));
  EXPECT_EQ(z[na + nb - 1], ONES<W>);
  // The registry's scratch for every product up to a length serves this one.
  EXPECT_EQ(A::ram_memory(&bytes, na + nb, 1), 0);
  {
    Ctx c(bytes, BITS<W> * (na + nb));
    std::vector<W> o(na + nb);
    EXPECT_EQ(A::ram_mul(&c.c, o.data(), a.data(), na, b.data(), nb), 0);
    EXPECT_EQ(o, z);
  }
  // A float product kept to p words.
  const size_t p = na / 2;
  typename A::BigFloat F{a.data(), na, 0, 1, a.data(), na}, G{b.data(), nb, -3, 0, b.data(), nb};
  std::vector<W> h(p + 2);
  typename A::BigFloat H{h.data(), 0, 0, 1, h.data(), p + 2};
  EXPECT_EQ(A::float_mul_scratch(&bytes, na, nb, p, 1), 0);
  Ctx c(bytes, BITS<W> * (na + nb));
  EXPECT_EQ(A::float_set_mul(&H, &c.c, &F, &G, p), 0);
  EXPECT_EQ(H.sign, 0);
  EXPECT_EQ(H.L, p + 2);
  EXPECT_EQ(H.exp, (int64_t)(na + nb) - 3 - (int64_t)(p + 2));
  // The top p + 2 words of the product lie above word na: all ones, but the
  // lowest, which lacks the carries of the words cut below the window.
  for (size_t i = 1; i < H.L; i++) ASSERT_EQ(h[i], ONES<W>) << i;
  EXPECT_GE(h[0], (W)(ONES<W> - 2));
}

// Task counts past what any plan can use (SIZE_MAX from a caller that means
// "as many as there are") are answered at once, as the largest useful count:
// the same figures for each, and the figures serve a conversion run with that
// count. These queries once looped for ever on SIZE_MAX and SIZE_MAX - 1: an
// alarm ends the test instead.
TYPED_TEST(Library, SizeQueriesAnswerTaskCountsPastAnyPlan) {
  using W = TypeParam;
  using A = Api<W>;
  alarm(120);
  const size_t L = std::min<size_t>(reach<W>(), 2000);
  const size_t counts[] = {SIZE_MAX, SIZE_MAX - 1, (size_t)1 << (sizeof(size_t) * 8 - 1)};
  std::vector<std::vector<u64>> figures;
  for (size_t tasks : counts) {
    u64 c = 0, m = 0, fc = 0, fm = 0;
    ASSERT_EQ(A::int_dec_size(&c, &m, L, tasks), 0) << tasks << ": " << kzp_error_message();
    ASSERT_EQ(A::float_dec_size(&fc, &fm, 19 * L, tasks), 0) << tasks << ": " << kzp_error_message();
    figures.push_back({c, m, fc, fm});
  }
  EXPECT_EQ(figures[1], figures[0]);
  EXPECT_EQ(figures[2], figures[0]);
  const u64 chars = figures[0][0], mem = figures[0][1];
  // W^L - 1 in decimal with every task count, and with one task.
  std::vector<W> w(L, ONES<W>);
  typename A::BigInt X{w.data(), L, 1, w.data(), L};
  std::string text[2];
  for (int k = 0; k < 2; k++) {
    const size_t tasks = k == 0 ? SIZE_MAX : 1;
    u64 c = chars, m = mem;
    if (k == 1) {
      ASSERT_EQ(A::int_dec_size(&c, &m, L, 1), 0);
    }
    Ctx ctx(m, BITS<W> * 2 * L + 4096);
    ctx.c.tasks = tasks;
    std::vector<char> buffer(c);
    char* out = nullptr;
    ASSERT_EQ(A::int_to_dec(&ctx.c, &out, buffer.data(), &X), 0) << kzp_error_message();
    text[k] = out;
  }
  EXPECT_EQ(text[0], text[1]);
  EXPECT_GT(text[0].size(), BITS<W> * L * 3 / 10);
  alarm(0);
}

TEST(LibraryState, FrameworksAndContexts) {
  // The default framework runs tasks and ranges of the caller.
  std::atomic<u64> total{0};
  kzp_range_task t{[](void* u, uint64_t i) { static_cast<std::atomic<u64>*>(u)->fetch_add(i); }, &total};
  kzp_run_range(t, 10, 20);
  EXPECT_EQ(total.load(), 145u);
  int x = 0, y = 0;
  kzp_task a{[](void*u) { *static_cast<int*>(u) = 1; }, &x}, b{[](void*u) { *static_cast<int*>(u) = 2; }, &y};
  kzp_run_two(a, b);
  EXPECT_EQ(x + y, 3);

  // A handle destroys what it held through its deleter; an unknown key is
  // refused and leaves the handle as it was.
  static int deleted = 0;
  deleted = 0;
  kzp_framework_handle h{reinterpret_cast<kzp_framework*>(&deleted), [](kzp_framework*) { deleted++; }};
  EXPECT_EQ(kzp_make_framework(&h, "none"), 0);
  EXPECT_EQ(deleted, 1);
  ASSERT_NE(h.object, nullptr);
  EXPECT_NE(std::string(kzp_framework_name(h.object)), "");
  kzp_framework* old = kzp_get_framework();
  kzp_set_framework(h.object);
  EXPECT_EQ(kzp_get_framework(), h.object);
  total = 0;
  kzp_run_range(t, 0, 5);
  EXPECT_EQ(total.load(), 10u);
  EXPECT_EQ(kzp_framework_run_two(h.object, a, b), 0);
  kzp_set_framework(old);
  const kzp_framework_handle kept = h;
  EXPECT_NE(kzp_make_framework(&h, "no such framework"), 0);
  EXPECT_EQ(h.object, kept.object);
  EXPECT_EQ(kzp_framework_run_two(h.object, a, b), 0);
  h.deleter(h.object);

  // Splitting a context: tasks and scratch halved, the halves 64-byte aligned.
  alignas(64) static char area[1000];
  kzp_MulContext c{nullptr, nullptr, 5, area, 1000}, f{}, s{};
  EXPECT_EQ(kzp_split_context(&c, &f, &s), 448u);
  EXPECT_EQ(f.tasks, 3u);
  EXPECT_EQ(s.tasks, 2u);
  EXPECT_EQ(s.scratch, area + 448);
  // Either half may be the context itself; two halves over one record are refused.
  kzp_MulContext self = c;
  EXPECT_EQ(kzp_split_context(&self, &self, &s), 448u);
  EXPECT_EQ(self.tasks, 3u);
  EXPECT_EQ(s.tasks, 2u);
  EXPECT_EQ(s.scratch, area + 448);
  EXPECT_EQ(kzp_split_context(&c, &f, &f), SIZE_MAX);
  EXPECT_NE(std::string(kzp_error_message()).find("The destinations overlap."), std::string::npos);
  EXPECT_EQ(kzp_data_alignment(), 64);
  kzp_get_tables(4096);
  EXPECT_GE(kzp_get_table_capacity(), 4096u + 1024u);
}

}  // namespace
