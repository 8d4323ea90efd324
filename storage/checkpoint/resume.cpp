// Resuming an unfinished computation.
#include "storage/checkpoint/resume.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "storage/folder_lock.h"
#include "storage/raw_file.h"
#include "storage/text_reader.h"
#include <unistd.h>

namespace kzp {

namespace {
ResumeRunner runner = nullptr;
}

void set_resume_runner(ResumeRunner r) { runner = r; }

namespace {
const char* const FINISHED_LIST_NAME = "tarnex Checkpoint File (finished).txt";

// A run's own group folder (kqs-GG-P), which goes once it is empty, as a run
// that finishes without a kill leaves its swap paths.
bool is_group_folder(const std::string& folder) {
  const size_t slash = folder.find_last_of("/\\");
  return folder.compare(slash == std::string::npos ? 0 : slash + 1, 4, "kqs-") == 0;
}

void remove_empty_swap_folders(const std::vector<std::string>& folders) {
  for (const std::string& f : folders)
    if (is_group_folder(f)) remove_empty_folder(f);
}

bool is_checkpoint_data(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.size() > 18 && name.compare(0, 14, "kqr_checkpoint") == 0 &&
         name.compare(name.size() - 4, 4, ".ksf") == 0;
}
}  // namespace

void complete_checkpoint(CheckpointFile& checkpoint, const std::vector<std::string>& folders) {
  const std::string list_path = join_path(checkpoint.folder, FINISHED_LIST_NAME);
  // The data files, then the swap folders themselves (a line ending in '/'),
  // so that a kill at any moment up to the list's removal leaves the next
  // start of the program everything it has to delete.
  std::string list;
  for (const auto& [name, object] : checkpoint.pool)
    for (const std::string& f : folders) list += join_path(f, name) + "\n";
  for (const std::string& f : folders) list += f + "/\n";
  {
    RawFile file = create_file_retry(0, list_path, false);
    if (file.write(list.data(), list.size()) != list.size() || !file.flush())
      fatal_error("Failed to write checkpoint file.");
    file.close(false);
  }
  (void)sync_folder(checkpoint.folder);
  checkpoint.complete();
  remove_empty_swap_folders(folders);
  (void)::unlink(list_path.c_str());
}

void remove_finished_checkpoint_data(const std::string& folder) {
  const std::string list_path = join_path(folder, FINISHED_LIST_NAME);
  if (!file_exists(list_path)) return;
  // Killed before the checkpoint file went: the computation is not finished
  // on disk, and its data are those the resume needs.
  if (file_exists(join_path(folder, CHECKPOINT_FILE_NAME))) {
    (void)::unlink(list_path.c_str());
    return;
  }
  std::string list;
  {
    TextReader reader = open_text_file(list_path, false, false);
    list = reader.read_all();
  }
  size_t at = 0;
  while (at < list.size()) {
    size_t end = list.find('\n', at);
    if (end == std::string::npos) end = list.size();
    const std::string path = list.substr(at, end - at);
    if (!path.empty() && path.back() == '/') {
      remove_empty_swap_folders({path.substr(0, path.size() - 1)});
    } else if (is_checkpoint_data(path)) {
      (void)::unlink(path.c_str());
      const size_t slash = path.rfind('/');
      if (slash != std::string::npos) remove_empty_swap_folders({path.substr(0, slash)});
    }
    at = end + 1;
  }
  (void)::unlink(list_path.c_str());
}

std::string resume_failure_note(const std::string& folder, const std::vector<std::string>& swap_folders) {
  const std::string where = join_path(absolute_folder(folder), CHECKPOINT_FILE_NAME);
  std::string folders;
  for (const std::string& f : swap_folders) folders += (folders.empty() ? "" : ", ") + f;
  if (folders.empty()) folders = "kqs-*";
  std::string note = "This folder holds an unfinished computation, which the program resumes at every start here:\n";
  note += "    " + where + "\n";
  note += "To give the computation up, delete that file and its swap folders (" + folders + ").";
  return note;
}

bool resume_from_checkpoint(const std::string& version, const std::string& folder) {
  // No computation's files: nothing to hold either, so that a start that
  // only looks never stands in the way of one that computes.
  if (!file_exists(join_path(folder, FINISHED_LIST_NAME)) && !file_exists(join_path(folder, CHECKPOINT_FILE_NAME)))
    return false;
  // The checkpoint of a computation that another program is running now is
  // not unfinished: it is that program's, and nothing of it is read, tidied
  // or resumed here. Held until the resumed computation has ended.
  FolderLock lock;
  if (!lock.take(folder)) return false;
  remove_finished_checkpoint_data(folder);
  if (!file_exists(join_path(folder, CHECKPOINT_FILE_NAME))) return false;
  Console::println("An unfinished computation has been found.", 'Y');
  Console::println("Resuming...", 'Y');
  Console::newline();
  Console::pause(' ');
  Console::print("\n\n\n");
  // Whatever ends the resume with an error (a damaged checkpoint, a failure
  // of the resumed run) says where the computation is and how to give it up.
  struct Note {
    explicit Note(const std::string& folder) { set_failure_note(resume_failure_note(folder, {})); }
    ~Note() { set_failure_note(std::string()); }
  } note(folder);
  CheckpointFile checkpoint(version, true, folder);
  if (runner == nullptr) {
    // The checkpoint verified, but nothing here can continue it: leave it for
    // a program that can.
    fatal_error(
        "This version of the program cannot resume swap computations yet.\n"
        "The checkpoint and its data files have been left untouched.");
  }
  runner(checkpoint);
  return true;
}

}  // namespace kzp
