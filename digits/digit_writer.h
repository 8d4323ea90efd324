// A stream of digits after the decimal point written to a digit text file
// (TextWriter) or a set of compressed digit files (KQDWriter). Writers take
// digit values (0..9, 0..15); a TextWriter built without conversion takes
// characters. finish completes the files and hands back a reader over them.
//
// A writer that is destroyed, or abandoned, before finish leaves nothing that
// looks complete: a text file stays under its temporary name (the final name
// + ".partial"), and the last block file of a compressed set keeps an
// unknown total and fewer words than its header asks for, so readers refuse
// it. remove_files deletes whatever the writer wrote, and a folder it made
// for the files when nothing else is in it.
#pragma once
#include <memory>
#include <string>
#include "digits/digit_reader.h"
#include "platform/types.h"

namespace kzp {

class StackAllocator;

class DigitWriter {
 public:
  static constexpr upL_t BUFFER_BYTES = 0x4000000;

  DigitWriter() = default;
  DigitWriter(const DigitWriter&) = delete;
  DigitWriter& operator=(const DigitWriter&) = delete;
  // Frees the buffer. The writers' own destructors abandon an unfinished stream.
  virtual ~DigitWriter();

  // Writes n digits after those already written (first those still waiting
  // in the buffer). A converting TextWriter turns the digits into characters
  // in place: the caller's bytes are changed.
  virtual void write(u8_t* digits, upL_t n) = 0;
  // Completes the digit files and returns a reader over them (character mode).
  // buffer_bytes sizes a compressed reader's word buffer (0: 512 words).
  virtual std::unique_ptr<DigitReader> finish(u64_t buffer_bytes = 0) = 0;
  // Completes the digit files as finish does, without reading them back: for
  // output that is not a whole digit stream, such as a text file of a range
  // that starts after the decimal point.
  virtual void complete() { finish(); }
  // Stops without completing (see above); nothing after finish. Never throws.
  virtual void abandon() noexcept = 0;
  // Abandons an unfinished stream, then deletes every file it wrote.
  virtual void remove_files() noexcept = 0;

  // Buffered writing: small pieces gather in a 64 MiB buffer.
  void push(const u8_t* digits, upL_t n);
  // Writes what waits in the buffer.
  void flush();
  u64_t digits_pushed() const { return pushed_; }

 protected:
  u8_t* buffer_ = nullptr;
  upL_t capacity_ = 0;
  u64_t pushed_ = 0;
  upL_t fill_ = 0;

  void flush_or_allocate();
};

// Where and how a computation writes its digits: the output folder, and the
// digits per file: 0 a text file, KQD_ONE_FILE one compressed file, any other
// value (at least 100) compressed files of that many digits.
struct DigitOutputSettings {
  std::string path;
  u64_t digits_per_file = 0;
};

// The writer of a computation's decimal (radix 10) or hexadecimal (16)
// digits, named name + " - Dec - " or " - Hex - " + suffix. A compressed
// writer takes all the free memory of the allocator (the heap's 64 MiB when
// there is none) as its word buffer and gives it back when finished.
std::unique_ptr<DigitWriter> make_digit_writer(const std::string& name, const std::string& suffix,
                                               StackAllocator* allocator, const DigitOutputSettings& settings,
                                               int radix, const std::string& first_digits);

// The file that writer's digits start in: the text file, or the first block
// file of a compressed set. Two writers of one set of files both write it;
// writers of sets that share no file never do.
std::string digit_output_file(const std::string& name, const std::string& suffix, const DigitOutputSettings& settings,
                              int radix);

}  // namespace kzp
