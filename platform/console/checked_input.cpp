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
    u64_t bytes = 0;
    std::string typed, refusal;
    if (read_size_or_text(prompt, colour, bytes, typed)) {
      refusal = check(bytes);
      if (refusal.empty()) return bytes;
    } else {
      // Past 2^64 - 1, and so past every size a setting takes: refused in the
      // setting's words, with the answer as it was typed for the number.
      u64_t most = ~u64_t(0);
      refusal = check(most);
      const std::string number = std::to_string(~u64_t(0));
      const size_t at = refusal.rfind(number);
      if (at != std::string::npos) refusal.replace(at, number.size(), typed);
      if (refusal.empty()) refusal = "Invalid size: " + typed;
    }
    print_error(refusal);
  }
}

}  // namespace Console
}  // namespace kzp
