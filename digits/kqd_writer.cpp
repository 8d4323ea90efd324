/*
 * Writes a digit stream as numbered block files, one DigitFileWriter open at a time. The
 * constructor checks the parameters, makes the stem folder for a stream of several files and takes
 * a word buffer. write opens the next block whenever none is open, and complete and finish flush
 * and close the last one. abandon and remove_files deal with a stream that stopped early.
 * finished_ and abandoned_ make each of these end steps run once, and write and complete refuse to
 * run after either.
 */
#include "digits/kqd_writer.h"
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include "digits/digit_errors.h"
#include "digits/kqd_reader.h"
#include "platform/memory/guarded_block.h"
#include "platform/text.h"

namespace kzp {

KQDWriter::KQDWriter(const std::string& folder, const std::string& stem, const std::string& first_digits,
                     u64_t digits_per_file, u64_t first_block_id, int radix, u64_t buffer_bytes, void* buffer,
                     Release release)
    : folder_(folder),
      stem_(stem),
      radix_(radix),
      first_block_id_(first_block_id),
      first_digits_(first_digits),
      digits_per_file_(digits_per_file),
      next_block_id_(first_block_id) {
  if (buffer_bytes < 4096) digit_error("Requested buffer size is too small.", DIGIT_BAD_PARAMETER);
  if (radix != 10 && radix != 16) digit_error("Unsupported Radix", DIGIT_BAD_RADIX);
  // Smaller blocks would make files that every reader refuses.
  if (digits_per_file < KQD_MIN_BLOCKSIZE) digit_error("Invalid Digits per File", DIGIT_BAD_PARAMETER);
  if (!folder_.empty() && folder_.back() != '/' && folder_.back() != '\\') folder_.push_back('/');
  if (digits_per_file != KQD_ONE_FILE) {
    folder_ += stem + "/";
    struct stat st;
    // Records whether the folder was missing beforehand, so that remove_files only removes a
    // folder made here.
    made_folder_ = ::stat(folder_.c_str(), &st) != 0;
    create_directory_utf8(folder_);  // a failure shows when the first block is created
  }
  // The word count is capped so that its byte count fits upL_t.
  word_buffer_words_ = (upL_t)std::min<u64_t>(buffer_bytes / 8, (upL_t)-1 / 8);
  if (buffer) {
    external_buffer_ = true;
    word_buffer_ = (u64_t*)buffer;
    // A buffer the caller supplies is never freed here; it goes to release_ only when release_ is
    // set.
    release_ = release;
  } else {
    word_buffer_ = (u64_t*)plain_aligned_malloc(word_buffer_words_ * 8, 16);
    if (!word_buffer_) allocation_failure("Unable to allocate the word buffer.", word_buffer_words_ * 8);
  }
}

KQDWriter::~KQDWriter() {
  abandon();
  release_word_buffer();
}

void KQDWriter::release_word_buffer() noexcept {
  if (!word_buffer_) return;
  if (!external_buffer_)
    plain_aligned_free(word_buffer_);
  else if (release_)
    release_(word_buffer_);
  word_buffer_ = nullptr;
}

void KQDWriter::open_block(u64_t id) {
  const std::string name = block_name(id);
  // Checked first, so that a file left by a failing constructor counts as stray while a file that
  // existed before is never recorded for deletion.
  const bool existed = file_exists(name);
  try {
    current_ = DigitFileWriter(name, first_digits_, digits_per_file_, id, radix_);
  } catch (...) {
    if (!existed && file_exists(name)) {
      stray_block_ = true;
      stray_block_id_ = id;
    }
    throw;
  }
}

void KQDWriter::write(u8_t* digits, upL_t n) {
  if (finished_ || abandoned_) digit_error("This file is already closed.", DIGIT_MISUSE);
  // Digits staged in buffer_ go out before digits passed from elsewhere, which keeps them in
  // order; a call that passes buffer_ itself is that flush.
  if (fill_ != 0 && digits != buffer_) flush();
  while (n > 0) {
    if (!current_.is_open()) {
      open_block(next_block_id_);
      // The id advances only after the block was opened, so next_block_id_ - first_block_id_
      // counts the blocks created.
      next_block_id_++;
    }
    // The loop runs until current_ has taken all n digits, opening a new block whenever none is
    // open.
    upL_t k = current_.write(digits, n, word_buffer_, word_buffer_words_);
    digits += k;
    n -= k;
  }
}

void KQDWriter::complete() {
  if (finished_ || abandoned_) digit_error("This file is already closed.", DIGIT_MISUSE);
  flush();
  current_.close();
  release_word_buffer();
  finished_ = true;
}

std::unique_ptr<DigitReader> KQDWriter::finish(u64_t buffer_bytes) {
  complete();
  // The reader is opened from the first block and finds the others itself.
  return std::make_unique<KQDReader>(block_name(first_block_id_), false, buffer_bytes);
}

void KQDWriter::abandon() noexcept {
  if (finished_ || abandoned_) return;
  abandoned_ = true;
  release_word_buffer();
  // A stream that stopped on a block boundary (its last block full, or the
  // next one could not be opened) would pass for complete: a header-only file
  // as the next block makes every reader stop there.
  bool on_boundary = next_block_id_ > first_block_id_;
  if (current_.is_open()) {
    on_boundary = current_.is_full();
    current_.abandon();
  }
  if (!on_boundary) return;
  try {
    open_block(next_block_id_);
    next_block_id_++;
    current_.abandon();
  } catch (...) {
  }
}

void KQDWriter::remove_files() noexcept {
  abandon();
  // Deletes each block whose open succeeded; the stray block is the only one whose open failed.
  for (u64_t id = first_block_id_; id < next_block_id_; id++) delete_file_utf8(block_name(id));
  if (stray_block_) delete_file_utf8(block_name(stray_block_id_));
  // The folder goes too when it was made here and nothing else is in it.
  if (made_folder_) (void)::rmdir(folder_.c_str());
}

}  // namespace kzp
