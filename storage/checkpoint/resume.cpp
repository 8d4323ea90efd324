// Resuming an unfinished computation.
#include "storage/checkpoint/resume.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "storage/raw_file.h"

namespace kzp {

namespace {
ResumeRunner runner = nullptr;
}

void set_resume_runner(ResumeRunner r) { runner = r; }

bool resume_from_checkpoint(const std::string& version, const std::string& folder) {
  if (!file_exists(join_path(folder, CHECKPOINT_FILE_NAME))) return false;
  Console::println("An unfinished computation has been found.", 'Y');
  Console::println("Resuming...", 'Y');
  Console::newline();
  Console::pause(' ');
  Console::print("\n\n\n");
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
