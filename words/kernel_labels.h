// The rows of the build listing that name the word kernels this program was
// built with.
#pragma once

namespace kzp {

// "ADDv2_c32i" and "ADDv2_c64i" at width 16, then a blank line.
void ADDv2_print_kernel_labels();

}  // namespace kzp
