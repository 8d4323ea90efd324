// The instruction set a file is compiled for, as a namespace.
//
// vesk compiles its kernel files (suffix _avx2) for AVX2/FMA/BMI2/ADX and every
// other file for plain x86-64. A header of inline code that both kinds of files
// include is compiled once with each instruction set, and where both copies of
// an inline function or template instance are kept out of line, the linker
// keeps one of them at will: baseline code could end up in the AVX2 copy and
// fail on an older processor before the start-up check has warned. Such headers
// put their inline code between TARNEX_ISA_BEGIN and TARNEX_ISA_END, an inline
// namespace named after the instruction set: the two copies get two names, and
// callers write the names as before.
//
//   namespace kzp::limb48 {
//   TARNEX_ISA_BEGIN
//   template <int F> void carry_lanes(...) { ... }
//   TARNEX_ISA_END
//   }
//
// Only inline code goes there: a function defined in a .cpp file and declared
// inside would get the name of the including file's instruction set.
#pragma once

#if defined(TARNEX_AVX2_FILE)
#define TARNEX_ISA_BEGIN inline namespace isa_avx2 {
#else
#define TARNEX_ISA_BEGIN inline namespace isa_base {
#endif
#define TARNEX_ISA_END }
