/*
 * Writes and reads single compressed block files. DigitFileWriter creates a file and writes its
 * text header with a zero TotalDigits placeholder. It then packs incoming digit values into 64-bit
 * words, holding the digits of an unfinished word across calls. close pads that word with zero
 * digits and, when the block is short, writes the stream's total into the placeholder. KQDFile
 * opens a block and checks its header and size through parse_kqd_header. It serves digit ranges by
 * reading words and unpacking them: whole words go straight into the destination and cut words
 * pass through a small scratch.
 */
#include "digits/kqd_file.h"
#include <algorithm>
#include <cstring>
#include "digits/digit_errors.h"
#include "digits/digit_text.h"
#include "digits/file_length.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "storage/folder_lock.h"

namespace kzp {

//------------------------------------------------------------------------------
// DigitFileWriter

DigitFileWriter::DigitFileWriter(const std::string& name, const std::string& first_digits, u64_t digits_per_file,
                                 u64_t block_id, int radix)
    : name_(name), radix_(radix), digits_per_file_(digits_per_file), block_id_(block_id) {
  // An unsupported radix yields no kernel; it is reported before any file is created.
  pack_ = pack_kernel(radix);
  if (!pack_) digit_error("Unsupported Radix", DIGIT_BAD_RADIX);
  if (digits_per_file == 0) digit_error("Invalid Digits per File", DIGIT_BAD_PARAMETER);
  // The header is text lines: a control byte in the first digits would break
  // it, and readers refuse such a header.
  for (char c : first_digits)
    if ((unsigned char)c < 0x20 || (unsigned char)c >= 0x7F)
      digit_error("The first digits hold a byte that is not printable text.", DIGIT_BAD_PARAMETER);
  // The header goes out at once, which fixes total_digits_offset_; close later overwrites the 20
  // characters found there.
  file_ = create_unheld_file(name, name);
  std::string header = kqd_header_text(first_digits, digits_per_file, block_id, radix, total_digits_offset_);
  put(header.data(), header.size());
  digits_per_word_ = digits_per_word(radix);
  // Rounded-up division. For example, 100 decimal digits at 19 a word need 99 / 19 + 1 = 6 words,
  // the last holding 5 digits.
  words_per_file_ = (digits_per_file - 1) / digits_per_word_ + 1;
}

DigitFileWriter::DigitFileWriter(DigitFileWriter&& o) noexcept
    : name_(std::move(o.name_)),
      file_(std::move(o.file_)),
      radix_(o.radix_),
      digits_per_word_(o.digits_per_word_),
      pack_(o.pack_),
      words_per_file_(o.words_per_file_),
      digits_per_file_(o.digits_per_file_),
      block_id_(o.block_id_),
      total_digits_offset_(o.total_digits_offset_),
      words_written_(o.words_written_),
      digits_written_(o.digits_written_),
      partial_count_(o.partial_count_) {
  // The digits held for an unfinished word move along, so the moved-to writer continues mid-word.
  std::memcpy(partial_word_, o.partial_word_, sizeof partial_word_);
}

DigitFileWriter& DigitFileWriter::operator=(DigitFileWriter&& o) {
  if (this == &o) return *this;
  // close can throw on a failed write, which is why this assignment is not noexcept.
  close();
  name_ = std::move(o.name_);
  file_ = std::move(o.file_);
  radix_ = o.radix_;
  digits_per_word_ = o.digits_per_word_;
  pack_ = o.pack_;
  words_per_file_ = o.words_per_file_;
  digits_per_file_ = o.digits_per_file_;
  block_id_ = o.block_id_;
  total_digits_offset_ = o.total_digits_offset_;
  words_written_ = o.words_written_;
  digits_written_ = o.digits_written_;
  std::memcpy(partial_word_, o.partial_word_, sizeof partial_word_);
  partial_count_ = o.partial_count_;
  return *this;
}

DigitFileWriter::~DigitFileWriter() { abandon(); }

void DigitFileWriter::put(const void* data, u64_t bytes) {
  if (file_.write(data, bytes) != bytes) digit_io_error("Error writing to file.\n" + name_);
}

upL_t DigitFileWriter::write(const u8_t* digits, upL_t n, u64_t* word_buffer, upL_t word_buffer_words) {
  if (!is_open()) digit_error("This file is already closed.", DIGIT_MISUSE);
  if (word_buffer_words == 0) digit_error("Requested buffer size is too small.", DIGIT_BAD_PARAMETER);
  upL_t left = n;
  while (left > 0) {
    // A full file is closed and the loop stops, so the return falls short of n and the caller goes
    // on to the next block file.
    if (digits_written_ == digits_per_file_) {
      close();
      break;
    }
    u64_t room = digits_per_file_ - digits_written_;
    // Digits go one at a time while a word is half filled, when fewer digits remain than a word
    // holds, or when the file ends inside the next word. For example, with 5 places left in the
    // file, those 5 are held and close pads the word.
    if (partial_count_ != 0 || left < digits_per_word_ || room < digits_per_word_) {
      // one digit at a time into the word that straddles calls or ends the file
      partial_word_[partial_count_++] = *digits++;
      left--;
      digits_written_++;
      if (partial_count_ == digits_per_word_) {
        u64_t word;
        pack_(partial_word_, &word, 1);
        write_blocks(&word, 1);
        partial_count_ = 0;
      }
      continue;
    }
    // Whole words only, limited by the file's room, the input and the caller's buffer. For
    // example, 100 digits, room 1000, 19 a word and a 4-word buffer give k = 4; the loop takes the
    // rest.
    u64_t k = std::min<u64_t>(room, left) / digits_per_word_;
    k = std::min<u64_t>(k, word_buffer_words);
    pack_(digits, word_buffer, (upL_t)k);
    write_blocks(word_buffer, (upL_t)k);
    digits += k * digits_per_word_;
    left -= (upL_t)(k * digits_per_word_);
    digits_written_ += k * digits_per_word_;
  }
  return n - left;
}

void DigitFileWriter::write_blocks(const u64_t* words, upL_t n) {
  // Keeps the file to the word count its header implies; more words would make it longer than
  // readers accept.
  if (words_written_ + n > words_per_file_)
    digit_error("Attempted to write beyond the range of this file.", DIGIT_MISUSE);
  put(words, 8 * (u64_t)n);
  words_written_ += n;
}

void DigitFileWriter::flush_partial_word() {
  if (partial_count_ == 0) return;
  // The missing places get zero digits, which KQDFile::parse_header requires of the last word.
  std::memset(partial_word_ + partial_count_, 0, sizeof partial_word_ - partial_count_);
  u64_t word;
  pack_(partial_word_, &word, 1);
  write_blocks(&word, 1);
  partial_count_ = 0;
}

void DigitFileWriter::close() {
  if (!is_open()) return;
  flush_partial_word();
  // A file holding exactly Blocksize digits keeps the zero placeholder; only a short block gets a
  // total. For example, Blocksize 1000, block 2 and 300 digits written give 2300.
  if (digits_written_ != digits_per_file_) {
    char total[20];
    format_u64_20(total, digits_per_file_ * block_id_ + digits_written_);
    if (!file_.seek(total_digits_offset_) || file_.write(total, 20) != 20)
      digit_io_error("Error writing to file.\n" + name_);
  }
  file_.close(false);
}

void DigitFileWriter::abandon() noexcept {
  if (!is_open()) return;
  // Completing loses nothing only for a full file. If that fails, the exception is swallowed to
  // keep abandon noexcept, and the file is closed as it stands.
  if (is_full()) {
    try {
      close();
      return;
    } catch (...) {
      // the file stays short of its last word, which readers refuse
    }
  }
  // Closing without flushing held digits or writing a total leaves TotalDigits at zero, so readers
  // expect a whole block and find too few words.
  file_.close(false);
}

//------------------------------------------------------------------------------
// KQDFile

KQDFile::KQDFile(const std::string& p) : path(p) {
  file = open_user_file(path, ~u64_t(0), "compressed digit file");
  parse_header();
}

void KQDFile::parse_header() {
  u64_t size = file_length(file);
  if (size == FILE_LENGTH_UNKNOWN) digit_io_error("Error Reading File");
  // Reads at most KQD_MAX_HEADER bytes, or the whole file if it is shorter; the full size is
  // passed on so a short file can be told from an overlong header.
  std::string head((size_t)std::min<u64_t>(size, KQD_MAX_HEADER), '\0');
  if (!file.seek(0) || file.read(&head[0], head.size()) != head.size()) digit_io_error("Error Reading File");
  KQDHeader h = parse_kqd_header(head, size, path);
  file_version = h.file_version;
  radix = h.radix;
  first_digits = h.first_digits;
  total_digits = h.total_digits;
  digits_per_file = h.digits_per_file;
  file_id = h.file_id;
  digits_per_word = h.digits_per_word;
  words_in_this_file = h.words_in_this_file;
  data_offset = h.data_offset;
  digits_in_file_ = h.end - h.start;

  // The places of the last word past the file's digits hold zero digits, as
  // the writer leaves them. Other digits there mean that the header ends the
  // file early (a TotalDigits or Blocksize lowered within the last word): its
  // last digits would be dropped without a word.
  const u64_t padding = words_in_this_file * digits_per_word - digits_in_file_;
  if (padding != 0) {
    u64_t last, unit = 1;
    read_words(words_in_this_file - 1, &last, 1);
    // unit = radix^padding, and the low padding places of the word are zero exactly when the word
    // is a multiple of unit. For example, 3 decimal padding places give unit 1000. padding is
    // below digits_per_word, which keeps unit within 64 bits.
    for (u64_t i = 0; i < padding; i++) unit *= (u64_t)radix;
    if (last % unit != 0)
      digit_error("Invalid File Format\n" + path +
                      "\nThe last word holds digits past the file's end: its TotalDigits or Blocksize is wrong.",
                  DIGIT_BAD_HEADER);
  }
}

void KQDFile::read_words(u64_t first_word, u64_t* dst, upL_t count) {
  // Comparing count with words_in_this_file - first_word avoids computing first_word + count, so a
  // huge count cannot wrap past the check.
  if (first_word > words_in_this_file || count > words_in_this_file - first_word) {
    print_error("Internal Error: Read out of Bounds");
    digit_error("KQDFile::read_words(ufL_t pos, u64_t* T, upL_t L)\nRead out of bounds.\nRequested Range: " +
                    std::to_string(first_word) + " - " + std::to_string(first_word + count) +
                    "\nAvailable Range: 0 - " + std::to_string(words_in_this_file),
                DIGIT_OUT_OF_RANGE);
  }
  u64_t bytes = 8 * (u64_t)count;
  // Word w of the data sits at byte data_offset + 8 * w.
  if (!file.seek(data_offset + 8 * first_word) || file.read(dst, bytes) != bytes) digit_io_error("Error Reading File");
  // Checking here covers every read path, parse_header's last word included, before any unpacking.
  if (radix == 10) {
    for (upL_t i = 0; i < count; i++)
      if (dst[i] > MAX_DEC_WORD)
        digit_error("Invalid File Format\n" + path +
                        "\nThe file is damaged: a word of this decimal file is 10^19 or more, which no 19 digits "
                        "give.\nWord: " +
                        std::to_string(first_word + i),
                    DIGIT_INVALID_DIGIT);
  }
}

void KQDFile::read_chars(u64_t first, u8_t* dst, upL_t count, u64_t* word_buffer, upL_t word_buffer_words,
                         DigitUnpackKernel unpack) {
  if (count == 0) return;
  const u64_t s = start(), e = end();
  // first > e is tested before e - first is taken, so the subtraction never wraps; a range ending
  // exactly at end() is allowed.
  if (first < s || first > e || count > e - first)
    digit_error("void KQDFile::read_chars()\nRead out of bounds.\nRequested Range: " + std::to_string(first) + " - " +
                    std::to_string(first + count) + "\nAvailable Range: " + std::to_string(s) + " - " +
                    std::to_string(e),
                DIGIT_OUT_OF_RANGE);
  if (word_buffer_words == 0) digit_error("Requested buffer size is too small.", DIGIT_BAD_PARAMETER);

  // Digit offsets inside the file: [lo, hi). Whole words unpack straight into
  // dst; a word cut by either end goes through one word's scratch.
  const u64_t dpw = digits_per_word;
  const u64_t lo = first - s, hi = lo + count;
  u8_t scratch[19];
  u64_t word = lo / dpw;
  // Rounded up so a word cut by hi is still read. For example, at 19 digits a word, lo 10 and hi
  // 40 read words 0 to 2.
  const u64_t end_word = (hi + dpw - 1) / dpw;
  while (word < end_word) {
    upL_t k = (upL_t)std::min<u64_t>(word_buffer_words, end_word - word);
    read_words(word, word_buffer, k);
    upL_t i = 0;
    while (i < k) {
      u64_t at = (word + i) * dpw;  // digit offset of this word
      // A run of whole words inside [lo, hi) is unpacked in one call, never reaching past the
      // words now in the buffer.
      if (at >= lo && at + dpw <= hi) {
        upL_t whole = 1;
        while (i + whole < k && at + (whole + 1) * dpw <= hi) whole++;
        unpack(dst + (at - lo), word_buffer + i, whole);
        i += whole;
        continue;
      }
      unpack(scratch, word_buffer + i, 1);
      // Clips the word to [lo, hi). For example, a word at 0 with lo 10 copies its digits 10 to 18
      // into dst[0] to dst[8].
      u64_t from = std::max(at, lo), to = std::min(at + dpw, hi);
      std::memcpy(dst + (from - lo), scratch + (from - at), (size_t)(to - from));
      i++;
    }
    word += k;
  }
}

void KQDFile::print() const {
  Console::println(path);
  Console::println_padded16("file_version:", file_version);
  Console::println_padded_s(16, "radix:", radix);
  Console::println_padded16("first_digits:", first_digits);
  Console::println_padded_commas16_u("total_digits:", total_digits);
  Console::println_padded_commas16_u("digits_per_file:", digits_per_file);
  Console::println_padded_commas16_u("file_id:", file_id);
  Console::newline();
  Console::println_padded_commas16_u("digits_per_word:", digits_per_word);
  Console::println_padded_commas16_u("words_in_this_file:", words_in_this_file);
  Console::println_padded_commas16_u("data_offset:", data_offset);
  Console::newline();
}

}  // namespace kzp
