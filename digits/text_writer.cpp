#include "digits/text_writer.h"
#include <fcntl.h>
#include "digits/digit_errors.h"
#include "digits/text_digit_reader.h"
#include "platform/text.h"

namespace kzp {

TextWriter::TextWriter(const std::string& path, const std::string& first_digits, bool convert, int radix)
    : path_(path), radix_(radix) {
  if (convert) {
    if (radix == 10)
      convert_ = digit_kernels().dec_values_to_chars;
    else if (radix == 16)
      convert_ = digit_kernels().hex_values_to_chars;
    else
      digit_error("Unsupported Radix", DIGIT_BAD_RADIX);
  }
  size_t point = first_digits.find('.');
  if (!first_digits.empty() && point == std::string::npos)
    digit_error("No decimal place was found.", DIGIT_BAD_PARAMETER);
  file_ = create_file_retry(0, partial_name(path), false);
  if (!first_digits.empty()) put((const u8_t*)first_digits.data(), point + 1);
}

TextWriter::~TextWriter() { abandon(); }

void TextWriter::put(const u8_t* bytes, upL_t n) {
  if (file_.write(bytes, n) != n) digit_io_error("Error writing to file.\n" + path_);
  // The disk starts on what was just written while the next digits are made,
  // so that the flush at the end finds little left to do. Only a hint: a
  // failure shows in that flush.
  (void)::sync_file_range(file_.handle, (off_t)bytes_written_, (off_t)n, SYNC_FILE_RANGE_WRITE);
  bytes_written_ += n;
}

void TextWriter::write(u8_t* digits, upL_t n) {
  if (finished_ || !file_.is_open()) digit_error("This file is already closed.", DIGIT_MISUSE);
  if (fill_ != 0 && digits != buffer_) flush();
  if (convert_) convert_(digits, n);
  put(digits, n);
}

void TextWriter::complete() {
  if (finished_ || !file_.is_open()) digit_error("This file is already closed.", DIGIT_MISUSE);
  flush();
  if (!file_.flush()) digit_io_error("Error writing to file.\n" + path_);
  file_.close(false);
  rename_file_retry(partial_name(path_), path_);
  finished_ = true;
}

std::unique_ptr<DigitReader> TextWriter::finish(u64_t) {
  complete();
  return std::make_unique<TextDigitReader>(path_, false, radix_);
}

void TextWriter::abandon() noexcept {
  if (finished_) return;
  file_.close(false);
}

void TextWriter::remove_files() noexcept {
  abandon();
  delete_file_utf8(finished_ ? path_ : partial_name(path_));
}

}  // namespace kzp
