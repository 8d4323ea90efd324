/*
 * Buffering and construction for digit writers. push gathers digits in a buffer that is allocated
 * on first need, and full buffers go to the derived writer's own write. make_digit_writer picks a
 * text writer or a compressed block writer from the output settings. Both it and digit_output_file
 * build names from the folder, a radix tag and the suffix, so the second can predict the first
 * file the first would produce.
 */
#include "digits/digit_writer.h"
#include <algorithm>
#include <cstring>
#include "digits/digit_errors.h"
#include "digits/kqd_format.h"
#include "digits/kqd_writer.h"
#include "digits/text_writer.h"
#include "platform/errors.h"
#include "platform/memory/guarded_block.h"
#include "platform/memory/stack_allocator.h"

namespace kzp {

DigitWriter::~DigitWriter() { plain_aligned_free(buffer_); }

// Called only with the buffer full or absent. The first call allocates it; later calls empty it
// through write, which leaves fill_ at 0.
void DigitWriter::flush_or_allocate() {
  if (buffer_) {
    flush();
    return;
  }
  buffer_ = (u8_t*)plain_aligned_malloc(BUFFER_BYTES, 16);
  if (!buffer_) allocation_failure("Unable to allocate the digit buffer.", BUFFER_BYTES);
  capacity_ = BUFFER_BYTES;
}

void DigitWriter::push(const u8_t* digits, upL_t n) {
  while (n > 0) {
    if (fill_ == capacity_) flush_or_allocate();
    // Copies no more than the room left. For example, 100 digits with 30 bytes free copy 30,
    // flush, then copy the other 70.
    upL_t k = std::min(n, capacity_ - fill_);
    std::memcpy(buffer_ + fill_, digits, k);
    fill_ += k;
    pushed_ += k;
    digits += k;
    n -= k;
  }
}

void DigitWriter::flush() {
  if (!buffer_ || fill_ == 0) return;
  upL_t k = fill_;
  fill_ = 0;  // a failed write must not hand the same digits over twice
  write(buffer_, k);
}

namespace {

// The output folder, ending in a separator unless it is the working folder.
std::string output_folder(const DigitOutputSettings& settings) {
  std::string folder = settings.path;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder.push_back('/');
  return folder;
}

std::string output_stem(const std::string& name, const std::string& suffix, int radix) {
  const char* tag = radix == 16 ? " - Hex - " : radix == 10 ? " - Dec - " : nullptr;
  if (!tag) fatal_error("Invalid Base");
  return name + tag + suffix;
}

}  // namespace

std::unique_ptr<DigitWriter> make_digit_writer(const std::string& name, const std::string& suffix,
                                               StackAllocator* allocator, const DigitOutputSettings& settings,
                                               int radix, const std::string& first_digits) {
  const std::string stem = output_stem(name, suffix, radix);
  const std::string folder = output_folder(settings);
  // Zero digits per file selects a single text file named stem + ".txt", with no block files.
  if (settings.digits_per_file == 0)
    return std::make_unique<TextWriter>(folder + stem + ".txt", first_digits, true, radix);
  if (!allocator)
    return std::make_unique<KQDWriter>(folder, stem, first_digits, settings.digits_per_file, 0, radix,
                                       DigitWriter::BUFFER_BYTES);

  // All the memory the computation has left becomes the word buffer.
  const upL_t overhead = guarded_block_overhead(16);
  const upL_t free_bytes = allocator->available();
  if (free_bytes < overhead + 4096) digit_error("Requested buffer size is too small.", DIGIT_BAD_PARAMETER);
  // The guard overhead is taken off the free space so that the whole guarded block fits in what
  // the allocator still holds; less than 4096 usable bytes is refused.
  void* block = aligned_malloc(allocator, free_bytes - overhead, 16);
  // Until the writer owns the block, a throwing constructor would leave it allocated, so the catch
  // frees it and rethrows.
  try {
    return std::make_unique<KQDWriter>(folder, stem, first_digits, settings.digits_per_file, 0, radix,
                                       free_bytes - overhead, block, aligned_free);
  } catch (...) {
    aligned_free(block);
    throw;
  }
}

std::string digit_output_file(const std::string& name, const std::string& suffix, const DigitOutputSettings& settings,
                              int radix) {
  const std::string stem = output_stem(name, suffix, radix);
  const std::string folder = output_folder(settings);
  if (settings.digits_per_file == 0) return folder + stem + ".txt";
  // As KQDWriter names its blocks: a set of several files in a folder of its own.
  return kqd_block_name(settings.digits_per_file == KQD_ONE_FILE ? folder : folder + stem + "/", stem, 0);
}

}  // namespace kzp
