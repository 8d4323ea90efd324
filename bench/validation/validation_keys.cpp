/*
 * Holds the checksum keys in use and their default, and the key texts of the checksum lines.
 * set_validation_keys parses comma-separated hexadecimal fields into a copy of validation_keys. It
 * replaces the keys only when every field passes.
 */
#include "bench/validation/validation_keys.h"
#include "platform/hashes/hash61.h"

namespace tarnex {

using namespace kzp;

const ValidationKeys& default_validation_keys() {
  // As a function-local static, the default is built on first call, including the call that
  // initialises validation_keys below.
  static const ValidationKeys keys = {
      {0x74, 0x61, 0x72, 0x6e, 0x65, 0x78, 0x2e, 0x30},
      {0x9c, 0x3b, 0x51, 0xe2, 0x07, 0xad, 0x64, 0xf8},
      0x2d5e9b31c0f7a463ull,
  };
  return keys;
}

ValidationKeys validation_keys = default_validation_keys();

const std::string checksum0_key = "Checksum0: ";
const std::string checksum1_key = "Checksum1: ";
const std::u16string checksum_key_w = u"Checksum:   ";

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Up to max_digits hexadecimal digits (at least one) into value.
bool read_hex(const std::string& text, u64_t& value, size_t max_digits, size_t exact_digits) {
  if (text.empty() || text.size() > max_digits) return false;
  if (exact_digits != 0 && text.size() != exact_digits) return false;
  value = 0;
  for (char c : text) {
    int v = hex_value(c);
    if (v < 0) return false;
    value = value << 4 | (u64_t)v;
  }
  return true;
}

}  // namespace

const char* set_validation_keys(const std::string& text) {
  const char* form = "Expected two keys of 16 hexadecimal digits, optionally followed by a base: P0,P1[,G]";
  std::string parts[3];
  size_t count = 0;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    // Reaching this with three parts means another comma followed the third, so four or more
    // fields are refused.
    if (count == 3) return form;
    parts[count++] = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (count < 2) return form;
  ValidationKeys keys = validation_keys;
  u64_t p0, p1;
  if (!read_hex(parts[0], p0, 16, 16) || !read_hex(parts[1], p1, 16, 16)) return form;
  for (int i = 0; i < 8; i++) {
    // The first two digits become byte 0: "0123456789abcdef" gives 0x01 first and 0xef last.
    keys.prefix0[i] = (u8_t)(p0 >> (56 - 8 * i));
    keys.prefix1[i] = (u8_t)(p1 >> (56 - 8 * i));
  }
  if (count == 3) {
    u64_t g;
    if (!read_hex(parts[2], g, 16, 0)) return form;
    if (g < 2 || g > HASH61_MOD - 1) return "The base must lie between 2 and 2^61 - 2.";
    keys.base12 = g;
  }
  validation_keys = keys;
  return nullptr;
}

}  // namespace tarnex
