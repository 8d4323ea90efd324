/*
 * The shared constants are converted once from decimal text with strtod during static
 * initialisation. Each word-dependent value is picked by whether the word type is 8 bytes.
 */
#include "constants/formula_constants.h"

#include <cstdlib>

#include "platform/types.h"

namespace tarnex {

namespace {
double parse(const char* text) { return std::strtod(text, nullptr); }
// This flag is true for 64-bit words and false for 32-bit words.
constexpr bool WIDE = sizeof(kzp::wtype) == 8;
}  // namespace

const double nats_per_word =
    parse(WIDE ? "44.36141955583649980270285577332330035683" : "22.18070977791824990135142788666165017842");
const double words_per_nat =
    parse(WIDE ? "0.02254211001389005323999882314065456464729" : "0.04508422002778010647999764628130912929458");
const double log_nats_per_word = parse("3.792370162778007529490953570516389938999");
const double ln_2 = parse("0.6931471805599453094172321214581765680755");
const double ln_4 = parse("1.386294361119890618834464242916353136151");
const double ln_32 = parse("3.465735902799726547086160607290882840378");

}  // namespace tarnex
