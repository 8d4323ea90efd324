/*
 * Reads the digits of a stream stored across numbered block files, one block file open at a time.
 * The constructor takes the folder, name stem and number width from the path it is given, opens
 * that file as the current block and copies the set's fields from it. read and reload map a stream
 * position to block position / digits_per_file_, make that block current through open_block and
 * copy no further than the block's end. open_block looks through the search paths, and
 * compare_header checks each new file against the set before it replaces current_, taking the
 * total from the first block that tells it. check_range and learn_total walk the blocks of a range
 * and catch each failure to open one.
 */
#include "digits/kqd_reader.h"
#include <algorithm>
#include "digits/digit_errors.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/memory/guarded_block.h"

namespace kzp {

namespace {

// The count of decimal digits of v, at least 1: 0 gives 1 and 1000 gives 4.
u64_t decimal_length(u64_t v) {
  u64_t n = 1;
  while (v >= 10) v /= 10, n++;
  return n;
}

// Blocks first / size .. ceil(end / size) - 1, without overflow.
u64_t block_end(u64_t end, u64_t size) { return end / size + (end % size != 0); }

}  // namespace

KQDReader::KQDReader(const std::string& path, bool raw, u64_t buffer_bytes) {
  // The name must at least have room for ".kqd".
  if (path.size() < 4) digit_error("File name is too short.\n" + path, DIGIT_BAD_HEADER);
  if (path.compare(path.size() - 4, 4, ".kqd") != 0) digit_error("Invalid Extension", DIGIT_BAD_EXTENSION);
  size_t slash = path.find_last_of("/\\");
  size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  // The first search path is the given file's folder, slash included, or "" when the path has
  // none, so the file's neighbours are looked for first.
  search_paths_.push_back(path.substr(0, name_at));
  size_t digits_end = path.size() - 4, digits_at = digits_end;
  while (digits_at > name_at && path[digits_at - 1] >= '0' && path[digits_at - 1] <= '9') digits_at--;
  max_id_length_ = digits_end - digits_at;
  name_ = path.substr(name_at, digits_at - name_at);

  current_ = KQDFile(path);
  // The file named must hold the block of its name's number, as every later
  // block must (compare_header): otherwise its digits would be read at another
  // block's positions.
  if (max_id_length_ != 0) {
    u64_t id = 0;
    bool fits = true;
    // fits turns false as soon as id * 10 + digit would pass 2^64 - 1; after that, id may wrap but
    // is never used. Leading zeros add nothing.
    for (size_t i = digits_at; i < digits_end; i++) {
      const u64_t digit = (u64_t)(path[i] - '0');
      fits = fits && id <= (~(u64_t)0 - digit) / 10;
      id = id * 10 + digit;
    }
    if (!fits || id != current_.file_id)
      digit_error("Block ID does not match the file name.\n" + path, DIGIT_INCONSISTENT_SET);
  }
  radix_ = current_.radix;
  digits_per_word_ = current_.digits_per_word;
  first_digits_ = current_.first_digits;
  total_digits_ = current_.total_digits;
  digits_per_file_ = current_.digits_per_file;
  // The number of words a full block takes, rounded up: 1000000 digits at 19 digits a word give
  // 52632.
  blocks_per_file_ = block_end(digits_per_file_, digits_per_word_);
  set_raw_mode(raw);

  // Below 4096 bytes the buffer is 512 words; otherwise it is buffer_bytes / 8 words, capped so
  // that its byte count fits upL_t. For example, 1 MiB gives 131072 words.
  bin_buffer_L_ = buffer_bytes < 4096 ? 512 : (upL_t)std::min<u64_t>(buffer_bytes / 8, (upL_t)-1 / 8);
  bin_buffer_ = (u64_t*)plain_aligned_malloc(bin_buffer_L_ * 8, 16);
  if (!bin_buffer_) allocation_failure("Unable to allocate the word buffer.", bin_buffer_L_ * 8);
}

KQDReader::~KQDReader() { plain_aligned_free(bin_buffer_); }

void KQDReader::set_raw_mode(bool raw) {
  // Buffered digits were unpacked in the old mode, so they are dropped before the kernel changes.
  invalidate_buffer();
  unpack_ = unpack_kernel(radix_, raw);
}

void KQDReader::add_search_path(const std::string& folder) {
  std::string f = folder;
  // A separator is added so that folder + name_ forms a path; an empty folder stays empty and
  // means the working folder.
  if (!f.empty() && f.back() != '/' && f.back() != '\\') f.push_back('/');
  search_paths_.push_back(f);
}

void KQDReader::open_block(u64_t id) {
  // Consecutive reads in one block keep the file open instead of searching again.
  if (current_.file.is_open() && current_.file_id == id) return;
  const std::string number = std::to_string(id);
  const u64_t widest = std::max<u64_t>(max_id_length_, number.size());
  for (const std::string& folder : search_paths_) {
    // For each folder in order, tries widths from the bare number up to widest: block 7 with
    // max_id_length_ 4 tries "7", "07", "007" and "0007". The first file that exists is used.
    for (u64_t w = number.size(); w <= widest; w++) {
      std::string candidate = folder + name_ + std::string((size_t)(w - number.size()), '0') + number + ".kqd";
      if (file_exists(candidate)) {
        compare_header(candidate, id);
        return;
      }
    }
  }
  // Nothing was found, so current_ remains the previous block.
  digit_error("Unable to open file #" + number, DIGIT_BLOCK_NOT_FOUND);
}

void KQDReader::compare_header(const std::string& path, u64_t id) {
  // The new file is parsed and checked before current_ is touched, so a mismatch throws with the
  // previous block still current.
  KQDFile next(path);
  auto mismatch = [](const char* text) { digit_error(text, DIGIT_INCONSISTENT_SET); };
  if (next.file_version != current_.file_version) mismatch("File version does not match.");
  if (next.radix != radix_) mismatch("Radix does not match.");
  if (next.digits_per_file != digits_per_file_) mismatch("Digits per file does not match.");
  if (next.digits_per_word != digits_per_word_) mismatch("Digits per word does not match.");
  // A file found under block id's name must hold block id: otherwise its
  // digits would be read at another block's positions.
  if (next.file_id != id) mismatch("Block ID does not match the file name.");
  // A known total is kept: a block that reports 0 agrees with it. An unknown total takes whatever
  // the new block says, which may still be 0.
  if (total_digits_ != 0) {
    if (next.total_digits != 0 && next.total_digits != total_digits_) mismatch("Total digit does not match.");
  } else {
    total_digits_ = next.total_digits;
  }
  // Later searches then try numbers at least as wide as the widest found.
  max_id_length_ = std::max<u64_t>(max_id_length_, decimal_length(id));
  current_ = std::move(next);
}

void KQDReader::read(u64_t first, u8_t* dst, upL_t count) {
  if (count == 0) return;
  // The first test rejects a first + count that overflows; the second applies only once the total
  // is known. With a total of 2500000, first 2499990 and count 20 fail.
  if (count > ~(u64_t)0 - first || (total_digits_ != 0 && first + count > total_digits_))
    digit_error("Out of range.", DIGIT_OUT_OF_RANGE);
  while (count > 0) {
    // With 1000000 digits per file, first 2500000 lies in block 2, and 500000 digits remain in
    // that block.
    u64_t block = first / digits_per_file_;
    open_block(block);
    u64_t in_block = digits_per_file_ - (first - block * digits_per_file_);
    upL_t k = (upL_t)std::min<u64_t>(in_block, count);
    current_.read_chars(first, dst, k, bin_buffer_, bin_buffer_L_, unpack_);
    first += k;
    dst += k;
    count -= k;
  }
}

void KQDReader::reload() {
  allocate_buffer();
  // file_offset_ is the stream position the buffer is filled from.
  const u64_t p = file_offset_;
  if (total_digits_ != 0 && p >= total_digits_)
    digit_error("No more digits left: " + std::to_string(total_digits_), DIGIT_NONE_LEFT);
  u64_t block = p / digits_per_file_;
  open_block(block);
  // up to the end of the block, of the buffer and of the stream
  u64_t k = digits_per_file_ - (p - block * digits_per_file_);
  k = std::min<u64_t>(k, buffer_L_);
  if (total_digits_ != 0) k = std::min(k, total_digits_ - p);
  fill_buffer_end((upL_t)k);
}

bool KQDReader::check_range(u64_t first, u64_t end) {
  // A range typed while the total is unknown may reach 2^64 - 1: the list of
  // missing files stops after a few, and so does the check (one missing file
  // already decides it).
  const u64_t most_listed = 20;
  u64_t missing = 0;
  // The blocks are first / size to ceil(end / size) - 1: first 0, end 2500000 and size 1000000
  // give blocks 0, 1 and 2.
  for (u64_t block = first / digits_per_file_; block < block_end(end, digits_per_file_); block++) {
    try {
      open_block(block);
    } catch (const kz_exception& e) {
      // A block that is simply absent prints nothing here; it is only listed below.
      if (e.code == DIGIT_INCONSISTENT_SET)
        print_error(std::string("Corrupt or inconsistent file:\n") + e.what());
      else if (e.code != DIGIT_BLOCK_NOT_FOUND)
        print_error(e.what());
      // A known total that falls short of end explains the failure better than a list of missing
      // files.
      if (total_digits_ != 0 && total_digits_ < end) {
        print_error("This digit stream does not have enough digits.");
        return false;
      }
      if (missing == 0) print_error("The following needed files are missing or inaccessible:");
      // After 20 names the next missing block prints "..." and ends the check.
      if (missing == most_listed) {
        Console::println("...");
        return false;
      }
      // The name is printed with the bare number, without the zero padding that the search also
      // tries.
      Console::println(name_ + std::to_string(block) + ".kqd");
      missing++;
    }
  }
  const bool all = missing == 0;
  // The last block may have told the total only now.
  if (all && total_digits_ != 0 && total_digits_ < end) {
    print_error("This digit stream does not have enough digits.");
    return false;
  }
  return all;
}

u64_t KQDReader::learn_total(u64_t first, u64_t end) {
  // The loop stops as soon as compare_header has set total_digits_, or at the first block that
  // cannot be opened.
  for (u64_t block = first / digits_per_file_; total_digits_ == 0 && block < block_end(end, digits_per_file_);
       block++) {
    try {
      open_block(block);
    } catch (const kz_exception&) {
      break;
    }
  }
  return total_digits_;
}

void KQDReader::print_info() {
  Console::println_padded(8, "Name:", name_);
  Console::println_padded_s(20, "max_id_length:", (s64_t)max_id_length_);
  Console::println("Search Paths:");
  for (const std::string& s : search_paths_) Console::println("    " + s);
  Console::newline();
  Console::println_padded_s(20, "Radix:", radix_);
  Console::println_padded_commas_u(20, "digits_per_word:", digits_per_word_);
  Console::println_padded(20, "first_digits:", first_digits_);
  Console::println_padded_commas_u(20, "total_digits:", total_digits_);
  Console::println_padded_commas_u(20, "digits_per_file:", digits_per_file_);
  Console::println_padded_commas_u(20, "blocks_per_file:", blocks_per_file_);
  Console::println_padded_commas_u(20, "bin_buffer_L:", bin_buffer_L_);
  Console::println_padded_commas_u(20, "buffer_L:", buffer_L_);
  Console::println_padded_s(24, "Iterator File Offset:", (s64_t)file_offset_);
  Console::println_padded_commas_u(24, "Iterator Buffer Offset:", buffer_offset_);
}

}  // namespace kzp
