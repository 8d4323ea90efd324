// Resuming an unfinished swap-mode computation at start-up.
#pragma once
#include <string>
#include "storage/checkpoint/checkpoint_file.h"

namespace kzp {

// What continues a loaded checkpoint: the swap session restores the
// computation from it and runs it to the end.
using ResumeRunner = void (*)(CheckpointFile& checkpoint);
void set_resume_runner(ResumeRunner runner);

// When "tarnex Checkpoint File.txt" is in the folder (the working folder when
// empty): announces it, loads and verifies it (a failure ends the program
// with its message, the file untouched) and hands it to the runner; true once
// the resumed computation has ended. False, printing nothing, when there is
// no checkpoint. Without a runner the program ends (exit code 1) saying the
// computation cannot be resumed yet, and the checkpoint stays as it is.
bool resume_from_checkpoint(const std::string& version, const std::string& folder = std::string());

}  // namespace kzp
