#include "words/kernel_labels.h"
#include "platform/console/console.h"

namespace kzp {

void ADDv2_print_kernel_labels() {
  Console::println_padded16("ADDv2_c32i", "C++ 64-bit Integer", 'w');
#if defined(TARNEX_X64)
  Console::println_padded16("ADDv2_c64i", "ADC Intrinsics", 'G');
#else
  // corvo adds 64-bit words as pairs of 32-bit ones.
  Console::println_padded16("ADDv2_c64i", "Emulation via c32i", 'w');
#endif
  Console::newline();
}

}  // namespace kzp
