// The FFT member (vesk): every row of the FFT's size table from a minimum
// product length on, each over a twiddle table of its own shape.
#include "bench/components/component_bench.h"
#include "multiply/fft/fft_parameters.h"
#include "multiply/fft/fft_transform.h"
#include "platform/console/console.h"

namespace tarnex {

using namespace kzp;

void prompt_fft_benchmark() {
  Console::println("\n\nSelect a minimum convolution bit-length:");
  const u64_t minimum = Console::read_int_range("Minimum Bit-Length: ", 0, ~(u64_t)0, 'T');
  Console::println("Enter a memory limit: (e.g. 768MB, 2.5GB, etc...)");
  Console::println("This limit does not include lookup/twiddle tables.");
  BenchmarkSetup setup;
  read_setup(setup);
  setup.make();
  for (int row = 0; row < FFT_SIZE_TABLE_ROWS; row++) {
    const FFT_Parameters p = FFT_Parameters::from_row(FFT_SizeTable, row);
    if (p.capacity < minimum) continue;
    // Two buffers of 8 bytes a point and the point array of 4, the operands.
    InstanceSplit split;
    if (!choose_instances(
            setup.memory, setup.threads, [&](u64_t) { return 20 * p.points + 8 * (p.capacity / 64); }, split))
      return;
    OwnedBuffer table = p.make_table();
    FFT_Transform t((const FFT_TableHeader*)table.get(), p.m, p.k, p.b);
    const double secs =
        run_transform_benchmark(t, split.inst, (upL_t)(p.capacity / 64), setup.working.data, setup.seconds);
    Console::print("cbitlen = ");
    Console::print_right_commas(17, (s64_t)p.capacity);
    Console::print(" | tds/inst = ");
    Console::print_right_s(2, (s64_t)split.tds);
    Console::print("/");
    Console::print_right_s(2, (s64_t)split.inst);
    Console::print(" | secs = ");
    Console::println_double(secs, 6);
  }
}

}  // namespace tarnex
