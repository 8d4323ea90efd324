/*
 * Tests the checksums that sign benchmark validation files. For format 1.3, `compute_checksums`
 * signs a body together with two run times, `checksum_section` appends the result, and
 * `verify_format_1_3` returns a `Verdict` for the whole text. The global `validation_keys` feed
 * both signing and verification, so a test that changes them restores the default. For format 1.2,
 * a local helper builds a checksum by inverting the verification, and `verify_format_1_2` recovers
 * the two hidden times.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "bench/validation/checksums.h"
#include "bench/validation/validation_keys.h"
#include "bench/validation/validation_text.h"
#include "platform/hashes/hash61.h"
#include "platform/hashes/hashes.h"
#include "platform/text.h"

using namespace tarnex;
using kzp::u32_t;
using kzp::u64_t;

// Only lower-case hex digits make up the run, read after the key's last occurrence with only
// spaces skipped. For example, "00ABcd" yields "00" because 'A' stops the run.
TEST(ValidationText, HexAfterTheLastKey) {
  struct Case {
    const char* text;
    const char* hex;
  };
  const Case cases[] = {
      {"Checksum0: 0123\r\nChecksum0: abcdef99\r\n", "abcdef99"},  // the last occurrence wins
      {"Checksum0:    00ff\r\n", "00ff"},                          // blanks skipped
      {"Checksum0: \t00ff", ""},                                   // a tab is not
      {"Checksum0: 00ABcd", "00"},                                 // upper case ends the run
      {"Checksum0: xyz", ""},
      {"no key here 0123", ""},
      {"Checksum0: ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(find_hex_after_key(c.text, "Checksum0: "), c.hex) << c.text;
  EXPECT_EQ(find_hex_after_key_w(u"Checksum:   12\nChecksum:   3a4B", u"Checksum:   "), u"3a4");
}

// The word-pair form of a published digest: SHA-256("abc") is
// ba7816bf 8f01cfea 414140de 5dae2223 b00361a3 96177a9c b410ff61 f20015ad.
TEST(ValidationChecksums, WordPairsOfAKnownDigest) {
  // Each word joins two consecutive 32-bit digest words, with the second one high: q0 puts
  // ba7816bf in the low half and 8f01cfea in the high half. The fold is the XOR of all four words.
  const u64_t q0 = 0x8f01cfeaba7816bfull, q1 = 0x5dae2223414140deull;
  const u64_t q2 = 0x96177a9cb00361a3ull, q3 = 0xf20015adb410ff61ull;
  EXPECT_EQ(sha256_fold64("abc", 3), q0 ^ q1 ^ q2 ^ q3);
  EXPECT_EQ(hex16(0x00ab0000000000cdull), "00ab0000000000cd");
}

// The body ends with the "----" line that closes the signed text; `bom` prefixes the three-byte
// mark.
static std::string sample_body(bool bom) {
  std::string body = bom ? "\xEF\xBB\xBF" : "";
  body += "Benchmark Validation File - DO NOT MODIFY\r\n\r\nValidation Version:    1.3\r\n\r\n";
  body += "Constant:              Pi\r\nDecimal Digits:        1,000,000\r\n\r\nEvent Log:\r\nx\r\n\r\n----";
  return body;
}

static std::string signed_file(const std::string& body, double t = 1.25, double w = 2.5) {
  return body + checksum_section(compute_checksums(body, t, w));
}

TEST(ValidationChecksums, WrittenTextsPassWithOrWithoutTheMark) {
  const std::string body = sample_body(true);
  Checksums sums = compute_checksums(body, 1.25, 2.5);
  // Both checksums are 128 characters long; verification reads exactly the first 128 digits of
  // Checksum0.
  ASSERT_EQ(sums.checksum0.size(), 128u);
  ASSERT_EQ(sums.checksum1.size(), 128u);
  const std::string file = signed_file(body);
  EXPECT_EQ(verify_format_1_3(file), Verdict::passed);
  // `substr(3)` strips the three mark bytes, and the text still passes.
  EXPECT_EQ(verify_format_1_3(file.substr(3)), Verdict::passed);  // an editor dropped the mark
  // The run times are bound into the first half: other times, other digits.
  EXPECT_NE(compute_checksums(body, 1.5, 2.5).checksum0.substr(0, 16), sums.checksum0.substr(0, 16));
  // Checksum1 does not depend on the times, so it stays the same when the first time changes.
  EXPECT_EQ(compute_checksums(body, 1.5, 2.5).checksum1, sums.checksum1);
}

TEST(ValidationChecksums, AnyChangedByteOfTheSignedPartFails) {
  const std::string body = sample_body(true);
  const std::string file = signed_file(body);
  // 11 is the length of "Checksum0: ", so c0 indexes the first digit.
  const size_t c0 = file.find("Checksum0: ") + 11;
  // Every byte of the body after the mark and every digit of Checksum0.
  std::vector<size_t> positions;
  for (size_t i = 3; i < body.size(); i++) positions.push_back(i);
  for (size_t i = c0; i < c0 + 128; i++) positions.push_back(i);
  for (size_t i : positions) {
    std::string f = file;
    // The replacement always differs from the original: '0' becomes '1', 'a' becomes 'b', and
    // anything else becomes '0'. The body starts at index 3 because dropping the mark is allowed.
    f[i] = f[i] == '0' ? '1' : (f[i] == 'a' ? 'b' : '0');
    Verdict v = verify_format_1_3(f);
    EXPECT_NE(v, Verdict::passed) << "byte " << i;
  }
}

TEST(ValidationChecksums, VerdictsOfDamagedChecksumLines) {
  const std::string body = sample_body(true);
  const std::string file = signed_file(body);
  const size_t c0 = file.find("Checksum0: ") + 11;
  const size_t c1 = file.find("Checksum1: ") + 11;

  std::string edited1 = file;
  edited1[c1 + 5] = edited1[c1 + 5] == 'f' ? '0' : 'f';  // Checksum1 is not verified
  EXPECT_EQ(verify_format_1_3(edited1), Verdict::passed);

  std::string upper = file;
  for (size_t i = c0; i < c0 + 128; i++)
    if (upper[i] >= 'a') upper[i] = char(upper[i] - 'a' + 'A');
  // Upper-case digits do not count as hex, so the read finds no valid checksum: invalid_hash, not
  // tampered.
  EXPECT_EQ(verify_format_1_3(upper), Verdict::invalid_hash);

  std::string short127 = file;
  short127.erase(c0 + 127, 1);
  EXPECT_EQ(verify_format_1_3(short127), Verdict::invalid_hash);

  std::string longer = file;
  longer.insert(c0 + 128, "abc");  // only the first 128 count
  EXPECT_EQ(verify_format_1_3(longer), Verdict::passed);

  // A text with no "----" line has no signed part at all.
  EXPECT_EQ(verify_format_1_3("Validation Version:    1.3\r\nno closing mark"), Verdict::invalid_file);

  // A second "----" line after the checksums closes the signed text instead.
  EXPECT_EQ(verify_format_1_3(file + "\n----"), Verdict::tampered);
}

TEST(ValidationChecksums, KeysAreASettingWithTheBuiltInDefault) {
  const std::string body = sample_body(true);
  const std::string file = signed_file(body);
  // Rejected key strings return a non-null result: one too short, one with 'g', one with a third
  // field. Accepted keys fill bytes in written order: "01…" gives prefix0[0] = 0x01, and "…10"
  // gives prefix1[7] = 0x10.
  EXPECT_NE(set_validation_keys("0123"), nullptr);
  EXPECT_NE(set_validation_keys("0123456789abcdef,0123456789abcdeg"), nullptr);
  EXPECT_NE(set_validation_keys("0123456789abcdef,0123456789abcdef,1"), nullptr);
  ASSERT_EQ(set_validation_keys("0123456789abcdef,fedcba9876543210"), nullptr);
  EXPECT_EQ(validation_keys.prefix0[0], 0x01);
  EXPECT_EQ(validation_keys.prefix1[7], 0x10);
  EXPECT_EQ(verify_format_1_3(file), Verdict::tampered);  // made with the default keys
  EXPECT_EQ(verify_format_1_3(signed_file(body)), Verdict::passed);
  // `validation_keys` is global, so restoring the default keeps later tests on the built-in keys.
  validation_keys = default_validation_keys();
  EXPECT_EQ(verify_format_1_3(file), Verdict::passed);
}

// A 1.2 checksum made by the inverse of the verification: each field pair
// hides one time under the text's hash.
static u64_t pow61(u64_t g, u64_t e) {
  // Square-and-multiply from bit 63 down, modulo the 61-bit modulus. For e = 5 (binary 101), r
  // goes 1, g, g^2, g^5 over the last three bits.
  u64_t r = 1;
  for (int b = 63; b >= 0; b--) {
    kzp::mulmod61(r, r);
    if ((e >> b) & 1) kzp::mulmod61(r, g);
  }
  return r;
}
static std::u16string checksum_1_2(const std::u16string& signed_text, float t0, float t1) {
  std::string bytes;
  // UTF-16 code units are hashed as little-endian bytes, low byte first.
  for (char16_t u : signed_text) {
    bytes.push_back(char(u & 0xFF));
    bytes.push_back(char(u >> 8));
  }
  u64_t h[4];
  {
    // word pairs of the unkeyed SHA-256
    kzp::Sha256State s;
    kzp::sha256_init(s);
    kzp::sha256_update(s, bytes.data(), bytes.size());
    kzp::sha256_final(s);
    // This uses the same word-pair order as `sha256_fold64`.
    for (int k = 0; k < 4; k++) h[k] = (u64_t)s.h[2 * k + 1] << 32 | s.h[2 * k];
  }
  // Two halves, a and b, each XORed with one time's float bit pattern.
  const u64_t a = h[0] ^ h[3], b = h[1] ^ h[2];
  u32_t b0, b1;
  std::memcpy(&b0, &t0, 4);
  std::memcpy(&b1, &t1, 4);
  const u64_t g = validation_keys.base12, M = kzp::HASH61_MOD, top4 = u64_t(15) << 60;
  auto fields = [&](u64_t target, u64_t blind) {
    // The top four bits of x come from the target and the low 60 from the blind; x is written
    // inverted. B is the target's low bits times g raised to (M-1) minus m, taken mod (M-1).
    const u64_t m = blind & ~top4;
    const u64_t x = (target & top4) | m;
    // B g^m = low (mod M) with low the target's bits below 60.
    u64_t B = target & ~top4;
    kzp::mulmod61(B, pow61(g, (M - 1) - m % (M - 1)));
    return hex16(~x) + hex16(B);
  };
  // Fixed blinds make the checksum reproducible; each call yields 32 hex digits, 64 in all.
  std::string v = fields(a ^ b0, 0x0123456789abcdeull) + fields(b ^ b1, 0x0fedcba98765432ull);
  return kzp::utf8_to_utf16(v);
}

TEST(ValidationChecksums, Format12RevealsItsTimesOnlyWhenIntact) {
  std::u16string body = u"\uFEFFBenchmark Validation File - DO NOT MODIFY\r\n\r\nValidation Version:    1.2\r\n----";
  std::u16string file = body + u"\r\n\r\nChecksum:   " + checksum_1_2(body, 12.5f, 20.25f) + u"\r\n";
  float t0 = 0, t1 = 0;
  // A passing verdict also writes the recovered times into t0 and t1.
  ASSERT_EQ(verify_format_1_2(file, t0, t1), Verdict::passed);
  EXPECT_EQ(t0, 12.5f);
  EXPECT_EQ(t1, 20.25f);
  EXPECT_EQ(verify_format_1_2(file.substr(1), t0, t1), Verdict::passed);  // mark dropped

  std::u16string edited = file;
  // Index 10 falls inside the signed header text.
  edited[10] = u'x';
  EXPECT_EQ(verify_format_1_2(edited, t0, t1), Verdict::tampered);
  const size_t c = file.find(u"Checksum:   ") + 12;
  std::u16string fields = file;
  // c + 20 is a digit of the first field pair, so the recovered hash no longer matches.
  fields[c + 20] = fields[c + 20] == u'0' ? u'1' : u'0';
  EXPECT_EQ(verify_format_1_2(fields, t0, t1), Verdict::tampered);
  // Keeping 63 of the 64 checksum digits is too few to read, giving invalid_hash.
  EXPECT_EQ(verify_format_1_2(file.substr(0, c + 63), t0, t1), Verdict::invalid_hash);
  EXPECT_EQ(verify_format_1_2(u"Validation Version:    1.2\r\n", t0, t1), Verdict::invalid_file);
}

TEST(ValidationChecksums, HexDumpLayout) {
  std::string bytes(65, '\x01');
  bytes[64] = '\xab';
  // Each row is a CRLF, an indent of the given width, and up to 64 bytes as "xx ", so 65 bytes
  // make two rows.
  std::string dump = hex_dump_text(bytes, 2);
  std::string first;
  for (int i = 0; i < 64; i++) first += "01 ";
  EXPECT_EQ(dump, "\r\n  " + first + "\r\n  ab \r\n");
}
