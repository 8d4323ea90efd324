// The scaled input conversion: every step is a double operation rounded to
// nearest at 53 bits; products stay below 2^53 and rnd below 2^51, so no step
// loses a bit of rho (bounds in the comments of fold).
#include "multiply/vst/vst_input32.h"
#include <cmath>
#include <cstring>
#include "multiply/vst/vst_scaled.h"

namespace kzp {

namespace {

using vst::scaled::fold;
using vst::scaled::TWO_25;
using vst::scaled::TWO_M25;
inline double convert(u64_t x) { return vst::scaled::of_word(x); }

// The planes are read as words and rewritten as doubles in the same memory:
// every access goes through memcpy.
inline u64_t word_at(const char* base, u64_t i) {
  u64_t w;
  std::memcpy(&w, base + 8 * i, 8);
  return w;
}
inline double double_at(const char* base, u64_t i) {
  double d;
  std::memcpy(&d, base + 8 * i, 8);
  return d;
}
inline void put_double(char* base, u64_t i, double d) { std::memcpy(base + 8 * i, &d, 8); }

// Prime by prime, each over all n points before the next; prime 0 converts the
// planes in place as it reads them, the others read the converted planes.
template <u32_t F>
void convert_block(const VST_InputEntry32& e, double* out, u64_t* in) {
  constexpr u32_t P = F / 2;
  const u64_t n = e.row_points, S = n + 1;
  char* planes = reinterpret_cast<char*>(in);
  for (u32_t j = 0; j < F; j++) {
    const double PH = e.records[j].PH, N73 = e.records[j].N73;
    double* o = out + j * S;
    if (j == 0) {
      for (u64_t i = 0; i < n; i++) {
        const double h = convert(word_at(planes, (P - 1) * n + i)), l = convert(word_at(planes, (P - 2) * n + i));
        put_double(planes, (P - 1) * n + i, h);
        put_double(planes, (P - 2) * n + i, l);
        o[i] = fold(h, l, PH, N73);
      }
      for (int t = (int)P - 3; t >= 0; t--)
        for (u64_t i = 0; i < n; i++) {
          const double l = convert(word_at(planes, t * n + i));
          put_double(planes, t * n + i, l);
          o[i] = fold(o[i], l, PH, N73);
        }
    } else {
      for (u64_t i = 0; i < n; i++)
        o[i] = fold(double_at(planes, (P - 1) * n + i), double_at(planes, (P - 2) * n + i), PH, N73);
      for (int t = (int)P - 3; t >= 0; t--)
        for (u64_t i = 0; i < n; i++) o[i] = fold(o[i], double_at(planes, t * n + i), PH, N73);
    }
  }
}

}  // namespace

void VST_PrimeRecord32_init(VST_PrimeRecord32* r, const VST_PrimeSet* set, u32_t i) {
  const double p = set->primes[i];
  const double inv = -1.0 / p;
  r->p_scaled = p * TWO_M25;
  r->PH = std::nearbyint(p * TWO_M25);
  r->neg_2_25_p = -TWO_25 / p;
  r->neg_2_50_p = -(TWO_25 * TWO_25) / p;
  r->N73 = std::ldexp(inv, 73);
  r->p = p;
  r->neg_inv_p = inv;
  r->p_again = p;
  r->m = set->m;
  r->kmax = set->kmax;
  r->longest = (u64_t)set->m << set->kmax;
}

u32_t VST_InputEntry32::input_words() const {
  if (f < 4 || f > 9) return 0;
  return (u32_t)(row_points * 24u * (f - 1)) >> 5;
}

void VST_InputEntry32::convert_input_f4(double* out, u64_t* in) const { convert_block<4>(*this, out, in); }
void VST_InputEntry32::convert_input_f5(double* out, u64_t* in) const { convert_block<5>(*this, out, in); }
void VST_InputEntry32::convert_input_f6(double* out, u64_t* in) const { convert_block<6>(*this, out, in); }
void VST_InputEntry32::convert_input_f7(double* out, u64_t* in) const { convert_block<7>(*this, out, in); }
void VST_InputEntry32::convert_input_f8(double* out, u64_t* in) const { convert_block<8>(*this, out, in); }
void VST_InputEntry32::convert_input_f9(double* out, u64_t* in) const { convert_block<9>(*this, out, in); }

u32_t ceil_log2(u32_t a) {
  // by doubling a counter from 1; past 2^31 the counter would wrap to 0 and
  // never reach a, so the answer there is 32
  if (a > 0x80000000u) return 32;
  u32_t s = 0;
  for (u32_t v = 1; v < a; v *= 2) s++;
  return s;
}

}  // namespace kzp
