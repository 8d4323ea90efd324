// The program's identity texts and a few texts shared between screens. Built
// before the entry runs and never changed.
#pragma once
#include <string>
#include "bench/validation/validation_keys.h"

namespace tarnex {

extern const std::string program_version;     // "1.0.0"
extern const std::string build_number;        // "1000"
extern const std::string version_build;       // "1.0.0.1000"
extern const std::string version_text;        // "1.0.0 Build 1000"
extern const std::string build_description;   // what this build is tuned for
extern const std::string target_machine;      // operating system and build description
extern const std::string full_version_build;  // version_build (target_machine)
extern const std::string full_version_text;   // version_text (target_machine); stored in checkpoints

extern const std::string mode_name_ram;
extern const std::string mode_name_swap;
// The keys of the checksum lines (checksum0_key, checksum1_key,
// checksum_key_w) belong to the validation files.

}  // namespace tarnex
