// The digits of a set of compressed digit files, opened from any one file of
// the set. One block file is held open at a time; reads are cut at block
// boundaries. Block files are looked for in the search paths, with or without
// leading zeros in their numbers, and each is checked against the set before
// it is used.
#pragma once
#include <string>
#include <vector>
#include "digits/digit_reader.h"
#include "digits/kqd_file.h"

namespace kzp {

class KQDReader : public DigitReader {
 public:
  // buffer_bytes below 4096 gives a word buffer of 512 words.
  KQDReader(const std::string& path, bool raw, u64_t buffer_bytes);
  ~KQDReader() override;

  const char* extension() const override { return "kqd"; }
  void read(u64_t first, u8_t* dst, upL_t count) override;
  void print_info() override;
  int get_radix() const override { return radix_; }
  u64_t get_digits() const override { return total_digits_; }
  void set_raw_mode(bool raw) override;
  bool check_range(u64_t first, u64_t end) override;
  std::string get_first_digits(upL_t) override { return first_digits_; }
  void reload() override;

  // Makes block id the current file (nothing when it is already).
  void open_block(u64_t id);
  // Opens path as block id, checks it against the set and makes it current.
  void compare_header(const std::string& path, u64_t id);
  // Opens the blocks that hold the digits first .. end - 1, in order, until
  // one tells the set's total or cannot be opened (check_range reports that);
  // answers the total, 0 while still unknown.
  u64_t learn_total(u64_t first, u64_t end);
  // A folder to look in after those already known.
  void add_search_path(const std::string& folder);

  const std::string& name() const { return name_; }
  u64_t digits_per_file() const { return digits_per_file_; }
  upL_t search_path_count() const { return search_paths_.size(); }
  // The folders block files are looked for in, in order ("" the working folder).
  const std::vector<std::string>& search_paths() const { return search_paths_; }
  u64_t max_id_length() const { return max_id_length_; }

 private:
  std::string name_;  // the file name without folder, block number and ".kqd"
  u64_t max_id_length_ = 0;
  std::vector<std::string> search_paths_;
  int radix_ = 0;
  DigitUnpackKernel unpack_ = nullptr;
  u64_t digits_per_word_ = 0;
  std::string first_digits_;
  u64_t total_digits_ = 0;
  u64_t digits_per_file_ = 0;
  u64_t blocks_per_file_ = 0;
  KQDFile current_;
  u64_t* bin_buffer_ = nullptr;
  upL_t bin_buffer_L_ = 0;
};

}  // namespace kzp
