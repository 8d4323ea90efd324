/*
 * Prints the menu's title and numbered items, reads one choice within range and runs the matching
 * item, or every item in order when a Run All entry is offered and chosen. run_item prefers an
 * item's check over its action, and only a check that returns false is reported, with a pause
 * before the next item.
 */
#include "bench/stress/action_menu.h"
#include "platform/console/console.h"
#include "platform/errors.h"
#include "platform/types.h"

namespace tarnex {

using namespace kzp;

namespace {

void print_entry(u64_t number, const std::string& name, char colour) {
  Console::print_right(3, std::to_string(number), colour);
  Console::println("         " + name, colour);
}

// Runs one item; an item with only an action counts as passed.
bool run_item(const ActionMenuItem& item) {
  if (item.check) return item.check();
  if (item.action) item.action();
  return true;
}

}  // namespace

void ActionMenu::run(bool run_all) const {
  Console::println(title, 'P');
  Console::println("", 'w');
  if (run_all) print_entry(0, "Run All", 'G');
  const u64_t first = run_all ? 1 : 0;
  for (u64_t i = 0; i < items.size(); i++) print_entry(first + i, items[i].name, items[i].colour);
  Console::println("\n", 'w');
  if (items.empty() && !run_all) return;  // nothing could be chosen
  // With Run All, 3 items give choices 0..3 and choice c runs items[c - 1]; without it they give
  // 0..2 and run items[c].
  const u64_t last = run_all ? items.size() : items.size() - 1;
  const u64_t choice = Console::read_int_range("option: ", 0, last, 'T');
  Console::println("\n");

  if (run_all && choice == 0) {
    for (const ActionMenuItem& item : items) {
      Console::println(item.name, 'P');
      Console::set_colour('w');
      if (!run_item(item)) {
        print_error("Tests Failed");
        Console::pause();
      }
      Console::newline();
    }
    return;
  }
  run_item(items[choice - first]);
}

}  // namespace tarnex
