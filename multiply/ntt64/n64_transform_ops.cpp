// TEMPORARY stubs until the stages land.
#include "multiply/ntt64/n64_transform.h"
#include "platform/errors.h"
namespace kzp {
void N64_Transform::forward(void*, const u32_t*, upL_t, void*) { fatal_error("stub"); }
void N64_Transform::forward_n(void*, const u32_t*, upL_t, void*) { fatal_error("stub"); }
void N64_Transform::inverse_fsqr(void*, u32_t*, upL_t, upL_t, void*) { fatal_error("stub"); }
void N64_Transform::inverse_fmul(void*, const void*, u32_t*, upL_t, upL_t, void*) { fatal_error("stub"); }
void N64_Transform::inverse_fsqr_c(void*, u32_t*, void*) { fatal_error("stub"); }
void N64_Transform::inverse_fmul_c(void*, const void*, u32_t*, void*) { fatal_error("stub"); }
u32_t N64_Transform::inverse_fsqr_n(void*, u32_t*, void*) { fatal_error("stub"); }
u32_t N64_Transform::inverse_fmul_n(void*, const void*, u32_t*, void*) { fatal_error("stub"); }
}
