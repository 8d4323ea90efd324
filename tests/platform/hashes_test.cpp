/*
 * Checks SHA-256 and SHA-512 against published digests, uneven feeding and padding-boundary
 * lengths, along with the byte-swap and rotate helpers. It then checks the residues modulo 2^61 -
 * 1 of word arrays, digit arrays and products against slow bitwise references that never come near
 * overflow. Each digest runs init, update, final in that order and reads the result from the
 * state's h array.
 */
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include "platform/hashes/hash61.h"
#include "platform/hashes/hashes.h"

using namespace kzp;

namespace {

// Runs one whole message through init, a single update and final, then formats the state's h words
// as hex.
std::string sha256_of(const void* p, upL_t n) {
  Sha256State s;
  sha256_init(s);
  sha256_update(s, p, n);
  sha256_final(s);
  return sha256_hex(s.h);
}
std::string sha512_of(const void* p, upL_t n) {
  Sha512State s;
  sha512_init(s);
  sha512_update(s, p, n);
  sha512_final(s);
  return sha512_hex(s.h);
}

struct Digests {
  std::string message;
  const char* sha256;
  const char* sha512;
};

// The FIPS 180-4 example messages.
const Digests STANDARD[] = {
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
     "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
     "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c335"
     "96fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
     "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1",
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
     "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
};

TEST(Sha, StandardMessages) {
  for (const Digests& d : STANDARD) {
    SCOPED_TRACE(d.message);
    EXPECT_EQ(sha256_of(d.message.data(), d.message.size()), d.sha256);
    EXPECT_EQ(sha512_of(d.message.data(), d.message.size()), d.sha512);
  }
}

// 997 is not a multiple of 64 or 128, so the pieces keep crossing block boundaries: 1003 pieces of
// 997 make 999991 bytes, and a last piece of 9 completes the million.
TEST(Sha, MillionAsFedInUnevenPieces) {
  std::string chunk(997, 'a');
  Sha256State s256;
  Sha512State s512;
  sha256_init(s256);
  sha512_init(s512);
  for (upL_t left = 1000000; left > 0;) {
    // Only the last round is short: 9 bytes once 999991 have been fed.
    upL_t n = left < chunk.size() ? left : chunk.size();
    sha256_update(s256, chunk.data(), n);
    sha512_update(s512, chunk.data(), n);
    left -= n;
  }
  sha256_final(s256);
  sha512_final(s512);
  // After final, length still equals the total bytes fed across all updates.
  EXPECT_EQ(s256.length, 1000000u);
  EXPECT_EQ(sha256_hex(s256.h), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(sha512_hex(s512.h),
            "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
            "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b");
}

// Lengths around the padding limits (55/56 bytes for one or two final blocks
// of SHA-256, 111/112 for SHA-512, whole blocks). Expected digests come from
// an independent implementation.
TEST(Sha, PaddingBoundaries) {
  struct Case {
    upL_t n;
    const char* sha256;
    const char* sha512;
  };
  const Case cases[] = {
      {1, "ca358758f6d27e6cf45272937977a748fd88391db679ceda7dc7bf1f005ee879",
       "365d11a1dfe610b60efa996136d37ab8afd2715b8c6bc2850dc5e6005b702bb9f59b0f306ecb2c43ee44c429967d45843524eb2f7c16aab"
       "9bde142ee268b51c6"},
      {55, "8aa994584139d128848eeebc4e815639ba5ab6e6e39574195a63ac4f14f7c43b",
       "330eb5e81b4d722cae1e0efbf883efb180c3e346d2b3b797dafc90409583ed35af65dc2d7974a353f0c21663e196b60d3ee5a2c70c50b7b"
       "3bccdb93a5dbce6bf"},
      {56, "ad574708f75c044c9b85de64cb568ee7711ff4f36448c6242f053ba8f6cc2b63",
       "1b5b63bfd5420b2dc480abce3dbdb3e19e5f9d4fabffba7764883937eaae878a55362c938c141712c44c3076c3fabb2c60814c2994c311c"
       "33049a8d6de2a8898"},
      {63, "280ed3e8ff1df845b2e7dfe6ac6cee817bef20e783cc65abc41b818b4d2fe076",
       "b16f76c30db64b5ee1ef166d2d37e13ff6cee9fd88bae9ba283cd58e0a2133b220a76db56279406461f84ce2cffd1d116d38fd9f38fc5df"
       "18770a987ff695499"},
      {64, "c6ab9724ade5b6a7a1edfffb12f3aa9181351355af8fd08c919952ad211339dd",
       "4c7aba3659929c4fd87604c532a3b5f174d0626b2d661dbbbfac76c97a49a5a7789d2c68324c754f66bf629fa72054f334feaad8b1cf4c8"
       "85ae03a1e634afc18"},
      {65, "788367c73c7ddf4c53f65e68cc0d943e6227ab55b0e78ba63ace822b1c6301c0",
       "31ad8ce60482e91ec7f83455c280f2dbb4940a400795ae90815bc86891210ebe07b51995eb2d123d6a55a79a998e20cc07716aea7848f6c"
       "955b4a4bf14ad0b0a"},
      {111, "dd1413178fb627f9abbc041ffe39c44aa7aaa0e2e6d2ca5c4528ac7073a2da45",
       "da780d8338a8a920ceb6892cb4ecbb0cc0c66956269aadd5dd0f48790a00857bd975890f3b2955a317738cc7a770820c29f922ffbc22020"
       "f1909d594cc987d1b"},
      {112, "a65c92dac124062d0ab951a42773cb04fc98d1d4bf8897b176f8cff3509d379e",
       "053182f7fa4e59f8636e415a77ed4fdc650f0a43834c9d35adf899599c3ab9c4153f02ff50bd01888060cd36a6fa12d9db242fc35164c80"
       "135613514186d5843"},
      {119, "3d610547d68216dedf7435a4fb6260353911f6b3fd3f18805ddb8be285d726fe",
       "c6203c98db894a187e332570d8b0c317766be115afc7afa530e00ef42f2aa7492a7a4bba9b81762cf2a635c9bd22bde8fd85868d1214e48"
       "ae057cd7b69fdd7ff"},
      {127, "192409cd280e14b743642ad1343fbd3e82d9305de72c078117745a679210cc3d",
       "a7a75593826fd37d4e60f6101eabb9f8ab1cf4d5319ebc805266d5da8deb5097de1a235fc5d9d3d73c50ac100ffc75089fb454674ab6123"
       "2091bd19cbdc67396"},
      {128, "cc548ca2dec1f6fe4f58b2e27aa9c7521607df1130d140b55a4dad0665302356",
       "df007a08f3aaae47e0c92ef840ecd43645ae6098c819f2a4a66174ef1cd49e5c6dfccf0616895e570b7564af641de5863dff9f89c752913"
       "d30cf0ecf678e1635"},
      {129, "81e89a7b2911aaa7795f9e3d4910cb47d6cd2b00d83b8399481527261a1a7519",
       "a10ea769b79831bca33e9efb29fc501ded6e9c88885d079acb76eecaa8ac58d68bdc7e00103053e1519352c0d064c87accc3d553a6039de"
       "cc2c4f1e7667eef79"},
      {1000, "5097e7d587352f5097062ae679f37bda5802d9f875aba14c8cb4d1a188ada179",
       "b41d42e106eca6bf57123566b7ed1550c37d33af23afbfa8e302dfd44c988b3003a26b4140ef42f535e66ea424e7c4a31616307269e6d52"
       "0a6508f726da23d0a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<u8_t> m(c.n);
    // Bytes follow i * 31 + 7 truncated to 8 bits; for example, i = 9 gives 286, stored as 30.
    for (upL_t i = 0; i < c.n; i++) m[i] = (u8_t)(i * 31 + 7);
    EXPECT_EQ(sha256_of(m.data(), m.size()), c.sha256);
    EXPECT_EQ(sha512_of(m.data(), m.size()), c.sha512);
  }
}

// Copying h into a plain array must keep the digest, so the hex of the copy matches the "abc"
// vector.
TEST(Sha, DigestCopies) {
  Sha256State a;
  sha256_init(a);
  sha256_update(a, "abc", 3);
  sha256_final(a);
  u32_t h256[8] = {};
  copy_digest256(a.h, h256);
  EXPECT_EQ(sha256_hex(h256), STANDARD[0].sha256);

  Sha512State b;
  sha512_init(b);
  sha512_update(b, "abc", 3);
  sha512_final(b);
  u64_t h512[8] = {};
  copy_digest512(b.h, h512);
  EXPECT_EQ(sha512_hex(h512), STANDARD[0].sha512);
}

TEST(BitHelpers, SwapsAndRotations) {
  EXPECT_EQ(bswap32(0x01020304u), 0x04030201u);
  EXPECT_EQ(bswap64(0x0102030405060708ull), 0x0807060504030201ull);
  EXPECT_EQ(rotr32(0x12345678u, 0), 0x12345678u);
  // Rotation counts act modulo the word width: 32 leaves the value as it is, and 33 acts as 1, so
  // 1 becomes the top bit.
  EXPECT_EQ(rotr32(0x12345678u, 32), 0x12345678u);
  EXPECT_EQ(rotr32(0x12345678u, 4), 0x81234567u);
  EXPECT_EQ(rotr32(1u, 33), 0x80000000u);
  EXPECT_EQ(rotr64(1ull, 0), 1ull);
  // For 64 bits, 65 acts as 1, so 1 moves to bit 63.
  EXPECT_EQ(rotr64(1ull, 65), 0x8000000000000000ull);
  EXPECT_EQ(rotr64(0x0123456789abcdefull, 8), 0xef0123456789abcdull);
}

// ---- residues modulo 2^61 - 1 ----

const u64_t M = HASH61_MOD;

// Independent references: the value is fed in bit by bit (h = 2h + bit mod M,
// never near overflow), and products are sums of doublings.
u64_t naive_push_bits(u64_t h, u64_t value, int bits) {
  // With h below M, 2h + 1 stays below 2M < 2^62, so one subtraction restores h < M; the caller
  // must pass h already below M.
  for (int b = bits - 1; b >= 0; b--) {
    h = 2 * h + ((value >> b) & 1);
    if (h >= M) h -= M;
  }
  return h;
}
// Doubles and adds from the top bit of b down; a is reduced first, so r + a stays below 2M and one
// subtraction is enough.
u64_t naive_mulmod(u64_t a, u64_t b) {
  u64_t r = 0;
  a %= M;
  for (int i = 63; i >= 0; i--) {
    r = 2 * r;
    if (r >= M) r -= M;
    if ((b >> i) & 1) {
      r += a;
      if (r >= M) r -= M;
    }
  }
  return r;
}
template <typename W>
u64_t naive_words(const std::vector<W>& w, u64_t start) {
  // The start goes in first as a full 64-bit value, so it ends up most significant, as in the GMP
  // reference.
  u64_t h = naive_push_bits(0, start, 64);
  // Counting down feeds the last word first, because the words are stored least significant first.
  for (upL_t i = w.size(); i-- > 0;) h = naive_push_bits(h, w[i], sizeof(W) * 8);
  return h;
}
u64_t naive_digits(u32_t radix, const std::vector<u32_t>& d, u64_t start) {
  // Reducing the start makes an unreduced start such as ~0ull agree with the real function.
  u64_t h = start % M;
  for (upL_t i = d.size(); i-- > 0;) {
    h = naive_mulmod(h, radix);
    h = (h + d[i] % M) % M;
  }
  return h;
}

TEST(Hash61, KnownValues) {
  u32_t w2[] = {0, 1};
  // Words {0, 1} stand for 1 * 2^32 = 4294967296. With start 1 the start sits at 2^64 ≡ 8, giving
  // 4294967304.
  EXPECT_EQ(hash61_words32(w2, 2, 0), 4294967296ull);
  EXPECT_EQ(hash61_words32(w2, 2, 1), 4294967304ull);
  u64_t ones = ~0ull;
  // 2^64 = 8 * 2^61 ≡ 8, so 2^64 - 1 ≡ 7.
  EXPECT_EQ(hash61_words64(&ones, 1, 0), 7u);
  u32_t d[] = {3, 2, 1};
  // Digits run least significant first, so {3, 2, 1} in radix 10 reads as 123.
  EXPECT_EQ(hash61_digits(10, d, 3, 0), 123u);
  u64_t h = M - 1;
  // M - 1 ≡ -1, and its square ≡ 1.
  mulmod61(h, M - 1);
  EXPECT_EQ(h, 1u);
  // n = 0 leaves the start as it is, even unreduced.
  EXPECT_EQ(hash61_words32(w2, 0, ~0ull), ~0ull);
  EXPECT_EQ(hash61_words64(&ones, 0, M + 5), M + 5);
  EXPECT_EQ(hash61_digits(10, d, 0, M), M);
  // The value M itself reduces to 0, never to M.
  u64_t m64 = M;
  EXPECT_EQ(hash61_words64(&m64, 1, 0), 0u);
}

template <typename W>
void check_words_against_naive(std::mt19937_64& rng) {
  // The starts M and ~0ull are not reduced, and the result must still be.
  const u64_t starts[] = {0, 1, M - 1, M, ~0ull, 0x1234567890abcdefull};
  for (upL_t n : {1, 2, 3, 4, 5, 7, 8, 16, 33, 66, 67}) {
    for (u64_t start : starts) {
      std::vector<W> w(n);
      for (W& x : w) x = (W)rng();
      // Runs of all-ones words push the intermediate sums to their limits.
      if (n == 7 || n == 67)
        for (W& x : w) x = (W) ~(W)0;
      SCOPED_TRACE(testing::Message() << "bits " << sizeof(W) * 8 << " n " << n << " start " << start);
      u64_t expect = naive_words(w, start);
      EXPECT_EQ(hash61_words<W>(w.data(), n, start), expect);
    }
  }
}

TEST(Hash61, WordsAgainstBitwiseReference) {
  std::mt19937_64 rng(61);
  check_words_against_naive<u32_t>(rng);
  check_words_against_naive<u64_t>(rng);
}

// Each 64-bit word is split with its low half first, matching the least-significant-first order of
// both functions.
TEST(Hash61, WordSizesAgree) {
  // The same number as 64-bit words and as their 32-bit halves.
  std::mt19937_64 rng(7);
  for (upL_t n : {1, 2, 5, 64}) {
    std::vector<u64_t> w64(n);
    std::vector<u32_t> w32;
    for (u64_t& x : w64) {
      x = rng();
      w32.push_back((u32_t)x);
      w32.push_back((u32_t)(x >> 32));
    }
    EXPECT_EQ(hash61_words64(w64.data(), n, 99), hash61_words32(w32.data(), 2 * n, 99));
  }
}

TEST(Hash61, DigitsAgainstReference) {
  std::mt19937_64 rng(10);
  // 0xFFFFFFFF is the largest radix a u32_t can hold.
  const u32_t radices[] = {2, 10, 1000000000u, 0xFFFFFFFFu};
  for (u32_t radix : radices) {
    for (u64_t start : std::initializer_list<u64_t>{0, 5, M - 1, ~0ull}) {
      for (upL_t n : {1, 2, 9}) {
        std::vector<u32_t> d(n);
        // Each digit is kept below the radix by taking rng() modulo it.
        for (u32_t& x : d) x = (u32_t)(rng() % radix);
        SCOPED_TRACE(testing::Message() << "radix " << radix << " start " << start << " n " << n);
        EXPECT_EQ(hash61_digits(radix, d.data(), n, start), naive_digits(radix, d, start));
      }
    }
    // Digits equal to the radix - 1 everywhere: the largest carries.
    std::vector<u32_t> top(5, radix - 1);
    EXPECT_EQ(hash61_digits(radix, top.data(), 5, ~0ull), naive_digits(radix, top, ~0ull));
  }
}

TEST(Hash61, ProductsAgainstReference) {
  std::mt19937_64 rng(3);
  // The fixed pairs cover zero, the largest residues, two 2^60 factors whose product is far above
  // 64 bits, and factors on either side of 2^32.
  std::vector<std::pair<u64_t, u64_t>> pairs = {
      {0, M - 1}, {1, M - 1}, {M - 1, 2}, {1ull << 60, 1ull << 60}, {M - 1, M - 2}, {0xFFFFFFFFull, 0x100000000ull}};
  for (int i = 0; i < 200; i++) pairs.push_back({rng() % M, rng() % M});
  for (auto [a, b] : pairs) {
    u64_t h = a;
    mulmod61(h, b);
    EXPECT_EQ(h, naive_mulmod(a, b)) << a << " * " << b;
  }
}

TEST(Hash61, ResidueOfProductIsProductOfResidues) {
  // (x * 2^32 + y) with single words: the check the arithmetic relies on.
  u32_t x[] = {0xDEADBEEFu, 0x12345678u};
  // hx is x[0] + x[1] * 2^32, and h2 is the residue of x[0] alone.
  u64_t hx = hash61_words32(x, 2, 0);
  u64_t h2 = hash61_words32(x, 1, 0);
  // Two 32-bit factors fit in 64 bits, so prod is exact.
  u64_t prod = (u64_t)x[0] * x[1];
  u32_t pw[] = {(u32_t)prod, (u32_t)(prod >> 32)};
  // Multiplying the residue of x[1] by the residue of x[0] must give the residue of the exact
  // product.
  u64_t hp = hash61_words32(&x[1], 1, 0);
  mulmod61(hp, h2);
  EXPECT_EQ(hash61_words32(pw, 2, 0), hp);
  // The two-word value fits in a u64_t, so % M gives a direct reference.
  EXPECT_EQ(hx, ((u64_t)x[1] << 32 | x[0]) % M);
}

}  // namespace
