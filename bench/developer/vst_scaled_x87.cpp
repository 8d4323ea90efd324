// corvo's VST kernel set on scaled doubles, instantiated for this benchmark: in
// vesk compiled for the x87 unit at 53-bit precision, so that vesk measures
// natively the arithmetic corvo runs under the emulator. The kernel templates
// get a namespace of their own here, so that the linker cannot hand this table
// the library's SSE2 instances of the same templates (or the library these).
#include "platform/isa.h"
#undef TARNEX_ISA_BEGIN
#define TARNEX_ISA_BEGIN inline namespace isa_bench_x87 {
#include "bench/developer/vst_scaled_x87.h"
#include "multiply/vst/vst_kernels_impl.h"
#include "multiply/vst/vst_ops_scaled.h"

namespace kzp {

const VST_Kernels& vst_bench_scaled_kernels() {
  static const VST_Kernels table = [] {
    VST_Kernels k = vst_impl::vst_kernel_table<VST_ScaledOps>("f64v0: x87 scaled doubles");
    // the 48-bit limb kernels are integer code: the library's
    k.limb48 = vst_kernels_scaled().limb48;
    return k;
  }();
  return table;
}

}  // namespace kzp
