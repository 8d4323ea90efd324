// Shared by the digit file tests: random digit values, a whole-stream write
// through any writer, and the bytes of a block file as the format defines them
// (header text, then each word by Horner's rule, independently of the kernels).
#pragma once
#include <random>
#include <string>
#include <vector>
#include "digits/digit_writer.h"
#include "digits/kqd_format.h"
#include "tests/storage/temp_folder.h"

namespace digits_test {

using namespace kzp;
using storage_test::exists;
using storage_test::list;
using storage_test::read_bytes;
using storage_test::TempFolder;
using storage_test::write_bytes;

inline std::vector<u8_t> random_values(u64_t n, int radix, u64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<u8_t> v(n);
  for (auto& d : v) d = (u8_t)(rng() % (u64_t)radix);
  return v;
}

inline std::string as_chars(const std::vector<u8_t>& values) {
  std::string s(values.size(), '?');
  for (size_t i = 0; i < values.size(); i++) s[i] = "0123456789abcdef"[values[i]];
  return s;
}

// Writes the values in pieces of the given sizes (cycled), through write or
// through push; the writer's own copy is handed over each time, since a text
// writer converts in place.
inline void write_in_pieces(DigitWriter& w, const std::vector<u8_t>& v, const std::vector<size_t>& pieces,
                            bool push = false) {
  size_t done = 0, i = 0;
  while (done < v.size()) {
    size_t k = std::min(pieces[i++ % pieces.size()], v.size() - done);
    std::vector<u8_t> piece(v.begin() + done, v.begin() + done + k);
    if (push)
      w.push(piece.data(), k);
    else
      w.write(piece.data(), k);
    done += k;
  }
}

// The bytes of block `id` of a stream of `values` cut into blocks of
// `blocksize` digits, as the format defines them.
inline std::string model_block_file(const std::vector<u8_t>& values, u64_t blocksize, u64_t id, int radix,
                                    const std::string& first_digits) {
  const u64_t per = radix == 10 ? 19 : 16;
  const u64_t start = blocksize * id;
  const u64_t end = std::min<u64_t>(values.size(), blocksize == KQD_ONE_FILE ? values.size() : start + blocksize);
  u64_t off;
  std::string bytes = kqd_header_text(first_digits, blocksize, id, radix, off);
  if (end - start < blocksize) {
    std::string total = std::to_string(values.size());
    bytes.replace(off + 20 - total.size(), total.size(), total);
  }
  for (u64_t w = start; w < end; w += per) {
    u64_t word = 0;
    for (u64_t i = w; i < w + per; i++) word = word * (u64_t)radix + (i < end ? values[i] : 0);
    bytes.append((const char*)&word, 8);
  }
  return bytes;
}

}  // namespace digits_test
