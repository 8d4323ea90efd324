/*
 * Builds and checks the checksum lines that close a validation file. For format 1.3,
 * compute_checksums hashes the body with SHA-256, folds the two run times into the first two words
 * by XOR, hashes the body again keyed by that result, and adds a SHA-512 of the body;
 * verify_format_1_3 recomputes the second SHA-256 from the first half it reads. verify_format_1_2
 * reads the older UTF-16 form: it removes a power mask modulo 2^61 - 1 and a SHA-256 of the text
 * from two fields and recovers the two times.
 */
#include "bench/validation/checksums.h"
#include <cstring>
#include "bench/validation/validation_keys.h"
#include "bench/validation/validation_text.h"
#include "platform/hashes/hash61.h"
#include "platform/hashes/hashes.h"
#include "platform/text.h"

namespace tarnex {

using namespace kzp;

namespace {

// The UTF-8 byte-order mark, put in front of the signed text when it is missing.
const u8_t BOM[3] = {0xEF, 0xBB, 0xBF};

// Each word goes out little-endian, the words in order; e.g. q[0] = 0x0102 gives out[0] = 0x02 and
// out[1] = 0x01.
void pairs_to_bytes(const WordPairs& w, u8_t out[32]) {
  for (int k = 0; k < 4; k++)
    for (int i = 0; i < 8; i++) out[8 * k + i] = (u8_t)(w.q[k] >> (8 * i));
}

// memcpy yields the double's bit pattern without breaking aliasing rules.
u64_t double_bits(double x) {
  u64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Reads 16 lower-case hex digits from at, as hex16 writes them; e.g. "00000000000000ff" gives 255.
// Callers check the length before reading.
u64_t read_hex16(const std::string& text, size_t at) {
  u64_t v = 0;
  for (size_t i = 0; i < 16; i++) {
    char c = text[at + i];
    v = v << 4 | (u64_t)(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  return v;
}

// g^e mod 2^61 - 1 by squaring from the top bit.
u64_t pow_mod61(u64_t g, u64_t e) {
  u64_t r = 1;
  for (int bit = 63; bit >= 0; bit--) {
    mulmod61(r, r);
    if ((e >> bit) & 1) mulmod61(r, g);
  }
  return r;
}

}  // namespace

// word_to_hex writes 16 characters and no terminator, so the length is passed explicitly.
std::string hex16(u64_t v) {
  char buffer[16];
  word_to_hex(buffer, v);
  return std::string(buffer, 16);
}

WordPairs sha256_word_pairs(const u8_t prefix[8], const WordPairs* extra, const void* bytes, upL_t count) {
  Sha256State s;
  sha256_init(s);
  sha256_update(s, prefix, 8);
  if (extra != nullptr) {
    u8_t b[32];
    pairs_to_bytes(*extra, b);
    sha256_update(s, b, 32);
  }
  sha256_update(s, bytes, count);
  sha256_final(s);
  WordPairs w;
  for (int k = 0; k < 4; k++) w.q[k] = (u64_t)s.h[2 * k + 1] << 32 | s.h[2 * k];
  return w;
}

u64_t sha256_fold64(const void* bytes, upL_t count) {
  Sha256State s;
  sha256_init(s);
  sha256_update(s, bytes, count);
  sha256_final(s);
  u64_t r = 0;
  for (int k = 0; k < 4; k++) r ^= (u64_t)s.h[2 * k + 1] << 32 | s.h[2 * k];
  return r;
}

// Folding the times into d makes e depend on them, so editing a time breaks the check; checksum0
// is 8 words of 16 hex digits, 128 characters.
Checksums compute_checksums(const std::string& body, double computation_time, double wall_time) {
  const ValidationKeys& keys = validation_keys;
  WordPairs d = sha256_word_pairs(keys.prefix0, nullptr, body.data(), body.size());
  d.q[0] ^= double_bits(computation_time);
  d.q[1] ^= double_bits(wall_time);
  WordPairs e = sha256_word_pairs(keys.prefix0, &d, body.data(), body.size());
  Checksums sums;
  for (int k = 0; k < 4; k++) sums.checksum0 += hex16(d.q[k]);
  for (int k = 0; k < 4; k++) sums.checksum0 += hex16(e.q[k]);

  Sha512State s;
  sha512_init(s);
  sha512_update(s, keys.prefix1, 8);
  sha512_update(s, body.data(), body.size());
  sha512_final(s);
  sums.checksum1 = sha512_hex(s.h);
  return sums;
}

std::string checksum_section(const Checksums& sums) {
  return "\r\n\r\n" + checksum0_key + sums.checksum0 + "\r\n" + checksum1_key + sums.checksum1 + "\r\n";
}

Verdict verify_format_1_3(const std::string& text) {
  const size_t mark = text.rfind("\n----");
  if (mark == std::string::npos) return Verdict::invalid_file;
  // mark + 5 keeps "\n----" inside the signed text.
  std::string signed_text = text.substr(0, mark + 5);
  if (signed_text.compare(0, 3, (const char*)BOM, 3) != 0) signed_text.insert(0, (const char*)BOM, 3);

  const std::string value = find_hex_after_key(text, checksum0_key);
  // Only e is compared: d is taken as read, and e must match the SHA-256 keyed by it.
  if (value.size() < 128) return Verdict::invalid_hash;
  WordPairs d, e;
  for (int k = 0; k < 4; k++) {
    d.q[k] = read_hex16(value, 16 * k);
    e.q[k] = read_hex16(value, 64 + 16 * k);
  }
  WordPairs check = sha256_word_pairs(validation_keys.prefix0, &d, signed_text.data(), signed_text.size());
  for (int k = 0; k < 4; k++)
    if (check.q[k] != e.q[k]) return Verdict::tampered;
  return Verdict::passed;
}

// The top 4 bits of each complemented field are kept aside and the low 60 bits used as the
// exponent; the reduced value is multiplied by g to that power, the top bits are put back, and the
// result is XORed with words of the text's SHA-256. Any bit left above bit 31 means tampering; the
// low 32 bits are the float patterns of the two times.
Verdict verify_format_1_2(const std::u16string& text, float& computation_time, float& total_time) {
  std::u16string t = text;
  if (t.empty() || t[0] != 0xFEFF) t.insert(t.begin(), char16_t(0xFEFF));
  const size_t mark = t.rfind(u"\n----");
  if (mark == std::u16string::npos) return Verdict::invalid_file;
  const std::u16string signed_text = t.substr(0, mark + 5);

  const std::string value = utf16_to_utf8(find_hex_after_key_w(t, checksum_key_w));
  if (value.size() < 64) return Verdict::invalid_hash;
  const u64_t A = read_hex16(value, 0), B = read_hex16(value, 16);
  const u64_t C = read_hex16(value, 32), D = read_hex16(value, 48);

  const u64_t top4 = u64_t(15) << 60;
  const u64_t x = ~A, m = x & ~top4;
  const u64_t y = ~C, n = y & ~top4;
  const u64_t g = validation_keys.base12;
  u64_t r0 = B % HASH61_MOD, r1 = D % HASH61_MOD;
  mulmod61(r0, pow_mod61(g, m));
  mulmod61(r1, pow_mod61(g, n));
  r0 |= x & top4;
  r1 |= y & top4;

  std::string bytes;
  bytes.reserve(2 * signed_text.size());
  // Each UTF-16 unit is hashed as two bytes, low byte first.
  for (char16_t u : signed_text) {
    bytes.push_back((char)(u & 0xFF));
    bytes.push_back((char)(u >> 8));
  }
  Sha256State s;
  sha256_init(s);
  sha256_update(s, bytes.data(), bytes.size());
  sha256_final(s);
  u64_t w[4];
  for (int k = 0; k < 4; k++) w[k] = (u64_t)s.h[2 * k + 1] << 32 | s.h[2 * k];
  r0 ^= w[0] ^ w[3];
  r1 ^= w[1] ^ w[2];
  if ((r0 >> 32) != 0 || (r1 >> 32) != 0) return Verdict::tampered;
  u32_t b0 = (u32_t)r0, b1 = (u32_t)r1;
  std::memcpy(&computation_time, &b0, 4);
  std::memcpy(&total_time, &b1, 4);
  return Verdict::passed;
}

// E.g. 65 bytes give two lines: 64 pairs, then one pair.
std::string hex_dump_text(const std::string& bytes, upL_t indent) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (upL_t i = 0; i < bytes.size(); i++) {
    if (i % 64 == 0) out += "\r\n" + std::string(indent, ' ');
    const u8_t b = (u8_t)bytes[i];
    out += DIGITS[b >> 4];
    out += DIGITS[b & 15];
    out += ' ';
  }
  out += "\r\n";
  return out;
}

}  // namespace tarnex
