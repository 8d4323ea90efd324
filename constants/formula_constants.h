// Constants shared by the formulas, each converted once from its decimal text
// during static initialisation and never written afterwards. Words are the
// words of this program (64 or 32 bits).
#pragma once

namespace tarnex {

extern const double nats_per_word;      // W ln 2: nats of precision in one word
extern const double words_per_nat;      // 1 / (W ln 2)
extern const double log_nats_per_word;  // ln(64 ln 2), Euler-Mascheroni size estimates
extern const double ln_2;
extern const double ln_4;   // 2 ln 2
extern const double ln_32;  // 5 ln 2

}  // namespace tarnex
