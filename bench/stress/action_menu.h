// A titled list of actions, optionally with a "Run All" entry that runs every
// item in turn.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace tarnex {

struct ActionMenuItem {
  std::string name;
  char colour = 'w';
  std::function<void()> action;
  std::function<bool()> check;  // preferred over action when both are set
};

class ActionMenu {
 public:
  std::string title;
  std::vector<ActionMenuItem> items;

  // Shows the menu, reads one choice and runs it. With run_all the items are
  // numbered from 1 and 0 runs them all, reporting each failed check.
  void run(bool run_all) const;
};

}  // namespace tarnex
