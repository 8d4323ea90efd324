// A digit text file being written: the leading text up to and including its
// first '.', then one character per digit, nothing else. The file is written
// as path + ".partial" and takes its name when finished; a run stopped by an
// interrupt (Ctrl-C, SIGTERM) meanwhile removes it.
#pragma once
#include <memory>
#include "digits/digit_kernels.h"
#include "digits/digit_writer.h"
#include "platform/system/interrupts.h"
#include "storage/raw_file.h"

namespace kzp {

class TextWriter : public DigitWriter {
 public:
  // convert: digit values come in and become characters; otherwise characters
  // come in and only the radix is kept. An empty first_digits writes no
  // leading text; a text without '.' is refused.
  TextWriter(const std::string& path, const std::string& first_digits, bool convert, int radix);
  ~TextWriter() override;

  void write(u8_t* digits, upL_t n) override;
  std::unique_ptr<DigitReader> finish(u64_t buffer_bytes = 0) override;
  void complete() override;
  void abandon() noexcept override;
  void remove_files() noexcept override;

  const std::string& path() const { return path_; }
  static std::string partial_name(const std::string& path) { return path + ".partial"; }

 private:
  std::string path_;
  int radix_;
  RawFile file_;
  // The ".partial" file while it is being written.
  std::unique_ptr<RemoveOnInterrupt> removal_;
  DigitByteKernel convert_ = nullptr;
  bool finished_ = false;
  u64_t bytes_written_ = 0;

  void put(const u8_t* bytes, upL_t n);
  // The whole blocks of a long put past the page cache (the file's next
  // aligned offset on, through an aligned bounce buffer); answers the bytes
  // it wrote, from the start of bytes. Where the file system refuses, none
  // or only some: the rest goes through the page cache as before.
  upL_t put_direct(const u8_t* bytes, upL_t n);
};

}  // namespace kzp
