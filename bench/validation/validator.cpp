/*
 * Runs the interactive benchmark validator. It asks for a path, opens the file and reads its
 * "Validation Version:". It then hands the text to the 1.2 check (as UTF-16 text) or to the 1.3
 * check and prints the verdict. It answers 1 only for a file that passed. It answers 0 for every
 * failure, for an unsupported version, and for an unopened file when no other path can be typed.
 */
#include "bench/validation/validator.h"
#include <unistd.h>
#include "bench/validation/checksums.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/text.h"
#include "storage/text_reader.h"

namespace tarnex {

using namespace kzp;

std::string read_validation_version(const std::string& text) {
  const std::string label = "Validation Version:";
  size_t i = text.find(label);
  if (i == std::string::npos) return std::string();
  i += label.size();
  while (i < text.size() && text[i] == ' ') i++;
  size_t j = i;
  while (j < text.size() && (unsigned char)text[j] >= 32 && (unsigned char)text[j] <= 127) j++;
  return text.substr(i, j - i);
}

// Accepts only "major.minor" with nothing else: "1.10" is newer, while "2" and "1.3.1" are not. A
// part that reaches 1,000,000 stops growing, so long runs of digits cannot overflow.
bool is_newer_validation_version(const std::string& version) {
  // Both parts are compared as numbers, saturating: "1.10" is above "1.3".
  auto number = [&](size_t& i, u64_t& value) {
    const size_t start = i;
    value = 0;
    for (; i < version.size() && version[i] >= '0' && version[i] <= '9'; i++)
      value = value >= 1000000 ? value : value * 10 + u64_t(version[i] - '0');
    return i != start;
  };
  size_t i = 0;
  u64_t major = 0, minor = 0;
  if (!number(i, major) || i == version.size() || version[i] != '.') return false;
  i++;
  if (!number(i, minor) || i != version.size()) return false;
  return major > 1 || (major == 1 && minor > 3);
}

std::string validation_path(const std::string& typed) {
  // The length check needs more than four characters, so ".txt" alone becomes ".txt.txt".
  if (typed.size() > 4 && typed.compare(typed.size() - 4, 4, ".txt") == 0) return typed;
  return typed + ".txt";
}

namespace {

void print_verdict(Verdict v) {
  switch (v) {
    case Verdict::invalid_file: print_error("Validation Failed - Invalid File"); break;
    case Verdict::invalid_hash: print_error("Validation Failed: Invalid Hash"); break;
    case Verdict::tampered: print_error("Validation Failed: File is either invalid or has been tampered with."); break;
    case Verdict::passed:
      Console::println("Validation Passed!", 'G');
      Console::set_colour('w');
      break;
  }
}

}  // namespace

int validate_format_1_3(const std::string& text) {
  Console::println("Validation Format 1.3\n");
  const Verdict v = verify_format_1_3(text);
  print_verdict(v);
  return v == Verdict::passed;
}

int validate_format_1_2(const std::u16string& text) {
  Console::println("Validation Format 1.2\n");
  float computation = 0, total = 0;
  const Verdict v = verify_format_1_2(text, computation, total);
  // Invalid file and invalid hash are printed at once. The other verdicts follow a blank line, and
  // the times are printed only on a pass.
  if (v == Verdict::invalid_file || v == Verdict::invalid_hash) {
    print_verdict(v);
    return 0;
  }
  Console::newline();
  print_verdict(v);
  if (v != Verdict::passed) return 0;
  Console::println("", 'w');
  Console::println_padded_double(20, "Computation Time: ", computation, 6, 'Y');
  Console::println_padded_double(20, "Total Time:", total, 6, 'Y');
  Console::newline();
  return 1;
}

int validate_benchmark() {
  Console::println("Benchmark Validator", 'P');
  Console::println("", 'w');
  for (bool retry = false;; retry = true) {
    Console::println("Enter Path of Validation File:");
    const std::string typed = Console::read_line('T');
    Console::set_colour('w');
    // An empty line leaves once a path has failed (as offered below); as the
    // first answer it is a path like any other, and its failure is said.
    if (retry && typed.empty()) return 0;
    const std::string path = validation_path(typed);
    Console::println("\n");

    std::unique_ptr<TextReader> reader;
    try {
      reader = std::make_unique<TextReader>(
          open_user_text_file(path, false, VALIDATION_FILE_MAX_BYTES, "benchmark validation file"));
    } catch (const FileIO::FileException& e) {
      print_error("Unable to open file: " + path);
      Console::println(e.detail.empty() ? error_code_text(e.code, false) : e.detail, ' ');
      Console::newline();
      // Nobody can type another path without a terminal.
      if (!isatty(0)) return 0;
      Console::println("Enter another path, or an empty line to leave.");
      continue;
    }
    Console::println_labelled("File Format", reader->encoding_name(), 'G');
    Console::newline();
    // The version is read from the byte text even for format 1.2, whose check then takes the wide
    // text.
    const std::string text = reader->read_all();
    const std::string version = read_validation_version(text);
    int passed = 0;
    if (version == "1.0" || version == "1.1") {
      print_error("Validation file versions 1.0 an 1.1 are no longer supported.", true);
      Console::println("To validate this file, please use tarnex v0.5.5.");
      Console::set_colour('w');
    } else if (version == "1.2") {
      passed = validate_format_1_2(reader->read_all_wide());
    } else if (version == "1.3") {
      passed = validate_format_1_3(text);
    } else if (is_newer_validation_version(version)) {
      print_error("This validation file version is too new.", true);
      Console::println("Please use a newer version of tarnex.");
      Console::set_colour('w');
    } else {
      // No version label, or a version that no format ever had: a newer
      // program would not read it either.
      print_error("This file is not a validation file.");
    }
    reader->close();
    // Once a file has opened, its result ends the loop; only a failed open offers another path.
    return passed;
  }
}

}  // namespace tarnex
