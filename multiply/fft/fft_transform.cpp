// Construction of FFT transform objects.
#include "multiply/fft/fft_transform.h"

namespace kzp {

// One 8-byte slot a point for the buffer and 4 bytes for the point array: 128 points give 1024 and
// 512 bytes.
void FFT_Transform::set_shape(const FFT_Parameters& p) {
  params = p;
  capacity = p.capacity;
  buffer_bytes = 8 * p.points;
  scratch_bytes = 4 * p.points;
}

FFT_Transform::FFT_Transform(const FFT_Parameters& p, const FFT_TableHeader* table_) : table(table_) {
  set_shape(p);
  length = capacity;
}

// length keeps the requested bits, which can be below the chosen row's capacity.
FFT_Transform::FFT_Transform(u64_t n_bits, const FFT_TableHeader* table_) : table(table_) {
  set_shape(FFT_Parameters::for_size(n_bits));
  length = n_bits;
}

// Uses the private default constructor; no table is set.
FFT_Transform FFT_Transform::exact(u64_t n_bits) {
  FFT_Transform t;
  t.set_shape(FFT_Parameters(n_bits));
  t.length = n_bits;
  return t;
}

FFT_Transform FFT_Transform::from_row(const FFT_TableRow* rows, int i) {
  return FFT_Transform(FFT_Parameters::from_row(rows, i));
}

FFT_Transform::FFT_Transform(const FFT_TableHeader* table_, int m, int k, int b)
    : FFT_Transform(FFT_Parameters(m, k, b), table_) {}

}  // namespace kzp
