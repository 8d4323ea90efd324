#include "digits/text_writer.h"
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "digits/digit_errors.h"
#include "digits/text_digit_reader.h"
#include "platform/text.h"
#include "storage/folder_lock.h"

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
  // A file that another live program writes now is its own: refused by the
  // name the user knows, untouched.
  file_ = create_unheld_file(partial_name(path), path);
  // Registered once it is this writer's: a file of that name that another
  // program holds (refused above) is never removed from here.
  removal_ = std::make_unique<RemoveOnInterrupt>(std::vector<std::string>{partial_name(path)});
  if (!first_digits.empty()) put((const u8_t*)first_digits.data(), point + 1);
}

TextWriter::~TextWriter() { abandon(); }

namespace {

// Direct transfers: blocks of this alignment, through a bounce buffer of this
// size, for puts of at least DIRECT_MINIMUM bytes. A long digit file written
// through the page cache first waits for the system to find pages for all of
// it, then again for their write-back when it is flushed.
constexpr upL_t DIRECT_ALIGNMENT = 4096;
constexpr upL_t DIRECT_BUFFER = (upL_t)1 << 22;
constexpr upL_t DIRECT_MINIMUM = (upL_t)1 << 24;

struct AlignedBuffer {
  void* p = nullptr;
  explicit AlignedBuffer(upL_t bytes) {
    if (::posix_memalign(&p, DIRECT_ALIGNMENT, bytes) != 0) p = nullptr;
  }
  ~AlignedBuffer() { std::free(p); }
};

}  // namespace

upL_t TextWriter::put_direct(const u8_t* bytes, upL_t n) {
  const upL_t head = (upL_t)((DIRECT_ALIGNMENT - bytes_written_ % DIRECT_ALIGNMENT) % DIRECT_ALIGNMENT);
  if (n < DIRECT_MINIMUM) return 0;
  AlignedBuffer bounce(DIRECT_BUFFER);
  if (bounce.p == nullptr) return 0;
  // The unaligned head through the page cache, up to the next aligned offset.
  if (head != 0 && file_.write(bytes, head) != head) digit_io_error("Error writing to file.\n" + path_);
  const int flags = ::fcntl(file_.handle, F_GETFL);
  if (flags < 0 || ::fcntl(file_.handle, F_SETFL, flags | O_DIRECT) != 0) return head;
  upL_t done = head;
  const upL_t end = head + (n - head) / DIRECT_ALIGNMENT * DIRECT_ALIGNMENT;
  while (done < end) {
    const upL_t k = std::min<upL_t>(DIRECT_BUFFER, end - done);
    std::memcpy(bounce.p, bytes + done, k);
    // A refusal or a short transfer: what was written stays, the rest of the
    // block and everything after it go through the page cache.
    const ssize_t w = ::write(file_.handle, bounce.p, k);
    if (w <= 0) break;
    done += (upL_t)w;
    if ((upL_t)w != k) break;
  }
  if (::fcntl(file_.handle, F_SETFL, flags) != 0) digit_io_error("Error writing to file.\n" + path_);
  return done;
}

void TextWriter::put(const u8_t* bytes, upL_t n) {
  const upL_t direct = put_direct(bytes, n);
  if (direct != 0) {
    bytes_written_ += direct;
    bytes += direct;
    n -= direct;
  }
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
  removal_.reset();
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
