// The digits of a digit text file: a leading text that holds the decimal point
// within its first 63 bytes (for Pi the two bytes "3."), then one character
// per digit up to the end of the file, nothing else but for one line break
// (LF or CR LF) that may end the file and is not counted as a digit.
#pragma once
#include "digits/digit_kernels.h"
#include "digits/digit_reader.h"
#include "storage/raw_file.h"

namespace kzp {

class TextDigitReader : public DigitReader {
 public:
  // radix 0 detects the radix from the first 64 bytes (a letter 'a'..'f'
  // makes it 16) and reads characters; 10 or 16 are taken as given, in the
  // mode raw asks for.
  TextDigitReader(const std::string& path, bool raw, int radix);

  const char* extension() const override { return "txt"; }
  void read(u64_t first, u8_t* dst, upL_t count) override;
  void print_info() override;
  int get_radix() const override { return radix_; }
  u64_t get_digits() const override { return digits_in_file_; }
  void set_raw_mode(bool raw) override;
  bool check_range(u64_t first, u64_t end) override;
  std::string get_first_digits(upL_t n) override;

  void set_radix(int radix);
  u64_t decimal_place_offset() const { return decimal_place_offset_; }

 private:
  RawFile file_;
  int radix_ = 0;
  DigitCheckKernel validator_ = nullptr;
  u64_t decimal_place_offset_ = 0;
  u64_t digits_in_file_ = 0;

  // The file's length without the line break that may end it.
  u64_t length_without_line_break();
  // The radix the first 64 bytes show, of the length bytes that are digits
  // and leading text.
  int detect_radix(u64_t length);
};

}  // namespace kzp
