// The checkpoint file and its frames.
#include "storage/checkpoint/checkpoint_file.h"
#include <cerrno>
#include <climits>
#include <unistd.h>
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/exceptions.h"
#include "platform/hashes/hashes.h"
#include "platform/serialization_int.h"
#include "platform/system/interrupts.h"
#include "platform/text.h"
#include "storage/raw_file.h"
#include "storage/swap_folders.h"
#include "storage/text_reader.h"

namespace kzp {

const char* const CHECKPOINT_FILE_NAME = "tarnex Checkpoint File.txt";
const char* const CHECKPOINT_NEW_FILE_NAME = "tarnex Checkpoint File (new).txt";

void (*CheckpointFile::write_stage_hook)(int stage) = nullptr;

namespace {

const std::string SEPARATOR = "\r\n" + std::string(79, '/') + "\r\n//  ";
const char TITLE[] = "\xEF\xBB\xBFtarnex Checkpoint File - DO NOT EDIT!!!\r\n";
// Fed to the hash before the text: a matching hash is something only this
// program makes.
const unsigned char HASH_PREFIX[8] = {0x74, 0x78, 0x43, 0x4B, 0x50, 0x54, 0x0D, 0x01};

void stage(int n) {
  if (CheckpointFile::write_stage_hook) CheckpointFile::write_stage_hook(n);
}

[[noreturn]] void frame_error(const char* text) {
  kz_exception e(0, text);
  e.fire();
  throw e;  // not reached: the action prints, then throws
}

[[noreturn]] void corrupted() { fatal_error("Checksum Mismatch. Checkpoint file is corrupted."); }

// The key behind a separator, read the way atoi reads it; a value beyond
// 32 bits is corruption, not a key.
s32_t parse_key(const std::string& text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) at++;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  s64_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at++] - '0');
    if (value > s64_t(INT_MAX) + 1) corrupted();
  }
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) corrupted();
  return s32_t(value);
}

}  // namespace

////////////////////////////////////////////////////////////////////////////////
// Checkpointable

namespace Checkpointing {

std::string Checkpointable::describe() const {
  std::string text;
  append_key_value(text, "Object:", name);
  return text;
}

const char* Checkpointable::load(const char* cursor, SwapDescriptor&, StackFrame&) {
  name = Serialization::read_string(cursor);
  return cursor;
}

std::unique_ptr<Checkpointable> make_checkpoint(Checkpointable& object, const std::string& name) {
  if (name.empty()) {
    std::unique_ptr<Checkpointable> c = object.clone();
    c->name = std::to_string(uintptr_t(c.get()));
    return c;
  }
  object.rename_file(name, true);
  std::unique_ptr<Checkpointable> c = object.clone();
  c->name = name;
  return c;
}

}  // namespace Checkpointing

void refuse_checkpoint(const std::string& what) {
  fatal_error("Cannot resume computation. The checkpoint holds an invalid value: " + what +
              "\nThe checkpoint and its data files have been left untouched.");
}

void refuse_checkpoint_data(const std::string& name) {
  fatal_error("Cannot resume computation. The data file " + name +
              " is damaged: its words do not match the checkpoint." +
              "\nThe checkpoint and its data files have been left untouched.");
}

////////////////////////////////////////////////////////////////////////////////
// CheckpointFile

CheckpointFile::CheckpointFile(std::string version_text, bool load, std::string in_folder)
    : version(std::move(version_text)), folder(std::move(in_folder)) {
  if (!load) return;
  parse(path_of(CHECKPOINT_FILE_NAME));
  verify();
}

CheckpointFile::~CheckpointFile() { keep_objects(); }

void CheckpointFile::keep_objects() {
  if (pool.empty()) return;
  // The file on disk and the data files it names are the last checkpoint
  // written: the computation goes on from there at the next start.
  Console::newline();
  Console::println("The checkpoint and its data files have been kept.", 'Y');
  Console::println(folder.empty() ? "Start the program again in this folder to resume the computation."
                                  : "Start the program again in " + folder + " to resume the computation.",
                   'Y');
  Console::set_colour('w');
  for (auto& [name, object] : pool) object->delete_on_destruction = false;
  pool.clear();
}

std::string CheckpointFile::path_of(const char* name) const { return join_path(folder, name); }

const char* CheckpointFile::get_entry(s32_t key) const {
  auto at = entries.find(key);
  return at == entries.end() ? nullptr : at->second.c_str();
}

void CheckpointFile::set_entry(s32_t key, std::string text) { entries[key] = std::move(text); }

CheckpointFile::Object CheckpointFile::find_in_pool(const std::string& name) const {
  auto at = pool.find(name);
  return at == pool.end() ? Object() : at->second;
}

std::string CheckpointFile::serialize(const std::map<s32_t, std::string>& entries) {
  std::string text = TITLE;
  for (const auto& [key, entry] : entries) {
    text += SEPARATOR;
    text += std::to_string(key);
    text += "\r\n";
    text += entry;
  }
  return text;
}

