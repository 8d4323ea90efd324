/*
 * Parses spot-check tables line by line into a map from position to value. Each line is scanned as
 * blanks, number, blanks, '|', blanks, number; a line that breaks this form is skipped without a
 * message.
 */
#include "digits/spot_check_table.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "storage/text_reader.h"

namespace kzp {

namespace {

void skip_blanks(const std::string& l, size_t& i) {
  while (i < l.size() && (l[i] == ' ' || l[i] == '\t')) i++;
}

u64_t read_number(const std::string& l, size_t& i) {
  u64_t v = 0;
  for (; i < l.size(); i++) {
    // Commas are skipped anywhere in the number: "1,000,000" reads as 1000000.
    if (l[i] == ',') continue;
    if (l[i] < '0' || l[i] > '9') break;
    v = v * 10 + (u64_t)(l[i] - '0');
  }
  return v;
}

}  // namespace

SpotCheckTable parse_spot_check_table(const std::string& text) {
  SpotCheckTable table;
  size_t start = 0;
  // The <= parses a last line that has no line break; text ending in '\n' adds one empty line,
  // which is skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string l = text.substr(start, end - start);
    start = end + 1;
    size_t i = 0;
    skip_blanks(l, i);
    const u64_t position = read_number(l, i);
    // This also drops lines that do not start with a number, since they read as 0.
    if (position < 10) continue;
    skip_blanks(l, i);
    if (i >= l.size() || l[i] != '|') continue;
    i++;
    skip_blanks(l, i);
    const u64_t value = read_number(l, i);
    if (!table.emplace(position, value).second) print_error("Error parsing digit file: Duplicate entries.");
  }
  return table;
}

std::unique_ptr<SpotCheckTable> load_spot_check_table(const std::string& path) {
  std::string text;
  try {
    TextReader reader = open_text_file(path, true, false);
    text = reader.read_all();
  } catch (const FileIO::FileException&) {
    // An unreadable file gives nullptr rather than an exception.
    return nullptr;
  }
  return std::make_unique<SpotCheckTable>(parse_spot_check_table(text));
}

}  // namespace kzp
