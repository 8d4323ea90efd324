// Whole-file text readers.
#include "storage/text_reader.h"

namespace kzp {

namespace {

// The first bytes of the file, from offset 0; answers how many were read.
u64_t read_head(RawFile& file, unsigned char* head, u64_t bytes) {
  // A failed seek answers 0 bytes, so no mark is found and text_reader_of falls back to UTF-8.
  if (!file.seek(0)) return 0;
  return file.read(head, bytes);
}

}  // namespace

////////////////////////////////////////////////////////////////////////////////
// UTF-8

TextReaderUTF8::TextReaderUTF8(RawFile f, bool skip_bom) : file(std::move(f)) {
  has_bom = has_byte_order_mark();
  // The mark is detected either way; without skip_bom its 3 bytes stay at the start of the text.
  data_offset = has_bom && skip_bom ? 3 : 0;
  // read_head leaves the position after the bytes it read, so the position is set again here.
  file.seek(data_offset);
}

bool TextReaderUTF8::has_byte_order_mark() {
  unsigned char head[3];
  // EF BB BF is the UTF-8 encoding of U+FEFF; a file shorter than 3 bytes has no mark.
  return read_head(file, head, 3) == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
}

void TextReaderUTF8::close() { file.close(false); }

bool TextReaderUTF8::seek(u64_t position) { return file.seek(position + data_offset); }

std::string TextReaderUTF8::read_all() {
  std::string text;
  if (!seek(0)) return text;
  char chunk[256];
  for (;;) {
    u64_t n = file.read(chunk, sizeof(chunk));
    text.append(chunk, size_t(n));
    // A read of fewer than 256 bytes is taken as the end; a file whose size is a multiple of 256
    // takes one more read that returns 0.
    if (n < sizeof(chunk)) return text;
  }
}

std::u16string TextReaderUTF8::read_all_wide() { return utf8_to_utf16(read_all()); }

std::u32string TextReaderUTF8::read_code_points() {
  std::string text = read_all();
  std::u32string points;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) points += char32_t(utf8_decode(p, end));
  return points;
}

WideString TextReaderUTF8::read_all_path() { return utf16_to_wide(read_all_wide()); }

////////////////////////////////////////////////////////////////////////////////
// UTF-16

TextReaderUTF16::TextReaderUTF16(RawFile f, bool big, bool skip_bom) : file(std::move(f)), big_endian(big) {
  has_bom = has_byte_order_mark();
  // data_offset counts 16-bit units and seek doubles it, so skipping the mark starts the text at
  // byte 2.
  data_offset = has_bom && skip_bom ? 1 : 0;
  file.seek(2 * data_offset);
}

bool TextReaderUTF16::has_byte_order_mark() {
  unsigned char head[2];
  if (read_head(file, head, 2) != 2) return false;
  // Bytes FF FE give 0xFEFF here and bytes FE FF give 0xFFFE, so the expected value is swapped for
  // a big-endian file.
  u16_t unit = u16_t(head[0] | head[1] << 8);  // the machine's (little-endian) order
  return unit == (big_endian ? 0xFFFE : 0xFEFF);
}

void TextReaderUTF16::close() { file.close(false); }

bool TextReaderUTF16::seek(u64_t position) { return file.seek(2 * (position + data_offset)); }

std::string TextReaderUTF16::read_all() { return utf16_to_utf8(read_all_wide()); }

std::u16string TextReaderUTF16::read_all_wide() {
  std::u16string text;
  if (!seek(0)) return text;
  unsigned char chunk[512];
  for (;;) {
    // Up to 256 units per 512-byte chunk; units are built from their bytes, so the machine's own
    // order does not matter.
    u64_t units = file.read(chunk, sizeof(chunk)) / 2;  // an odd last byte is dropped
    for (u64_t i = 0; i < units; i++) {
      unsigned char a = chunk[2 * i], b = chunk[2 * i + 1];
      // Example: bytes 00 41 give 0x0041 ('A') big-endian and 0x4100 little-endian.
      text += big_endian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    }
    // Fewer than 256 whole units means the read came up short and is taken as end of file.
    if (units != 256) return text;
  }
}

std::u32string TextReaderUTF16::read_code_points() { return utf16_to_code_points(read_all_wide()); }

WideString TextReaderUTF16::read_all_path() { return utf16_to_wide(read_all_wide()); }

////////////////////////////////////////////////////////////////////////////////

namespace {

TextReader text_reader_of(RawFile file, bool skip_bom) {
  unsigned char head[2];
  u64_t n = read_head(file, head, 2);
  std::unique_ptr<BasicTextReader> reader;
  // Only the two UTF-16 marks are tested; a UTF-8 file with or without EF BB BF goes to the UTF-8
  // reader, which looks for its own mark.
  if (n == 2 && head[0] == 0xFF && head[1] == 0xFE) {
    reader = std::make_unique<TextReaderUTF16>(std::move(file), false, skip_bom);
  } else if (n == 2 && head[0] == 0xFE && head[1] == 0xFF) {
    reader = std::make_unique<TextReaderUTF16>(std::move(file), true, skip_bom);
  } else {
    reader = std::make_unique<TextReaderUTF8>(std::move(file), skip_bom);
  }
  return TextReader(std::move(reader));
}

}  // namespace

TextReader open_text_file(const std::string& path, bool skip_bom, bool retry) {
  return text_reader_of(open_file_retry(path, retry), skip_bom);
}

TextReader open_user_text_file(const std::string& path, bool skip_bom, u64_t max_bytes, const char* kind) {
  return text_reader_of(open_user_file(path, max_bytes, kind), skip_bom);
}

std::u32string utf16_to_code_points(const std::u16string& units) {
  std::u32string points;
  const char16_t* p = units.data();
  const char16_t* end = p + units.size();
  while (p < end) points += char32_t(utf16_decode(p, end));
  return points;
}

}  // namespace kzp
