// One compressed digit file (".kqd"): a short text header, one NUL byte, then
// the digits packed into little-endian 64-bit words (kqd_format.h has the
// layout). A long stream is cut into blocks of Blocksize digits, one file per
// block; DigitFileWriter writes one block file, KQDFile reads one.
#pragma once
#include <string>
#include "digits/digit_kernels.h"
#include "digits/kqd_format.h"
#include "platform/types.h"
#include "storage/raw_file.h"

namespace kzp {

class DigitFileWriter {
 public:
  DigitFileWriter() = default;
  // Creates the file (emptied if it exists) and writes its header. A failure
  // to create throws FileIO::FileException; a short write or a radix other
  // than 10 or 16 throws kz_exception.
  DigitFileWriter(const std::string& name, const std::string& first_digits, u64_t digits_per_file, u64_t block_id,
                  int radix);
  DigitFileWriter(DigitFileWriter&& other) noexcept;
  // Completes the target (close), then takes over every field of other.
  DigitFileWriter& operator=(DigitFileWriter&& other);
  DigitFileWriter(const DigitFileWriter&) = delete;
  DigitFileWriter& operator=(const DigitFileWriter&) = delete;
  // Abandons the file unless it was closed (see abandon).
  ~DigitFileWriter();

  // Takes up to n digit values and answers how many it took: fewer than n only
  // when the file is full, which it then closes. Whole words are packed from
  // the digits into the caller's word buffer (scratch of at least one word).
  upL_t write(const u8_t* digits, upL_t n, u64_t* word_buffer, upL_t word_buffer_words);
  // Appends n packed words.
  void write_blocks(const u64_t* words, upL_t n);
  // Packs the digits held for an unfinished word, filled up with zero digits.
  void flush_partial_word();
  // Completes the file: flushes the unfinished word, writes TotalDigits when
  // the file holds fewer digits than its Blocksize (it ends the stream), and
  // closes it. Nothing when it is not open.
  void close();
  // Closes without completing: a full file is completed as by close, since
  // nothing is missing from it; any other file keeps an unknown total and
  // fewer data words than its header asks for, so every reader refuses it
  // rather than take it for the end of a stream. Never throws.
  void abandon() noexcept;

  bool is_open() const { return file_.is_open(); }
  bool is_full() const { return digits_written_ == digits_per_file_; }
  const std::string& name() const { return name_; }
  u64_t digits_written() const { return digits_written_; }

 private:
  std::string name_;
  RawFile file_;
  int radix_ = 0;
  u64_t digits_per_word_ = 0;
  DigitPackKernel pack_ = nullptr;
  u64_t words_per_file_ = 0;
  u64_t digits_per_file_ = 0;
  u64_t block_id_ = 0;
  u64_t total_digits_offset_ = 0;
  u64_t words_written_ = 0;
  u64_t digits_written_ = 0;
  u8_t partial_word_[20] = {};
  u64_t partial_count_ = 0;

  void put(const void* data, u64_t bytes);
};

// One block file being read. Opening it reads and checks the whole header and
// the file's size; every field below is then valid. Movable, not copyable.
class KQDFile {
 public:
  std::string path;
  RawFile file;
  std::string file_version;
  int radix = 0;
  std::string first_digits;
  u64_t total_digits = 0;  // 0: unknown (only the file that ends a stream knows it)
  u64_t digits_per_file = 0;
  u64_t file_id = 0;
  u64_t digits_per_word = 0;
  u64_t words_in_this_file = 0;
  u64_t data_offset = 0;

  KQDFile() = default;
  // Opens the file read-only and parses its header (FileIO::FileException when
  // it cannot be opened, kz_exception when it is not a sound block file).
  explicit KQDFile(const std::string& path);
  KQDFile(KQDFile&& other) noexcept = default;
  KQDFile& operator=(KQDFile&& other) noexcept = default;
  KQDFile(const KQDFile&) = delete;
  KQDFile& operator=(const KQDFile&) = delete;

  // The stream positions of this file's digits: [start, end).
  u64_t start() const { return digits_per_file * file_id; }
  u64_t end() const { return start() + digits_in_file_; }

  // The digits first .. first + count - 1 (stream positions) into dst in the
  // form of the unpack kernel, through the caller's word buffer.
  void read_chars(u64_t first, u8_t* dst, upL_t count, u64_t* word_buffer, upL_t word_buffer_words,
                  DigitUnpackKernel unpack);
  // count data words from word first_word of this file. Decimal words of 10^19
  // or more (damage) are refused.
  void read_words(u64_t first_word, u64_t* dst, upL_t count);
  // The fields, one a line.
  void print() const;

 private:
  u64_t digits_in_file_ = 0;

  void parse_header();
};

}  // namespace kzp
