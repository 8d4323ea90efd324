// The constants of the catalogue as the custom mode names them, with the name
// of their reference digits and the fingerprints of those digits.
#pragma once
#include <string>
#include "bench/validation/checksums.h"

namespace apptest {

struct ConstantCase {
  const char* word;       // the custom mode's constant word
  const char* reference;  // the name of its reference digits (bench/mpfr_constants.h)
  int algorithms;
  // sha256_fold64 of the first 10,000 decimal digits and of the first 8,305
  // hexadecimal digits after the point (MPFR's, checked by the GMP tests).
  unsigned long long dec10k, hex10k;
};

inline const ConstantCase constant_cases[] = {
    {"sqrt:2", "sqrt-2", 1, 0x023ebb2ffff08572ull, 0x804f3bcdbbacf129ull},
    {"goldenratio", "goldenratio-0", 1, 0x96f0bb5c74685d57ull, 0x75b6c7f83e1a6e3full},
    {"e", "e-0", 2, 0xccf3041c6df7b019ull, 0x646e557c982b07b6ull},
    {"pi", "pi-0", 2, 0x72522a0582395b11ull, 0x433a4ad9aafd5839ull},
    {"arccoth:7", "arccoth-7", 1, 0x9e207f3f9b8b529aull, 0xea6ebceb213999adull},
    {"log:2", "log-2", 2, 0x6c931050592a947cull, 0xf7674a2159a5bd7dull},
    {"zeta(3)", "zeta3-0", 2, 0xb5890c17df49691cull, 0x68c6360ffc955855ull},
    {"lemniscate", "lemniscate-0", 2, 0xaffe2235870bbe57ull, 0x3da637a299d989beull},
    {"catalan", "catalan-0", 2, 0x9334527d461cdc6full, 0x16ece977326a20deull},
    {"gamma", "gamma-0", 2, 0x9a1478759773f409ull, 0xab1e56b447d42b1cull},
    {"brent:16", "gamma-0", 1, 0x9a1478759773f409ull, 0xab1e56b447d42b1cull},
};

constexpr unsigned long long DEC_10K = 10000, HEX_10K = 8305;

inline unsigned long long fingerprint(const std::string& digits) {
  return tarnex::sha256_fold64(digits.data(), digits.size());
}

}  // namespace apptest
