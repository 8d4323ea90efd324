// Folders that swap files and output go to: the writable test and the
// clearing of swap files an earlier run left behind.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kzp {

// Creates the probe file "pathcheck.ksf" in the folder (the working folder
// when empty), closes and deletes it; answers whether it could be created.
// A deletion that fails is reported and retried; a probe that cannot be
// closed ends the program ("Unable to close file.").
bool check_output_path(const std::string& folder);

// All entry names of a folder (the working folder when empty). False when
// the folder cannot be listed.
bool list_directory(const std::string& folder, std::vector<std::string>& names);

// True when a live process (this one included) holds the file for writing.
bool file_is_held(const std::string& path);

// Deletes the files of a folder whose names pick chooses, but a file that a
// live process holds. False when the folder cannot be listed.
bool remove_unheld_files(const std::string& folder, const std::function<bool(const std::string&)>& pick);

// Deletes the swap files ("kqr_" or "kqf_" ... ".sf") left in a folder by an earlier
// run. Checkpoint names ("kqr_checkpoint..."), other names, and files that a
// live process holds (another computation on the same folder) are left alone.
// A folder that cannot be listed prints "Unable to clear swap directory.".
void clear_swap_directory(const std::string& folder);

// Deletes the files an I/O analysis that was killed left in a folder: its
// test file ("kqr_benchtest.sf") and its streaming files (swap files of
// default names, "kqr_" and 16 hexadecimal digits ".sf"). Every other name,
// and a file that a live process holds, stays; a folder that cannot be
// listed (not made yet) has nothing to clear.
void clear_analysis_files(const std::string& folder);

}  // namespace kzp
