// The stage kernels, root powers and cross-level step of the AVX2 table.
#include "multiply/ntt32/n32_kernels.h"

namespace kzp {

namespace {

template <u32_t F>
void unpack(const N32_TableEntry* e, u32_t* planes, const u32_t* source) {
  n32_input_kernels_portable[F - 3].unpack(e, planes, source);
}
template <u32_t F>
void to_residues(const N32_TableEntry* e, u32_t* destination, const u32_t* planes) {
  n32_input_kernels_portable[F - 3].to_residues(e, destination, planes);
}
template <u32_t F>
void carry(const N32_TableEntry* e, u32_t* rows, u32_t* seam) {
  n32_output_kernels_portable[F - 3].carry(e, rows, seam);
}
template <u32_t F>
void pack(const N32_TableEntry* e, const u32_t* rows, u32_t* destination) {
  n32_output_kernels_portable[F - 3].pack(e, rows, destination);
}
template <u32_t F>
u32_t crt(const N32_TableEntry* e, const N32_CrtConstants* k, const u32_t* residues, u32_t* out) {
  return n32_crt_kernels_portable[F - 3](e, k, residues, out);
}

}  // namespace

const N32_InputKernels n32_input_kernels_avx2[7] = {
    {unpack<3>, to_residues<3>}, {unpack<4>, to_residues<4>}, {unpack<5>, to_residues<5>}, {unpack<6>, to_residues<6>},
    {unpack<7>, to_residues<7>}, {unpack<8>, to_residues<8>}, {unpack<9>, to_residues<9>}};
const N32_OutputKernels n32_output_kernels_avx2[7] = {{carry<3>, pack<3>}, {carry<4>, pack<4>}, {carry<5>, pack<5>},
                                                      {carry<6>, pack<6>}, {carry<7>, pack<7>}, {carry<8>, pack<8>},
                                                      {carry<9>, pack<9>}};
const N32_CrtKernel n32_crt_kernels_avx2[7] = {crt<3>, crt<4>, crt<5>, crt<6>, crt<7>, crt<8>, crt<9>};

void n32_root_pow_avx2(u32_t table, const N32_GroupBlock* groups, u64_t count, u32_t A, u64_t x, u32_t* out) {
  n32_root_pow_portable(table, groups, count, A, x, out);
}
void n32_twiddles_jump_avx2(const NTT32_TwiddleState* st, const N32_TableEntry* e) {
  n32_twiddles_jump_portable(st, e);
}

}  // namespace kzp
