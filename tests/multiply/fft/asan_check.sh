#!/usr/bin/env bash
# Builds the conversion tests of the 64-bit program with AddressSanitizer in a
# build tree of its own (build/asan-vesk) and runs them once. Not part of the
# regular suite; run by hand after changing a kernel.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build="$root/build/asan-vesk"
cmake -S "$root" -B "$build" -G Ninja -DTARNEX_PROGRAM=vesk -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="-fsanitize=address -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" >/dev/null
cmake --build "$build" --target test_multiply_fft
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 "$build/tests/test_multiply_fft" "$@"
