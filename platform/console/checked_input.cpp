// Sizes read at the settings screens until the setting's rule takes them.
#include "platform/console/checked_input.h"
#include "platform/console/console.h"
#include "platform/errors.h"

namespace kzp {

std::string byte_size_refusal(u64_t bytes, const std::string& what) {
  if (bytes <= BYTE_SIZE_LIMIT) return std::string();
  return "Invalid " + what + ": " + std::to_string(bytes);
}

std::string memory_size_refusal(u64_t& bytes) { return byte_size_refusal(bytes, "memory size"); }

namespace Console {

u64_t read_size_checked(const std::string& prompt, const Check& check, char colour) {
  for (;;) {
    u64_t bytes = read_size(prompt, colour);
    const std::string refusal = check(bytes);
    if (refusal.empty()) return bytes;
    print_error(refusal);
  }
}

}  // namespace Console
}  // namespace kzp
