// Whole-file text readers: UTF-8, or UTF-16 of either byte order, told apart
// by the byte-order mark; the content is handed out as UTF-8, UTF-16 or code
// points. Every read_* reads the whole text from its start, wherever the file
// position stood; encodings are never validated (malformed sequences decode
// to U+FFFD where a conversion happens, and pass through otherwise).
#pragma once
#include <memory>
#include <string>
#include "platform/text.h"
#include "platform/types.h"
#include "storage/raw_file.h"

namespace kzp {

class BasicTextReader {
 public:
  virtual ~BasicTextReader() = default;
  virtual void close() = 0;
  virtual const char* encoding_name() const = 0;
  // Position in characters of the file's encoding, counted from the first
  // character after a skipped byte-order mark.
  virtual bool seek(u64_t position) = 0;
  virtual std::string read_all() = 0;
  virtual std::u16string read_all_wide() = 0;
  virtual std::u32string read_code_points() = 0;
  // The text in the platform's path type (used where the text is a file name).
  virtual WideString read_all_path() = 0;
};

class TextReaderUTF8 : public BasicTextReader {
 public:
  RawFile file;
  bool has_bom = false;
  u64_t data_offset = 0;  // bytes before the first character

  TextReaderUTF8(RawFile file, bool skip_bom);
  bool has_byte_order_mark();

  void close() override;
  const char* encoding_name() const override { return "UTF-8"; }
  bool seek(u64_t position) override;
  std::string read_all() override;
  std::u16string read_all_wide() override;
  std::u32string read_code_points() override;
  WideString read_all_path() override;
};

class TextReaderUTF16 : public BasicTextReader {
 public:
  RawFile file;
  bool big_endian = false;
  bool has_bom = false;
  u64_t data_offset = 0;  // code units before the first character

  TextReaderUTF16(RawFile file, bool big_endian, bool skip_bom);
  bool has_byte_order_mark();

  void close() override;
  const char* encoding_name() const override { return big_endian ? "UTF-16 (Big Endian)" : "UTF-16 (Little Endian)"; }
  bool seek(u64_t position) override;
  std::string read_all() override;
  std::u16string read_all_wide() override;
  std::u32string read_code_points() override;
  WideString read_all_path() override;
};

// The reader that open_text_file returns: it owns one of the two above and
// forwards to it. close() destroys the owned reader (closing the file); after
// that only destruction may follow.
class TextReader : public BasicTextReader {
 public:
  std::unique_ptr<BasicTextReader> reader;

  explicit TextReader(std::unique_ptr<BasicTextReader> owned) : reader(std::move(owned)) {}
  TextReader(TextReader&&) = default;
  TextReader& operator=(TextReader&&) = default;

  void close() override { reader.reset(); }
  const char* encoding_name() const override { return reader->encoding_name(); }
  bool seek(u64_t position) override { return reader->seek(position); }
  std::string read_all() override { return reader->read_all(); }
  std::u16string read_all_wide() override { return reader->read_all_wide(); }
  std::u32string read_code_points() override { return reader->read_code_points(); }
  WideString read_all_path() override { return reader->read_all_path(); }
};

// Opens path (open_file_retry with the retry flag; without retry a failure
// throws FileIO::FileException "Unable to open file.") and picks the reader
// by the first bytes: FF FE little-endian UTF-16, FE FF big-endian UTF-16,
// anything else (a file shorter than 2 bytes included) UTF-8. With skip_bom
// the mark is not part of the text.
TextReader open_text_file(const std::string& path, bool skip_bom, bool retry);
// The same over a file that the user named: only a regular file of at most
// max_bytes bytes is read (open_user_file).
TextReader open_user_text_file(const std::string& path, bool skip_bom, u64_t max_bytes, const char* kind);

// UTF-16 code units to code points; a lone surrogate becomes U+FFFD and only
// itself is consumed.
std::u32string utf16_to_code_points(const std::u16string& units);

}  // namespace kzp
