// The layout of a compressed digit file, byte by byte (ASCII text, CR LF line
// ends, TAB between key and value):
//
//   #Compressed Digit File\r\n\r\n
//   FileVersion:\t1.1.0\r\n\r\n
//   Base:\t10\r\n\r\n                      10 or 16
//   FirstDigits:\t3.\r\n\r\n               integer part, point, first digits
//   TotalDigits:\t00000000000002500000\r\n\r\n   20 characters, 0 = unknown
//   Blocksize:\t1000000\r\n                 digits per file (one CR LF only)
//   BlockID:\t2\r\n\r\n                     this file's block number
//   EndHeader\r\n\r\n
//   \0                                     data_offset = the byte after it
//   words                                  u64 little-endian, 19 decimal or
//                                          16 hexadecimal digits each
//
// Block n holds the digits Blocksize*n up to the smaller of Blocksize*(n+1)
// and the total. Only the file that ends a stream carries the total: a file
// closed with fewer digits than its Blocksize. A stream in one single file has
// the Blocksize 2^64 - 1. The last word of a file is filled up with zero digits.
#pragma once
#include <string>
#include "platform/types.h"

namespace kzp {

// The Blocksize of a stream written as one single file.
constexpr u64_t KQD_ONE_FILE = ~(u64_t)0;
// The smallest Blocksize a reader accepts.
constexpr u64_t KQD_MIN_BLOCKSIZE = 100;
// A header longer than this is not a header: readers stop looking for its end.
constexpr u64_t KQD_MAX_HEADER = 65536;

// The header text through its NUL byte; total_offset receives the byte offset
// of the 20 TotalDigits characters.
std::string kqd_header_text(const std::string& first_digits, u64_t digits_per_file, u64_t block_id, int radix,
                            u64_t& total_offset);

// What a sound header says, with the numbers derived from it.
struct KQDHeader {
  std::string file_version;
  int radix = 0;
  std::string first_digits;
  u64_t total_digits = 0;     // 0: unknown
  u64_t digits_per_file = 0;  // as stored, lowered to the total when that is smaller
  u64_t file_id = 0;
  u64_t digits_per_word = 0;
  u64_t words_in_this_file = 0;
  u64_t data_offset = 0;
  u64_t start = 0, end = 0;  // stream positions of the file's digits
};

// Parses and checks a header. head holds the file's first bytes (all of them
// when the file is shorter than KQD_MAX_HEADER), file_size the file's length.
// Every field must be present once and well formed: the numbers plain decimal
// that fits 64 bits, the radix 10 or 16, the version 1.0.0 or 1.1.0, the
// Blocksize at least 100, the block inside the stream and below 2^64 digits,
// no byte of the header outside printable ASCII, TAB, CR and LF, and the file
// exactly as long as its header says. A header that breaks a rule throws
// kz_exception naming the rule and the path.
KQDHeader parse_kqd_header(const std::string& head, u64_t file_size, const std::string& path);

// The name of block id of a set: folder + stem + " - " + id + ".kqd".
std::string kqd_block_name(const std::string& folder, const std::string& stem, u64_t id);

}  // namespace kzp
