// The writable test and the clearing of leftover swap files.
#include "storage/swap_folders.h"
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include "platform/console/console.h"
#include "platform/errors.h"
#include "storage/raw_file.h"

namespace kzp {

bool check_output_path(const std::string& folder) {
  std::string probe = join_path(folder, "pathcheck.ksf");
  // Whether the create succeeds is the whole answer: any failure to open, whatever errno says,
  // counts as not writable.
  int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_DSYNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (::close(fd) != 0) {
    print_error("Unable to close file.");
    exit_with_pause(1);
  }
  // The loop ends when unlink succeeds or the probe is already gone (ENOENT); otherwise it reports
  // and goes round again until pause_for_retry, given the attempt count, returns false.
  for (u32_t attempt = 0; ::unlink(probe.c_str()) != 0 && errno != ENOENT; attempt++) {
    print_error("Unable to delete file.");
    Console::newline();
    // The folder took the probe: a deletion that keeps failing leaves it
    // behind but does not make the folder unwritable.
    if (!pause_for_retry(attempt, ' ')) break;
  }
  return true;
}

bool list_directory(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return true;
}

namespace {

bool ends_with(const std::string& s, const char* tail) {
  size_t n = std::char_traits<char>::length(tail);
  // Example: s = "kqr_1.sf", tail ".sf": n = 3 and the last 3 characters are compared; a string
  // shorter than the tail is false before compare could get a wrapped offset.
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

bool file_is_held(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Only EWOULDBLOCK from the non-blocking exclusive lock counts as held; any other failure, like
  // a file that cannot be opened, counts as not held. Closing the descriptor drops the lock if it
  // was taken.
  bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

bool remove_unheld_files(const std::string& folder, const std::function<bool(const std::string&)>& pick) {
  std::vector<std::string> names;
  if (!list_directory(folder, names)) return false;
  for (const std::string& name : names) {
    if (!pick(name)) continue;
    const std::string path = join_path(folder, name);
    // The result of unlink is ignored, so a file that vanished or cannot be removed is skipped
    // without a report.
    if (!file_is_held(path)) (void)::unlink(path.c_str());
  }
  return true;
}

void clear_swap_directory(const std::string& folder) {
  // The shortest name that can pass is "kqr_.sf", 7 characters, the bound checked first.
  const bool listed = remove_unheld_files(folder, [](const std::string& name) {
    // The series engines' start files ("kqf_") are swap files of a run too.
    if (name.size() < 7 || (name.compare(0, 4, "kqr_") != 0 && name.compare(0, 4, "kqf_") != 0) ||
        !ends_with(name, ".sf"))
      return false;
    // A name of 18 or more characters with "checkpoint" right after the 4-character prefix is
    // kept, e.g. "kqf_checkpoint1.sf" (4 + 11 + 3 = 18).
    return !(name.size() >= 18 && name.compare(4, 10, "checkpoint") == 0);
  });
  if (!listed) print_error("Unable to clear swap directory.");
}

namespace {

bool is_default_swap_name(const std::string& name) {
  // Exactly 23 characters: 4 for "kqr_", 16 digits at positions 4 to 19, 3 for ".sf"; only
  // lower-case hexadecimal is accepted.
  if (name.size() != 23 || name.compare(0, 4, "kqr_") != 0 || !ends_with(name, ".sf")) return false;
  for (size_t i = 4; i < 20; i++)
    if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
  return true;
}

}  // namespace

// A folder that cannot be listed is passed over silently here, unlike in clear_swap_directory.
void clear_analysis_files(const std::string& folder) {
  (void)remove_unheld_files(
      folder, [](const std::string& name) { return name == "kqr_benchtest.sf" || is_default_swap_name(name); });
}

}  // namespace kzp
