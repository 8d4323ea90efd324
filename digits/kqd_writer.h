// A stream of digits written as a set of compressed digit files: block files
// of digits_per_file digits each, opened one at a time in increasing BlockID,
// into the folder folder + stem + "/" (a stream in one single file,
// digits_per_file KQD_ONE_FILE, goes into folder itself).
#pragma once
#include "digits/digit_writer.h"
#include "digits/kqd_file.h"

namespace kzp {

class KQDWriter : public DigitWriter {
 public:
  using Release = void (*)(void*);

  // buffer_bytes sizes the word buffer (at least 4096); buffer, when given,
  // is the caller's, handed to release (when set) once the writer is done
  // with it; otherwise the writer allocates its own.
  KQDWriter(const std::string& folder, const std::string& stem, const std::string& first_digits, u64_t digits_per_file,
            u64_t first_block_id, int radix, u64_t buffer_bytes, void* buffer = nullptr, Release release = nullptr);
  ~KQDWriter() override;

  void write(u8_t* digits, upL_t n) override;
  std::unique_ptr<DigitReader> finish(u64_t buffer_bytes = 0) override;
  void complete() override;
  void abandon() noexcept override;
  void remove_files() noexcept override;

  std::string block_name(u64_t id) const { return kqd_block_name(folder_, stem_, id); }
  const std::string& folder() const { return folder_; }
  // Whether a block file has been created (and so may be left behind).
  bool began() const { return next_block_id_ > first_block_id_; }

 private:
  std::string folder_;
  std::string stem_;
  int radix_;
  u64_t first_block_id_;
  std::string first_digits_;
  u64_t digits_per_file_;
  u64_t next_block_id_;
  DigitFileWriter current_;
  bool external_buffer_ = false;
  u64_t* word_buffer_ = nullptr;
  upL_t word_buffer_words_ = 0;
  Release release_ = nullptr;
  bool finished_ = false;
  bool abandoned_ = false;
  bool made_folder_ = false;  // the folder of the block files was made here
  // A block file made here that failed before it was handed over (its header
  // cut off by a full disk): remove_files deletes it with the others.
  bool stray_block_ = false;
  u64_t stray_block_id_ = 0;

  void open_block(u64_t id);
  void release_word_buffer() noexcept;
};

}  // namespace kzp
