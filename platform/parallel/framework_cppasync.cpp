/*
 * Runs the two sides of a fork as std::async tasks under a launch policy that the user can switch
 * between async only and async or deferred. The policy shows in the summary and the settings menu
 * and is saved with the configuration; run_two takes it from launch_policy, which set_async_only
 * is relied on to keep in step.
 */
#include <future>
#include "platform/console/console.h"
#include "platform/text.h"
#include "platform/parallel/frameworks.h"
#include "platform/serialization_int.h"
#include "platform/parallel/threads.h"

namespace kzp {

void AsyncParallelizer::run_two(BasicAction& a, BasicAction& b) {
  std::future<void> other =
      std::async(static_cast<std::launch>(launch_policy), [&a] { Threads::run_under_child_rule(a); });
  try {
    b.run();
  } catch (...) {
    other.wait();
    throw;
  }
  other.get();
}

static const char* policy_note(bool async_only) { return async_only ? "  (async only)" : "  (async | deferred)"; }

std::string AsyncParallelizer::summary(u64_t tasks) const {
  return BasicParallelizer::summary(tasks) + policy_note(async_only);
}

void AsyncParallelizer::print_summary(u64_t tasks) const {
  BasicParallelizer::print_summary(tasks);
  Console::print(policy_note(async_only), 'G');
  Console::set_colour('w');
}

int AsyncParallelizer::settings_menu() {
  Console::println_padded(24, "   4    Launch Policy:",
                          async_only ? "std::launch::async" : "std::launch::async | std::launch::deferred", 'G');
  Console::newline();
  return 4;
}

// Option 4 flips the policy; any other number is ignored.
void AsyncParallelizer::handle_option(int option) {
  if (option != 4) return;
  Console::newline();
  set_async_only(!async_only);
}

std::string AsyncParallelizer::write_config() const {
  std::string text;
  append_key_value_u(text, "async_only        :", async_only ? 1 : 0);
  return text;
}

// Any nonzero saved value means async only.
void AsyncParallelizer::read_config(const char*& cursor) { set_async_only(Serialization::read_int(cursor) != 0); }

}  // namespace kzp
