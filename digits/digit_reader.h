// A stream of the digits after the decimal point of one computed constant,
// read from a digit text file (TextDigitReader) or a set of compressed digit
// files (KQDReader). Any range can be read by position; sequential reading goes
// through one 64 MiB buffer that is always filled up to its last byte.
// Positions count from 0 at the first digit after the point. Digits come as
// characters ('0'..'9', 'a'..'f') or, in raw mode, as values (0..15).
#pragma once
#include <memory>
#include <string>
#include "platform/types.h"

namespace kzp {

class DigitReader {
 public:
  static constexpr upL_t BUFFER_BYTES = 0x4000000;

  DigitReader() = default;
  DigitReader(const DigitReader&) = delete;
  DigitReader& operator=(const DigitReader&) = delete;
  virtual ~DigitReader();

  // "txt" or "kqd".
  virtual const char* extension() const = 0;
  // The digits first .. first + count - 1 into dst.
  virtual void read(u64_t first, u8_t* dst, upL_t count) = 0;
  virtual void print_info() = 0;
  virtual int get_radix() const = 0;
  // Digits available; 0 while unknown (a set whose last file has not been opened).
  virtual u64_t get_digits() const = 0;
  // Values (true) or characters; empties the buffer.
  virtual void set_raw_mode(bool raw) = 0;
  // Whether the digits first .. end - 1 can be read.
  virtual bool check_range(u64_t first, u64_t end) = 0;
  // The leading text: integer part, point, first digits.
  virtual std::string get_first_digits(upL_t n) = 0;
  // Refills the buffer from the stream position.
  virtual void reload();

  // Moves the stream to pos (the end itself included) and empties the buffer.
  void set_position(u64_t pos);
  // The next n digits of the stream.
  void read_next(u8_t* dst, upL_t n);
  // The next digit of the stream.
  u8_t next() {
    if (buffer_offset_ == buffer_L_) reload();
    file_offset_++;
    return buffer_[buffer_offset_++];
  }
  void invalidate_buffer() { buffer_offset_ = buffer_L_; }
  u64_t position() const { return file_offset_; }

 protected:
  u8_t* buffer_ = nullptr;
  upL_t buffer_L_ = 0;
  u64_t file_offset_ = 0;    // stream position of the next digit
  upL_t buffer_offset_ = 0;  // its index in the buffer; buffer_L_ when empty

  void allocate_buffer();
  // Reads k digits from the stream position into the end of the buffer.
  void fill_buffer_end(upL_t k);
};

// Opens a digit file by its extension (".txt" or ".kqd", exactly).
std::unique_ptr<DigitReader> open_digit_reader(const std::string& path, bool raw, u64_t buffer_bytes);

}  // namespace kzp
