// Test helper: captures console output with its colour changes.
#pragma once
#include <string>
#include <vector>
#include "platform/console.h"

namespace kzp_test {

// Records every write and attribute change. `log` shows attributes inline as
// <n>, so a whole coloured line can be compared in one string.
class CaptureSink : public kzp::Console::OutputSink {
 public:
  std::string text;                 // the bytes written, without attributes
  std::string log;                  // bytes and <attribute> marks in order
  std::vector<std::string> writes;  // one entry per write call
  int attribute_calls = 0;

  void write(const char* data, kzp::upL_t bytes) override {
    writes.emplace_back(data, bytes);
    text.append(data, bytes);
    log.append(data, bytes);
  }
  void set_attribute(int attribute) override {
    attribute_calls++;
    log += "<" + std::to_string(attribute) + ">";
  }
};

// Installs a CaptureSink for the lifetime of the object, with colours on.
class ScopedCapture {
 public:
  CaptureSink sink;
  ScopedCapture() : previous_(kzp::Console::set_output_sink(&sink)), colours_(kzp::colours_enabled) {
    kzp::colours_enabled = true;
  }
  ~ScopedCapture() {
    kzp::Console::set_output_sink(previous_);
    kzp::colours_enabled = colours_;
  }

 private:
  kzp::Console::OutputSink* previous_;
  bool colours_;
};

}  // namespace kzp_test
