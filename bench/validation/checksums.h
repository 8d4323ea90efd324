// The checksums that close a validation file, and their verification.
//
// Format 1.3 (written and read):
//   Checksum0 = d0 d1 d2 d3 | e0 e1 e2 e3           (8 x 16 hexadecimal digits)
//     d = SHA-256(P0, body) in word pairs, d0 ^= bits of the computation time,
//                                           d1 ^= bits of the wall time
//     e = SHA-256(P0, bytes of d0..d3, body) in word pairs
//   Checksum1 = SHA-512(P1, body)
// The validator recomputes e from the d it reads and the body: an edit of the
// body or of d shows.
//
// Format 1.2 (read only): UTF-16 text, "Checksum:   " and four fields that
// hide the two run times under a SHA-256 of the text (see verify_format_1_2).
#pragma once
#include <string>
#include "platform/types.h"

namespace tarnex {

// A SHA-256 result in word pairs: q[k] = h[2k+1] * 2^32 + h[2k].
struct WordPairs {
  kzp::u64_t q[4];
};

// SHA-256 of the prefix, then (when given) the 32 little-endian bytes of
// extra, then the bytes.
WordPairs sha256_word_pairs(const kzp::u8_t prefix[8], const WordPairs* extra, const void* bytes, kzp::upL_t count);
// SHA-256 of the bytes folded to one word: q0 ^ q1 ^ q2 ^ q3.
kzp::u64_t sha256_fold64(const void* bytes, kzp::upL_t count);

// 16 lower-case hexadecimal digits, most significant first.
std::string hex16(kzp::u64_t v);

struct Checksums {
  std::string checksum0;  // 128 characters
  std::string checksum1;  // 128 characters
};
// The two checksums of a body that ends in "----" (byte-order mark included).
Checksums compute_checksums(const std::string& body, double computation_time, double wall_time);
// CR LF, CR LF, "Checksum0: ", checksum0, CR LF, "Checksum1: ", checksum1, CR LF.
std::string checksum_section(const Checksums& sums);

enum class Verdict { invalid_file, invalid_hash, tampered, passed };

// A text (UTF-8) of format 1.3: the signed text ends at the last "\n----"; the
// byte-order mark is put in front when the text lacks it.
Verdict verify_format_1_3(const std::string& text);

// A text of format 1.2, as UTF-16. On a pass the two hidden times are set.
Verdict verify_format_1_2(const std::u16string& text, float& computation_time, float& total_time);
// Bytes as lower-case hexadecimal pairs, each followed by a blank, 64 to a
// line; every line starts with CR LF and the indent, the text ends in CR LF.
std::string hex_dump_text(const std::string& bytes, kzp::upL_t indent);

}  // namespace tarnex