void CheckpointFile::write_header(const std::string& hash) {
  std::string header;
  append_crlf(header);
  append_key_value(header, "Program Version: ", version);
  append_key_value_u(header, "Sequence Number: ", s64_t(sequence_number));
  append_crlf(header);
  append_key_value(header, "Hash: ", hash);
  append_crlf(header);
  entries[CHECKPOINT_HEADER] = header;
}

std::string CheckpointFile::compute_hash() {
  write_header("");
  std::string text = serialize();
  Sha256State state;
  sha256_init(state);
  sha256_update(state, HASH_PREFIX, sizeof(HASH_PREFIX));
  sha256_update(state, text.data(), text.size());
  sha256_final(state);
  return sha256_hex(state.h);
}

void CheckpointFile::write() {
  if (pre_write_hook) pre_write_hook->before_write(*this);
  std::map<std::string, Object> next;
  for (Frame* f : frames) {
    for (const Object& object : f->pool) next[object->name] = object;
  }
  stage(1);

  std::string hash = compute_hash();
  write_header(hash);
  std::string text = serialize();
  const std::string new_path = path_of(CHECKPOINT_NEW_FILE_NAME);
  {
    RawFile file = create_file_retry(0, new_path, false);
    stage(2);
    if (file.write(text.data(), text.size()) != text.size() || !file.flush()) {
      fatal_error("Failed to write checkpoint file.");
    }
    file.close(false);
  }
  stage(3);
  {
    // One step from the old checkpoint to the new one: the data files it
    // names were made durable when they were given their names. An
    // interrupt comes before the hook or after the file is in place.
    const DeferInterrupts defer;
    if (pre_write_hook) pre_write_hook->before_placing(*this);
    rename_file_retry(new_path, path_of(CHECKPOINT_FILE_NAME));
  }
  stage(4);
  (void)sync_folder(folder);
  stage(5);
  // Only now may the data that no checkpoint on disk names go.
  pool.swap(next);
  next.clear();
  stage(6);
}

void CheckpointFile::complete() {
  (void)::unlink(path_of(CHECKPOINT_FILE_NAME).c_str());
  (void)::unlink(path_of(CHECKPOINT_NEW_FILE_NAME).c_str());  // left by a stopped write
  pool.clear();
}

void CheckpointFile::print_frames() const {
  for (upL_t i = 0; i < frames.size(); i++) {
    Console::println(std::string(22, '-'));
    Console::println_labelled_s("Frame", s64_t(i), ' ');
    Console::println(frames[i]->text);
  }
}

void CheckpointFile::parse(const std::string& path) {
  std::string text;
  {
    TextReader reader = open_user_text_file(path, false, CHECKPOINT_MAX_BYTES, "checkpoint file");
    text = reader.read_all();
  }
  entries.clear();
  size_t at = text.find(SEPARATOR);
  while (at != std::string::npos) {
    const size_t key_at = at + SEPARATOR.size();
    const s32_t key = parse_key(text, key_at);
    const size_t line_end = text.find('\n', key_at);
    if (line_end == std::string::npos) corrupted();
    const size_t start = line_end + 1;
    const size_t next = text.find(SEPARATOR, start);
    if (entries.count(key) != 0) fatal_error("Duplicate Key");
    entries[key] = text.substr(start, next == std::string::npos ? std::string::npos : next - start);
    at = next;
  }
}

void CheckpointFile::verify() {
  auto header = entries.find(CHECKPOINT_HEADER);
  if (header == entries.end()) fatal_error("Header not found.");
  const std::string stored_header = header->second;
  const char* cursor = stored_header.c_str();
  Serialization::skip_line(cursor);
  if (Serialization::read_string(cursor) != version) {
    fatal_error("Cannot resume computation. The version does not match.");
  }
  const u64_t loaded = u64_t(Serialization::read_int(cursor));
  Serialization::skip_line(cursor);
  const std::string stored_hash = Serialization::read_string(cursor);
  sequence_number = loaded;
  if (compute_hash() != stored_hash) fatal_error("Checksum Mismatch. Checkpoint file is corrupted.");
  // The next checkpoint is a new one: its data files must not take the names
  // of the loaded one's.
  sequence_number = loaded + 1;
}

