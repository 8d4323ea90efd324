// The benchmark validator: asks for a validation file and says whether it is
// intact. Formats 1.3 and 1.2 are checked; 1.0 and 1.1 are no longer
// supported; a higher version is a newer format; any other file is not a
// validation file.
#pragma once
#include <string>
#include "platform/types.h"

namespace tarnex {

// The text after the first "Validation Version:" and its blanks, up to the
// first character outside 32..127; empty when the label is missing.
std::string read_validation_version(const std::string& text);

// Whether a version text is a version number (digits, '.', digits) above the
// newest format this program reads, 1.3.
bool is_newer_validation_version(const std::string& version);

// A validation file is a few kilobytes of text; anything far larger is not
// one, and is refused before it is read.
constexpr kzp::u64_t VALIDATION_FILE_MAX_BYTES = kzp::u64_t(1) << 20;

// The path as typed, with ".txt" appended unless it ends in ".txt" and is
// longer than 4 characters.
std::string validation_path(const std::string& typed);

// Print the format line and the verdict; 1 on a pass, 0 otherwise.
int validate_format_1_3(const std::string& text);
int validate_format_1_2(const std::u16string& text);

// The whole dialogue. A file that cannot be opened is reported; with a
// terminal the path is asked again (an empty answer ends the dialogue),
// without one the dialogue ends. Answers 1 when a file passed, else 0.
int validate_benchmark();

}  // namespace tarnex
