#include "app/identity.h"

namespace tarnex {

// Defined in dependency order: within one file the initialisation order is the
// order of definition.
const std::string program_version = "1.0.0";
const std::string build_number = "1000";
const std::string version_build = program_version + "." + build_number;
const std::string version_text = program_version + " Build " + build_number;
#if defined(TARNEX_X64)
const std::string build_description = "x64 ADX ~ Tolva";
#else
const std::string build_description = "x86";
#endif
const std::string target_machine = "Linux - " + build_description;
const std::string full_version_build = version_build + " (" + target_machine + ")";
const std::string full_version_text = version_text + " (" + target_machine + ")";

const std::string mode_name_ram = "Ram Only";
const std::string mode_name_swap = "Swap Mode";

}  // namespace tarnex