std::set<std::string> CheckpointFile::referenced_objects() const {
  std::set<std::string> names;
  for (const auto& [key, text] : entries) {
    if (key < 0 || key == CHECKPOINT_EVENT_LOG) continue;
    for (size_t at = text.find("Object:\t"); at != std::string::npos; at = text.find("Object:\t", at + 1)) {
      if (at != 0 && text[at - 1] != '\n') continue;
      size_t begin = at + 8, end = text.find_first_of("\r\n*", begin);
      names.insert(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    }
  }
  return names;
}

void CheckpointFile::remove_stale_objects(const std::vector<std::string>& folders) const {
  const std::set<std::string> keep = referenced_objects();
  for (const std::string& f : folders) {
    (void)remove_unheld_files(f, [&](const std::string& name) {
      return name.compare(0, 14, "kqr_checkpoint") == 0 && name.size() >= 18 &&
             name.compare(name.size() - 4, 4, ".ksf") == 0 && keep.count(name) == 0;
    });
  }
}

std::unique_ptr<StackFrame> CheckpointFile::push_frame(const char* name) {
  const s32_t depth = s32_t(frames.size());
  auto frame = std::make_unique<Frame>(this, name);
  frames.push_back(frame.get());
  auto entry = entries.find(depth);
  if (entry != entries.end()) {
    frame->cursor = entry->second.c_str();
    if (Serialization::read_string(frame->cursor) != name) fatal_error("Function Mismatch.");
    frame->loaded_step = u64_t(Serialization::read_int(frame->cursor));
    frame->loading = frame->loaded_step != 0;
  }
  if (!frame->loading) {
    frame->start_step(0);
    entries[depth] = frame->text;
  }
  return frame;
}

void CheckpointFile::pop_frame() {
  frames.pop_back();
  entries.erase(s32_t(frames.size()));
}

////////////////////////////////////////////////////////////////////////////////
// Frame

Frame::Frame(CheckpointFile* o, const char* n) : name(n), owner(o) {}

Frame::~Frame() {
  owner->pop_frame();
  pool.clear();
}

void Frame::start_step(u64_t step) {
  if (loading) return;
  text.clear();
  pool.clear();
  append_key_value(text, "Frame:", name);
  append_key_value_u(text, "Step:", s64_t(step));
}

void Frame::commit() {
  if (loading) {
    loading = false;
    return;
  }
  owner->entries[s32_t(owner->frames.size() - 1)] = text;
  owner->write();
  owner->sequence_number++;
}

void Frame::process_integer(const char* label, s64_t& value) {
  if (loading) {
    value = Serialization::read_int(cursor);
  } else {
    append_key_value_u(text, label, value);
  }
}

Checkpointing::Checkpointable* Frame::process_checkpointable(SwapDescriptor& descriptor, u64_t,
                                                             std::unique_ptr<Checkpointing::Checkpointable> fresh) {
  if (!loading) frame_error("Frame::process_checkpointable(): Contract Violation - Null recheckpoint.");
  return process_object_loading(descriptor, std::move(fresh));
}

Checkpointing::Checkpointable* Frame::process_checkpointable(SwapDescriptor&, u64_t,
                                                             Checkpointing::Checkpointable* object) {
  if (loading) frame_error("Frame::process_checkpointable(): Contract Violation - Non-null recheckpoint.");
  return process_object_running(object);
}

Checkpointing::Checkpointable* Frame::process_GFP(SwapDescriptor& descriptor, const char* object_name, u64_t number,
                                                  Checkpointing::Checkpointable& object) {
  if (loading) return process_object_loading(descriptor, object.clone());
  return process_GFP_running(object_name, number, object);
}

Checkpointing::Checkpointable* Frame::process_GFP_running(const char* object_name, u64_t number,
                                                          Checkpointing::Checkpointable& object) {
  const std::string file = "kqr_checkpoint" + std::to_string(owner->sequence_number) + "_" + std::to_string(number) +
                           "_" + object_name + ".ksf";
  // Checked before the rename: renaming onto a pooled object's file would
  // destroy the data of the checkpoint on disk.
  if (owner->find_in_pool(file)) frame_error("Frame::process_GFP_running(): Naming Conflict.");
  CheckpointFile::Object checkpoint(Checkpointing::make_checkpoint(object, file));
  text += checkpoint->describe();
  pool.push_back(checkpoint);
  return checkpoint.get();
}

Checkpointing::Checkpointable* Frame::process_object_loading(SwapDescriptor& descriptor,
                                                             std::unique_ptr<Checkpointing::Checkpointable> fresh) {
  CheckpointFile::Object object(std::move(fresh));
  object->delete_on_destruction = false;  // a failed load never deletes a checkpoint's data
  cursor = object->load(cursor, descriptor, *this);
  pool.push_back(object);
  if (owner->find_in_pool(object->name)) frame_error("Frame::process_object_loading(): Naming Conflict.");
  owner->pool[object->name] = object;
  object->delete_on_destruction = true;
  return object.get();
}

Checkpointing::Checkpointable* Frame::process_object_running(Checkpointing::Checkpointable* object) {
  if (object->name.empty()) frame_error("Frame::process_object_running(): Object is not a checkpoint.");
  text += object->describe();
  CheckpointFile::Object pooled = owner->find_in_pool(object->name);
  if (!pooled) frame_error("Frame::process_object_running(): Object not found in pool.");
  pool.push_back(pooled);
  return object;
}

}  // namespace kzp
