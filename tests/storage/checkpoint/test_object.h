// A checkpointable object for the checkpoint tests: a run of 64-bit words in
// a swap file, as the swap floats keep theirs.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "platform/serialization_int.h"
#include "platform/text.h"
#include "storage/checkpoint/checkpointable.h"
#include "storage/swap_file.h"

namespace storage_test {

// The file of a Words built with values holds count words of 8 bytes each; a default-constructed
// Words has no file until load or clone gives it one.
class Words : public kzp::Checkpointing::Checkpointable {
 public:
  std::unique_ptr<kzp::SwapFile> file;
  kzp::u64_t count = 0;

  Words() = default;
  Words(kzp::SwapDescriptor& d, const std::vector<kzp::u64_t>& values, const std::string& file_name = "")
      : file(d.make_swapfile_u64(values.size(), file_name)), count(values.size()) {
    // Three values write 24 bytes at offset 0; no values write nothing.
    if (count != 0) file->write(0, count * 8, values.data());
  }
  ~Words() override {
    // Unless the object is marked for deletion, its data stays on disk when the object goes, for a
    // later run to reopen.
    if (file && !delete_on_destruction) file->keep_files();
  }

  std::vector<kzp::u64_t> values() const {
    std::vector<kzp::u64_t> v(count);
    if (count != 0) file->read(0, count * 8, v.data());
    return v;
  }

  void rename_file(const std::string& new_name, bool read_only) override { file->rename(new_name, read_only); }
  std::unique_ptr<Checkpointable> clone() override {
    auto c = std::make_unique<Words>();
    c->name = name;
    c->delete_on_destruction = delete_on_destruction;
    // The file is moved, so the original has none afterwards.
    c->file = std::move(file);
    c->count = count;
    return c;
  }
  std::string describe() const override {
    std::string text = Checkpointable::describe();
    // Three words give "    n   :\t3", the number that load reads back after the base fields.
    kzp::append_key_value_u(text, "    n   :", kzp::s64_t(count));
    return text;
  }
  const char* load(const char* cursor, kzp::SwapDescriptor& d, kzp::StackFrame& frame) override {
    cursor = Checkpointable::load(cursor, d, frame);
    count = kzp::u64_t(kzp::Serialization::read_int(cursor));
    // The file is reopened by name at count * 8 bytes.
    file = d.open_file(count * 8, name);
    return cursor;
  }
};

}  // namespace storage_test
