/*
 * Prints the kernel label and residue vectors to the console; C17_print_points copies each of the
 * four lanes of a run of points into a temporary vector and prints it through print_s52_vector.
 */
#include "multiply/c17/c17_diagnostics.h"
#include <vector>
#include "multiply/c17/c17_residue.h"
#include "platform/console/console.h"

namespace kzp {

void C17_print_kernel_label() { Console::println_labelled("C17\t", "i64v2: x64 AVX2 ~ Vesk", 'P'); }

void print_s52_vector(const u64_t* values, u64_t count) {
  Console::print("{");
  for (u64_t i = 0; i < count; i++) {
    Console::print_s(c17_value(values[i]));
    if (i + 1 < count) Console::print(", ");
  }
  Console::print("}");
}

void C17_print_points(const u64_t* values, u64_t points) {
  // One buffer serves all four lanes; when points is zero, each of the four lines prints as "{}".
  std::vector<u64_t> lane(points);
  for (int l = 0; l < 4; l++) {
    for (u64_t j = 0; j < points; j++) lane[j] = values[4 * j + l];
    print_s52_vector(lane.data(), points);
    Console::newline();
  }
}

}  // namespace kzp
