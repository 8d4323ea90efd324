/*
 * Builds and parses the text header of a compressed block file, and names block files.
 * kqd_header_text writes the fields in a fixed order with CR LF line ends, and reports where the
 * 20-character TotalDigits value begins so the writer can rewrite it. parse_kqd_header reads key,
 * tab, value lines up to EndHeader and requires each known field exactly once. It then derives the
 * block's digit range, its word count, and the exact file size that must match.
 */
#include "digits/kqd_format.h"
#include "digits/digit_errors.h"
#include "digits/digit_kernels.h"
#include "digits/digit_text.h"

namespace kzp {

std::string kqd_header_text(const std::string& first_digits, u64_t digits_per_file, u64_t block_id, int radix,
                            u64_t& total_offset) {
  std::string h = "#Compressed Digit File\r\n\r\n";
  h += "FileVersion:\t1.1.0\r\n\r\n";
  h += "Base:\t" + std::to_string(radix) + "\r\n\r\n";
  h += "FirstDigits:\t" + first_digits + "\r\n\r\n";
  h += "TotalDigits:\t";
  // Taken before the placeholder is appended, so it points at the first of the 20 zero characters.
  total_offset = h.size();
  h += std::string(20, '0') + "\r\n\r\n";
  h += "Blocksize:\t" + std::to_string(digits_per_file) + "\r\n";
  h += "BlockID:\t" + std::to_string(block_id) + "\r\n\r\n";
  h += "EndHeader\r\n\r\n";
  // The NUL ends the header; data words start right after it.
  h.push_back('\0');
  return h;
}

std::string kqd_block_name(const std::string& folder, const std::string& stem, u64_t id) {
  return folder + stem + " - " + std::to_string(id) + ".kqd";
}

namespace {

[[noreturn]] void bad_header(const std::string& path, const std::string& why) {
  digit_error("Invalid File Format\n" + path + "\n" + why, DIGIT_BAD_HEADER);
}

bool is_text_byte(char c) {
  unsigned char u = (unsigned char)c;
  // Tab, CR and LF are allowed besides printable ASCII because the header's lines are built from
  // them.
  return (u >= 0x20 && u < 0x7F) || u == '\t' || u == '\r' || u == '\n';
}

// The fields a header must hold, each exactly once.
enum Field { VERSION, BASE, FIRST, TOTAL, BLOCKSIZE, BLOCKID, FIELD_COUNT };
const char* const FIELD_KEYS[FIELD_COUNT] = {
    "FileVersion:", "Base:", "FirstDigits:", "TotalDigits:", "Blocksize:", "BlockID:"};

u64_t number_field(const std::string& value, Field f, const std::string& path) {
  u64_t v;
  // The checked parse refuses empty values, signs, spaces, and anything longer than 20 digits or
  // above 2^64 - 1.
  if (!parse_decimal_checked(value, v))
    bad_header(path, std::string("The value of ") + FIELD_KEYS[f] + " is not a number below 2^64: \"" + value + "\"");
  return v;
}

}  // namespace

KQDHeader parse_kqd_header(const std::string& head, u64_t file_size, const std::string& path) {
  // When the read covered the whole file, a missing line end means the file itself ends early
  // rather than the header being too long.
  const bool whole_file = head.size() >= file_size;
  // The title line, whatever it says.
  size_t pos = head.find('\n');
  if (pos == std::string::npos) {
    if (whole_file) digit_error("Invalid File Format\n" + path, DIGIT_BAD_HEADER);
    bad_header(path, "The header is too long.");
  }
  pos++;

  // Key/value lines up to "EndHeader"; CR bytes are dropped, empty lines and
  // unknown keys skipped.
  std::string values[FIELD_COUNT];
  bool seen[FIELD_COUNT] = {};
  for (;;) {
    size_t lf = head.find('\n', pos);
    if (lf == std::string::npos) {
      if (whole_file) digit_error("Unexpected End of File\n" + path, DIGIT_BAD_HEADER);
      bad_header(path, "The header is too long.");
    }
    std::string line;
    for (size_t i = pos; i < lf; i++)
      if (head[i] != '\r') line.push_back(head[i]);
    pos = lf + 1;
    for (char c : line)
      if (!is_text_byte(c)) bad_header(path, "The header holds a byte that is not text.");
    if (line == "EndHeader") break;
    if (line.empty()) continue;
    // A line without a tab becomes a key with an empty value. Keys match exactly, colon included,
    // and unknown keys match nothing.
    size_t tab = line.find('\t');
    std::string key = line.substr(0, tab);
    std::string value = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    for (int f = 0; f < FIELD_COUNT; f++) {
      if (key != FIELD_KEYS[f]) continue;
      if (seen[f]) bad_header(path, std::string("The header holds ") + FIELD_KEYS[f] + " twice.");
      seen[f] = true;
      values[f] = value;
    }
  }
  // Only line ends between "EndHeader" and the NUL that ends the header.
  while (pos < head.size() && (head[pos] == '\r' || head[pos] == '\n')) pos++;
  if (pos >= head.size()) {
    if (whole_file) digit_error("Unexpected End of File\n" + path, DIGIT_BAD_HEADER);
    bad_header(path, "The header is too long.");
  }
  if (head[pos] != '\0') bad_header(path, "The header does not end in a NUL byte after \"EndHeader\".");
  // Rechecks every byte before the NUL, including the title line, which the line loop never
  // examined.
  for (size_t i = 0; i < pos; i++)
    if (!is_text_byte(head[i])) bad_header(path, "The header holds a byte that is not text.");

  KQDHeader h;
  h.data_offset = pos + 1;
  if (!seen[VERSION] || values[VERSION].empty()) digit_error("No version # found.\n" + path, DIGIT_BAD_HEADER);
  h.file_version = values[VERSION];
  // Only these two version strings are accepted; any other is reported as a later format.
  if (h.file_version != "1.0.0" && h.file_version != "1.1.0")
    digit_error(
        "This .kqd file is of a later format version.\nThis version of the digit viewer is unable to view this "
        "file.\n" +
            path,
        DIGIT_BAD_HEADER);
  for (int f = 0; f < FIELD_COUNT; f++)
    if (!seen[f]) bad_header(path, std::string("The header has no ") + FIELD_KEYS[f] + " line.");

  u64_t base = number_field(values[BASE], BASE, path);
  h.first_digits = values[FIRST];
  h.total_digits = number_field(values[TOTAL], TOTAL, path);
  h.digits_per_file = number_field(values[BLOCKSIZE], BLOCKSIZE, path);
  h.file_id = number_field(values[BLOCKID], BLOCKID, path);
  // The radix is checked only after every number field has parsed, so a malformed number is
  // reported first.
  if (base != 10 && base != 16) digit_error("Unsupported Radix", DIGIT_BAD_RADIX);
  h.radix = (int)base;
  h.digits_per_word = digits_per_word(h.radix);
  if (h.digits_per_file < KQD_MIN_BLOCKSIZE) digit_error("Invalid Digits per File", DIGIT_BAD_HEADER);
  // A TotalDigits below Blocksize means the whole stream fits in one block, so the block size
  // shrinks to it. For example, Blocksize 1000 with TotalDigits 300 gives 300.
  if (h.total_digits != 0 && h.total_digits < h.digits_per_file) h.digits_per_file = h.total_digits;

  // The block's first digit, and its end, must be positions below 2^64.
  const u64_t top = ~(u64_t)0;
  // digits_per_file * file_id overflows exactly when digits_per_file > max / file_id, so that case
  // is refused before start is computed.
  if (h.file_id != 0 && h.digits_per_file > top / h.file_id)
    bad_header(path, "The BlockID " + std::to_string(h.file_id) + " puts the file past 2^64 digits.");
  h.start = h.digits_per_file * h.file_id;
  if (h.total_digits != 0) {
    if (h.start >= h.total_digits) {
      // The end is clamped to 2^64 - 1 only for the message.
      u64_t end = h.digits_per_file > top - h.start ? top : h.start + h.digits_per_file;
      digit_error("This file is out of range.\nStart:        " + std::to_string(h.start) + "\nEnd:          " +
                      std::to_string(end) + "\nTotal Digits: " + std::to_string(h.total_digits) + "\n",
                  DIGIT_OUT_OF_RANGE);
    }
    // The last block holds only what remains. For example, Blocksize 1000, BlockID 2 and
    // TotalDigits 2300 give start 2000 and end 2300.
    u64_t left = h.total_digits - h.start;
    h.end = h.start + (left < h.digits_per_file ? left : h.digits_per_file);
  } else {
    // With the total unknown the block is assumed full, and its end must not wrap.
    if (h.digits_per_file > top - h.start)
      bad_header(path, "The BlockID " + std::to_string(h.file_id) + " puts the file past 2^64 digits.");
    h.end = h.start + h.digits_per_file;
  }
  // Rounded up. For example, 300 digits at 19 a word give 299 / 19 + 1 = 16 words.
  h.words_in_this_file = (h.end - h.start - 1) / h.digits_per_word + 1;

  // The data: exactly the words the header promises. A shorter file was cut
  // off (or never completed), a longer one does not belong to this header.
  u64_t want = h.data_offset + 8 * h.words_in_this_file;
  // The size must equal the header bytes, the NUL and every promised word, which is how a writer's
  // abandoned short file is caught.
  if (file_size < want)
    bad_header(path, "The file is truncated: its header asks for " + std::to_string(want) + " bytes, it holds " +
                         std::to_string(file_size) + ".");
  if (file_size > want)
    bad_header(path, "The file is longer than its header says: " + std::to_string(file_size) + " bytes instead of " +
                         std::to_string(want) + ".");
  return h;
}

}  // namespace kzp
