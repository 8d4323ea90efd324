// Ordinary files read or written whole: checkpoint files, digit files, text
// files. (Swap files have unbuffered files of their own, under raid/.)
//
// A RawFile is open exactly while its path is not empty. Files are moved,
// never copied: a reader or writer takes over the path and the descriptor of a
// file that was just opened, and the source is left closed.
//
// Sharing follows the rules the file formats were made for: a file created
// for writing is held exclusively (an advisory flock), a file opened for
// reading is shared with other readers only. A second writer of the same
// name, in this process or another, is refused instead of clobbering it.
//
// Writes go through the page cache; a file that was written is made durable
// (fdatasync) when it is closed without being deleted, so a file that has been
// closed is on disk as a written-through file would be.
#pragma once
#include <string>
#include "platform/types.h"

namespace kzp {

class RawFile {
 public:
  std::string path;  // empty: no file is held
  int handle = -1;
  // The largest transfer per system call. Fixed at 2^30; tests lower it to
  // see the chunking on small files.
  u64_t max_transfer = u64_t(1) << 30;

  RawFile() = default;
  RawFile(RawFile&& other) noexcept;
  RawFile& operator=(RawFile&& other) noexcept;
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;
  // Closes without deleting.
  virtual ~RawFile();

  bool is_open() const { return !path.empty(); }

  // Closes any file held, then creates or opens path for reading and writing,
  // exclusively, and sets its length to exactly size bytes with the file
  // position at size. False (errno set) when that fails; nothing is held then.
  bool create(const std::string& path, u64_t size);
  // Closes any file held, then opens an existing file for reading, shared
  // with other readers. False (errno set) when that fails.
  bool open(const std::string& path);
  // Nothing when no file is held. Else closes it (after making written data
  // durable, unless it is deleted) and, when asked, deletes it.
  void close(bool delete_file = false);
  bool seek(u64_t offset);
  // Makes the written data durable; false when the system refuses.
  bool flush();
  // Transfers in calls of at most max_transfer bytes, each call continued
  // after partial and interrupted transfers. Answers the bytes moved; a short
  // count (end of file, an error) is the only sign of failure.
  u64_t read(void* buffer, u64_t bytes);
  u64_t write(const void* buffer, u64_t bytes);

 private:
  bool written_ = false;
};

// Creates (size bytes) or opens a file. On failure, without retry: throws
// FileIO::FileException "Unable to create file." / "Unable to open file." with
// the error code and the path. With retry: reports the failure, the path and
// the error, then "Re-attempting..." and waits for a key before trying again;
// without a terminal it tries a few more times after growing delays and then
// throws as without retry.
RawFile create_file_retry(u64_t size, const std::string& path, bool retry);
RawFile open_file_retry(const std::string& path, bool retry);

// Opens a file that the user named for reading, as open_file_retry(path,
// false) does, but only a regular file of at most max_bytes bytes: a FIFO, a
// device or a socket (a link to /dev/zero, say) is refused without waiting on
// it or reading it, and so is a file far larger than its kind (a "validation
// file", a "checkpoint file") can be. Every refusal throws
// FileIO::FileException "Unable to open file." with the path, the reason in
// its detail.
RawFile open_user_file(const std::string& path, u64_t max_bytes, const char* kind);

// True when path names a file (not a folder) that can be opened for reading
// now; a file held by a writer counts as absent. A FIFO, a device or a socket
// counts as present, so that its reader refuses it by name.
bool file_exists(const std::string& path);

// Renames from to to in one step, replacing an existing target. A failure is
// reported and retried (as create_file_retry with retry); when the retries
// give up, throws FileIO::FileException "Unable to rename file." with the
// target's path.
void rename_file_retry(const std::string& from, const std::string& to);

// The folder part of a path ("" for a name in the working folder) and a name
// joined to a folder ("/" between them unless the folder is empty or already
// ends in '/' or '\').
std::string folder_of(const std::string& path);
std::string join_path(const std::string& folder, const std::string& name);

// Makes a file's data and a folder's entries durable. False when the system
// refuses; an empty folder is the working folder.
bool sync_file(const std::string& path);
bool sync_folder(const std::string& folder);

}  // namespace kzp
