// Portable forms of the 48-bit limb kernels: the point-by-point definitions,
// one limb and one point at a time. The 32-bit program runs these; the vector
// kernels are held to them.
#include "multiply/limb48.h"
#include <cstring>
#include "multiply/limb48_carry.h"
#include "platform/errors.h"

namespace kzp {

namespace {

using limb48::Shape;

// Both programs run on little-endian machines, so a limb's bytes copy straight
// into the low bytes of its entry.
template <int F>
void unpack(u64_t P, s64_t* limbs, const u64_t* stream) {
  using Sh = Shape<F>;
  // Points are 3·(f-1) bytes long (9 for f = 4), so they often start off a word boundary; the
  // stream is walked as bytes, point i at byte i·POINT_BYTES.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(stream);
  for (u64_t i = 0; i < P; i++) {
    const unsigned char* point = bytes + i * Sh::POINT_BYTES;
    for (int u = 0; u < Sh::U; u++) {
      u64_t v = 0;
      // v starts at zero, so copying 6 bytes (TOP_BYTES for the top limb) zero-extends the limb;
      // for f = 4 a point's 9 bytes split as 6 + 3.
      std::memcpy(&v, point + 6 * u, u == Sh::U - 1 ? Sh::TOP_BYTES : 6);
      limbs[u * P + i] = static_cast<s64_t>(v);
    }
  }
}

template <int F>
void pack(u64_t P, const s64_t* limbs, u64_t* stream) {
  using Sh = Shape<F>;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(stream);
  for (u64_t i = 0; i < P; i++) {
    unsigned char* point = bytes + i * Sh::POINT_BYTES;
    for (int u = 0; u < Sh::U; u++) {
      const u64_t v = static_cast<u64_t>(limbs[u * P + i]);
      // Only the low 6 bytes (TOP_BYTES for the top limb) are copied, so limb bits above 48 (or
      // 24) are dropped and each point's writes stay inside its own bytes.
      std::memcpy(point + 6 * u, &v, u == Sh::U - 1 ? Sh::TOP_BYTES : 6);
    }
  }
}

template <int F>
void carry(u64_t P, s64_t* coefs, s64_t* record) {
  using Sh = Shape<F>;
  s64_t S[Sh::R], L[F], out[Sh::U];
  // The chain state starts as the record, the carry into point 0, and after the last point is
  // written back as the carry out of the block.
  for (int t = 0; t < Sh::R; t++) S[t] = record[t];
  for (u64_t i = 0; i < P; i++) {
    // All f limbs of point i are gathered before any output is written, because the outputs
    // overwrite arrays 0 to U-1 at the same index i.
    for (int j = 0; j < F; j++) L[j] = coefs[j * P + i];
    limb48::carry_point<F, limb48::ScalarOps>(S, L, out);
    for (int u = 0; u < Sh::U; u++) coefs[u * P + i] = out[u];
  }
  for (int t = 0; t < Sh::R; t++) record[t] = S[t];
}

// Maps the run-time f onto a template instantiation; Op is a class template because function
// templates cannot be template template arguments, hence the Unpack, Pack and Carry wrappers
// below.
template <template <int> class Op, class... A>
void by_f(int f, A... args) {
  switch (f) {
    case 4: return Op<4>::run(args...);
    case 5: return Op<5>::run(args...);
    case 6: return Op<6>::run(args...);
    case 7: return Op<7>::run(args...);
    case 8: return Op<8>::run(args...);
    case 9: return Op<9>::run(args...);
    // An f outside 4 to 9 reaches the assertion report instead of a kernel.
    default: assertion_failure("Invalid Function Parameters:   ", "", "");
  }
}

template <int F>
struct Unpack {
  static void run(u64_t P, s64_t* limbs, const u64_t* stream) { unpack<F>(P, limbs, stream); }
};
template <int F>
struct Pack {
  static void run(u64_t P, const s64_t* limbs, u64_t* stream) { pack<F>(P, limbs, stream); }
};
template <int F>
struct Carry {
  static void run(u64_t P, s64_t* coefs, s64_t* record) { carry<F>(P, coefs, record); }
};

}  // namespace

void limb48_unpack_portable(int f, u64_t P, s64_t* limbs, const u64_t* stream) { by_f<Unpack>(f, P, limbs, stream); }
void limb48_pack_portable(int f, u64_t P, const s64_t* limbs, u64_t* stream) { by_f<Pack>(f, P, limbs, stream); }
void limb48_carry_portable(int f, u64_t P, s64_t* coefs, s64_t* record) { by_f<Carry>(f, P, coefs, record); }

}  // namespace kzp
