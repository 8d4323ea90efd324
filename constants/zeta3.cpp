/*
 * Fits the two Zeta(3) series into the binary-splitting evaluator: a growth model of size and cost
 * per term, the term leaves from zeta3_leaf.cpp, and the constant's entry that sizes memory and
 * runs the evaluation. The same model is passed as both the size and the cost model, and the
 * series is built for both 32-bit and 64-bit words.
 */
#include "constants/zeta3.h"

#include <cstdlib>

#include "constants/series_leaves.h"

namespace tarnex {

namespace {

template <typename W>
SeriesModel zeta3_model(bool long_series) {
  SeriesModel m;
  // ln 1024 per term (short), ln 110592 = ln(27 * 2^12) (long).
  m.nats_per_term = std::strtod(
      long_series ? "11.61360303272367278719252116826569593085" : "6.931471805599453094172321214581765680755", nullptr);
  // Words per term follow from nats per term through the word type's words-per-nat ratio.
  m.words_per_term = m.nats_per_term * WordConstants<W>::get().words_per_nat;
  m.linear = std::strtod(
      long_series ? "13.69304457440350871544421753264022563507" : "6.931471805599453094172321214581765680755", nullptr);
  m.factorial = long_series ? 8.0 : 5.0;
  return m;
}

}  // namespace

template <typename W>
Series_Zeta3<W>::Series_Zeta3(bool long_series_)
    : BSS_P2B3_Type0<W>(true, long_series_ ? 41 : 28, long_series_ ? 6 : 12, zeta3_model<W>(long_series_),
                        zeta3_model<W>(long_series_)),
      long_series(long_series_) {}

template <typename W>
double Series_Zeta3<W>::SizeAtIndex(double x) const {
  // Shifting the index by one means index 0 is charged as the first term, x1 = 1.
  const double x1 = x + 1;
  return x1 * this->size_model.linear + lnfact(x1) * this->size_model.factorial;
}

template <typename W>
double Series_Zeta3<W>::CostAtIndex(double x) const {
  const double x1 = x + 1;
  return x1 * this->cost_model.linear + lnfact(x1) * this->cost_model.factorial;
}

template <typename W>
void Series_Zeta3<W>::BSR_End(BasicInt<W>& P, BasicInt<W>& Q, BasicInt<W>& R, BasicInt<W>& S1, BasicInt<W>& S2, u64_t a,
                              u64_t b) const {
  Zeta3_AZ_BSR_small<W>(long_series, P, Q, R, S1, S2, a, b);
}

template class Series_Zeta3<kzp::u32_t>;
template class Series_Zeta3<kzp::u64_t>;

Zeta3_AZ_B::Zeta3_AZ_B(bool long_series_, const DigitCounts& counts, u64_t tasks_)
    : ConstantFormula_B(counts, tasks_), long_series(long_series_) {
  // Memory is measured on a series object of the chosen kind built only for this estimate.
  memory_bytes = Series_Zeta3<wtype>(long_series).B_Evaluate_memory(counts.precision, (upL_t)tasks_);
  add_digit_output_need(memory_bytes, counts, tasks_);
}

BigFloat<wtype>& Zeta3_AZ_B::compute_value(BigFloat<wtype>& out, const RunContext& ctx) {
  const Series_Zeta3<wtype> series(long_series);
  // a/b is the k = 0 term with the series' leading factor: long 12463 / (24 * 2! * (3!)^3) = 12463
  // / 10368, short 77 / 64.
  if (long_series) return series.B_Evaluate(out, ctx, counts.precision, 12463, 10368, 1);
  return series.B_Evaluate(out, ctx, counts.precision, 77, 64, 1);
}

}  // namespace tarnex
