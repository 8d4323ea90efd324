// Tables of known digits for the spot check after a computation: one entry a
// line, "<position> | <value>", the value being the ten decimal digits that
// end at the position (positions count the digits after the point from 1).
// Commas inside either number are ignored; a line whose position is below 10
// or that has no '|' is not an entry (headers and notes fall out that way).
#pragma once
#include <map>
#include <memory>
#include <string>
#include "platform/types.h"

namespace kzp {

using SpotCheckTable = std::map<u64_t, u64_t>;

// The entries of a text; a repeated position prints "Error parsing digit
// file: Duplicate entries." and keeps the first value.
SpotCheckTable parse_spot_check_table(const std::string& text);
// The table of a file (UTF-8, or UTF-16 with its byte-order mark); none when
// the file cannot be opened.
std::unique_ptr<SpotCheckTable> load_spot_check_table(const std::string& path);

}  // namespace kzp
