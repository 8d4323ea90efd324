// Resuming an unfinished swap-mode computation at start-up.
#pragma once
#include <string>
#include <vector>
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
// no checkpoint, and when another live program holds the folder (its
// computation is running, not unfinished: see folder_lock.h); the folder is
// held from before anything is read until the resumed computation has
// ended. Without a runner the program ends (exit code 1) saying the
// computation cannot be resumed yet, and the checkpoint stays as it is.
bool resume_from_checkpoint(const std::string& version, const std::string& folder = std::string());

// What a resume that ends with an error says last (set_failure_note): the
// checkpoint file of the folder (by its full path) holds an unfinished
// computation that every start there resumes, and deleting that file and the
// computation's swap folders (those given, else "kqs-*") gives it up. Set
// from the loading of the checkpoint to the end of the resumed computation.
std::string resume_failure_note(const std::string& folder, const std::vector<std::string>& swap_folders);

// Ends a finished computation's checkpoint without a moment in which a kill
// would leak its data files: the paths of the data files (each name of the
// pool in each of the folders) and the swap folders go to "tarnex Checkpoint
// File (finished).txt" first, then the checkpoint file and the data files
// are deleted, then the run's own swap folders (kqs-GG-P) once empty, then
// the list. A start that finds the list without the checkpoint file (a kill in
// between) deletes what it names before anything else; with the checkpoint
// file still there, the list goes and the computation resumes.
void complete_checkpoint(CheckpointFile& checkpoint, const std::vector<std::string>& folders);
// The clean-up of such a list in the folder; only checkpoint data files
// ("kqr_checkpoint" ... ".ksf") and empty kqs- folders are ever deleted
// through it.
void remove_finished_checkpoint_data(const std::string& folder = std::string());

}  // namespace kzp
