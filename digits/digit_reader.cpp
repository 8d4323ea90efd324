/*
 * Implements the DigitReader stream and the factory that picks a reader by extension. The buffer
 * is allocated on the first reload and filled by the subclass's read so that the next digits
 * always end at its last byte. read_next and next copy out of it and advance both offsets
 * together. buffer_offset_ equal to buffer_L_ means empty and makes the next read call reload.
 */
#include "digits/digit_reader.h"
#include <algorithm>
#include <cstring>
#include "digits/digit_errors.h"
#include "digits/kqd_reader.h"
#include "digits/text_digit_reader.h"
#include "platform/memory/guarded_block.h"

namespace kzp {

DigitReader::~DigitReader() { plain_aligned_free(buffer_); }

void DigitReader::allocate_buffer() {
  if (buffer_) return;
  buffer_ = (u8_t*)plain_aligned_malloc(BUFFER_BYTES, 16);
  if (!buffer_) allocation_failure("Unable to allocate the digit buffer.", BUFFER_BYTES);
  buffer_L_ = BUFFER_BYTES;
  // Starting empty makes the first read_next or next call reload.
  buffer_offset_ = buffer_L_;
}

void DigitReader::fill_buffer_end(upL_t k) {
  // Writing at the end keeps buffer_offset_ .. buffer_L_ - 1 valid: with 10 digits left, they land
  // in buffer_L_ - 10 .. buffer_L_ - 1.
  read(file_offset_, buffer_ + buffer_L_ - k, k);
  buffer_offset_ = buffer_L_ - k;
}

void DigitReader::reload() {
  allocate_buffer();
  u64_t total = get_digits();
  if (total == 0)
    digit_error(
        "DigitReader::reload() does not support unknown sizes.\nYou must override this function when total_digits "
        "could be 0.",
        DIGIT_MISUSE);
  if (file_offset_ >= total) digit_error("No more digits left: " + std::to_string(total), DIGIT_NONE_LEFT);
  fill_buffer_end((upL_t)std::min<u64_t>(buffer_L_, total - file_offset_));
}

void DigitReader::set_position(u64_t pos) {
  u64_t total = get_digits();
  // pos equal to total is allowed, and while total is 0 (unknown) nothing is checked.
  if (total != 0 && total < pos) digit_error("Out of range.", DIGIT_OUT_OF_RANGE);
  file_offset_ = pos;
  invalidate_buffer();
}

void DigitReader::read_next(u8_t* dst, upL_t n) {
  while (n > 0) {
    if (buffer_offset_ == buffer_L_) reload();
    // At most what is left in the buffer; the loop reloads for the rest.
    upL_t k = std::min(n, buffer_L_ - buffer_offset_);
    std::memcpy(dst, buffer_ + buffer_offset_, k);
    buffer_offset_ += k;
    file_offset_ += k;
    dst += k;
    n -= k;
  }
}

std::unique_ptr<DigitReader> open_digit_reader(const std::string& path, bool raw, u64_t buffer_bytes) {
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) digit_error("No Extension found." + path, 0);
  std::string extension = path.substr(dot);
  if (extension == ".txt") return std::make_unique<TextDigitReader>(path, raw, 0);
  if (extension == ".kqd") return std::make_unique<KQDReader>(path, raw, buffer_bytes);
  digit_error("Unrecognized Extension: " + extension, 0);
}

}  // namespace kzp
