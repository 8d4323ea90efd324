/*
 * Validates thread counts read back from configuration, raising a thrown library exception that
 * names the key.
 */
#include "platform/parallel/frameworks.h"
#include "platform/exceptions.h"

namespace kzp {

u64_t checked_thread_count(s64_t value, u64_t min, const char* key) {
  // The signed comparison makes negative values fail, as 0 and 70000 do when min is 1.
  if (value < s64_t(min) || value > 65536) {
    kz_exception e("Thread count out of range in configuration: " + std::string(key) + " " + std::to_string(value) +
                       " (allowed: " + std::to_string(min) + " to 65536)",
                   1);
    e.title = "Invalid configuration.";
    e.action = ACTION_THROW;
    e.fire();
  }
  return u64_t(value);
}

}  // namespace kzp
