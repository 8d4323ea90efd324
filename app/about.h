// The About screen: name, version, what the program is, and the disclaimer.
#pragma once

namespace tarnex {

void print_about();
void print_disclaimer();

}  // namespace tarnex
