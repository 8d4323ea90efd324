// The digit viewer: opens one digit file (a digit text file, or any file of a
// set of compressed digit files), shows what it holds and runs one action on
// it: show a range of digits, count them, hash the number, write a range to a
// text file, compress a text file, or rewrite part of a compressed set with
// another number of digits per file.
//
// Digits are numbered from 1 after the decimal point on the screen and from 0
// by the readers. Every upper limit of a prompt comes from T, the reader's
// digit count, or 2^64 - 1 while a compressed set does not know its total;
// the range check then decides.
#pragma once
#include <string>
#include "digits/digit_reader.h"
#include "digits/kqd_reader.h"

namespace kzp {

// The viewer and each of its actions answer whether the action was done:
// false when it was refused (a range that cannot be read, nothing to write, a
// destination that cannot take the files), after saying why, so that the run
// ends with exit code 1 as it does when a damaged file is found at open.
bool digit_viewer();

bool viewer_compressed_menu(KQDReader& reader);
bool viewer_text_menu(DigitReader& reader);

bool viewer_view_digits(DigitReader& reader);
bool viewer_decompress(DigitReader& reader);
bool viewer_compress(DigitReader& reader);
bool viewer_recompress(KQDReader& reader);
bool viewer_count_digits(DigitReader& reader);
bool viewer_hash_digits(DigitReader& reader);

void viewer_add_search_path(KQDReader& reader, const std::string& path);
void viewer_print_search_paths(const KQDReader& reader);

// "\r", 79 blanks, "\r": the next text overwrites the line.
void clear_progress_line();

// The digit count the prompts are limited by: the reader's, or 2^64 - 1 while
// it is not known.
u64_t viewer_digit_limit(const DigitReader& reader);
// The text file a range is written to: ".txt" appended unless the path
// already ends in exactly ".txt".
std::string viewer_text_path(const std::string& path);

}  // namespace kzp
