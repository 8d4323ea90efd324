// Runs the program in this process on a command line, in a fresh folder, and
// reads back the digit files it wrote.
#pragma once
#include <dirent.h>
#include <string>
#include <vector>
#include "app/startup.h"
#include "tests/platform/console_capture.h"
#include "tests/storage/temp_folder.h"

namespace apptest {

struct ProgramRun {
  storage_test::TempFolder folder;
  int exit_code = -1;
  std::string output;

  // The words after the program's name; the run's files land in the folder.
  explicit ProgramRun(std::vector<std::string> words) {
    words.insert(words.begin(), "tarnex");
    std::vector<const char*> argv;
    for (const auto& w : words) argv.push_back(w.c_str());
    storage_test::InFolder in(folder.path);
    kzp_test::ScopedCapture capture;
    exit_code = tarnex::run_program((int)argv.size(), argv.data());
    output = capture.sink.text;
  }

  // The name of the one file whose name holds the text ("" when none).
  std::string file_with(const std::string& part) const {
    std::string found;
    for (const auto& name : storage_test::list(folder.path))
      if (name.find(part) != std::string::npos) found = folder / name;
    return found;
  }
  // The digits after the point of the digit file of that radix.
  std::string fraction(bool hex) const {
    const std::string text = storage_test::read_bytes(file_with(hex ? " - Hex - " : " - Dec - "));
    const size_t point = text.find('.');
    return point == std::string::npos ? std::string() : text.substr(point + 1);
  }
};

}  // namespace apptest
