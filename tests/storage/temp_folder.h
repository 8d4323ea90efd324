// A fresh folder for one test, removed with everything in it afterwards.
#pragma once
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fcntl.h>
#include <sys/file.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace storage_test {

inline void remove_tree(const std::string& path) {
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      remove_tree(path + "/" + name);
    }
    ::closedir(d);
    ::rmdir(path.c_str());
  } else {
    ::unlink(path.c_str());
  }
}

// The folders of a death test's child, which ends without running the
// destructors of its test body: removed when it exits.
inline std::vector<std::string>& folders_of_dying_child() {
  static std::vector<std::string> folders;
  return folders;
}

class TempFolder {
 public:
  std::string path;
  TempFolder() {
    char name[] = "/tmp/tarnex-storage-XXXXXX";
    path = ::mkdtemp(name);
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) {
      std::vector<std::string>& folders = folders_of_dying_child();
      if (folders.empty()) {
        std::atexit([] {
          for (const std::string& f : folders_of_dying_child()) remove_tree(f);
        });
      }
      folders.push_back(path);
    }
  }
  ~TempFolder() { remove_tree(path); }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Runs the body with the working folder set to the folder.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) {
    char* here = ::getcwd(nullptr, 0);
    saved_ = here;
    std::free(here);
    if (::chdir(folder.c_str()) != 0) std::abort();
  }
  ~InFolder() { (void)::chdir(saved_.c_str()); }

 private:
  std::string saved_;
};

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
inline std::string read_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
inline bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }
inline long long file_size(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}
inline std::vector<std::string> list(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Another program's lock on a folder (storage/folder_lock.h): a flock belongs
// to the open file, so a second open of the folder is refused exactly as
// another process would be.
class OtherProgram {
 public:
  explicit OtherProgram(const std::string& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    held = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~OtherProgram() {
    if (fd_ >= 0) ::close(fd_);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;
  bool held = false;

 private:
  int fd_ = -1;
};

// Standard input from /dev/null for the object's lifetime: no terminal, so
// retries give up instead of waiting for a key.
class NoTerminal {
 public:
  NoTerminal() {
    saved_ = ::dup(0);
    int fd = ::open("/dev/null", O_RDONLY);
    ::dup2(fd, 0);
    ::close(fd);
  }
  ~NoTerminal() {
    ::dup2(saved_, 0);
    ::close(saved_);
  }

 private:
  int saved_;
};

}  // namespace storage_test
