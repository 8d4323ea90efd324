// Shared by the viewer tests: digit files of known digits, and viewer sessions
// run on scripted answers with their output captured.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "digits/digit_reader.h"
#include "digits/viewer/digit_viewer.h"
#include "tests/digits/digit_files_util.h"
#include "tests/storage/scripted_console.h"

namespace viewer_test {

using namespace digits_test;

// "3." and n digits of the radix: a text file as a computation writes it.
inline std::vector<u8_t> write_text_file(const std::string& path, u64_t n, int radix, u64_t seed) {
  std::vector<u8_t> v = random_values(n, radix, seed);
  write_bytes(path, "3." + as_chars(v));
  return v;
}

// Runs one action on a reader of the file with the answers given and answers
// what it printed; a failure goes on to the caller, with what was printed
// before it in *shown.
template <class Action>
std::string session(const std::string& path, const std::string& answers, Action action, std::string* shown = nullptr) {
  storage_test::Scripted s(answers);
  try {
    std::unique_ptr<DigitReader> reader = open_digit_reader(path, false, 1 << 20);
    action(*reader);
  } catch (...) {
    if (shown) *shown = s.text();
    throw;
  }
  return s.text();
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace viewer_test
