// Scripted answers for the dialogs and menus, with their output captured.
#pragma once
#include <string>
#include "platform/console/console.h"
#include "tests/platform/console_capture.h"

namespace storage_test {

// Hands out the script's text; then the end of input (a dialog that asks
// once more ends the program, as it would in a pipe).
class ScriptedAnswers : public kzp::Console::InputSource {
 public:
  explicit ScriptedAnswers(std::string script) : script_(std::move(script)) {}
  kzp::siL_t read(char* data, kzp::upL_t bytes) override {
    kzp::upL_t n = std::min<kzp::upL_t>(bytes, script_.size() - at_);
    script_.copy(data, n, at_);
    at_ += n;
    return kzp::siL_t(n);
  }
  bool finished() const { return at_ == script_.size(); }

 private:
  std::string script_;
  size_t at_ = 0;
};

// Answers (one line each, e.g. "1\n0\n") and a capture of what is printed.
class Scripted {
 public:
  ScriptedAnswers input;
  kzp_test::ScopedCapture capture;
  explicit Scripted(std::string answers) : input(std::move(answers)) { kzp::Console::set_input_source(&input); }
  ~Scripted() { kzp::Console::set_input_source(nullptr); }
  const std::string& text() const { return capture.sink.text; }
};

}  // namespace storage_test
