// The program's identity texts and a few texts shared between screens. Built
// before the entry runs and never changed.
#pragma once
#include <string>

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
extern const std::u16string checksum_key_w;
extern const std::string checksum0_key;
extern const std::string checksum1_key;

}  // namespace tarnex
