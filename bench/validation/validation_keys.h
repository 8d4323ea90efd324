// The keys of the validation checksums and the texts that mark the checksum
// lines. The keys are a setting ("checksumkey" on the command line) whose
// default is the program's own value, so that a group that verifies
// benchmark files among itself can use keys of its own.
#pragma once
#include <string>
#include "platform/types.h"

namespace tarnex {

struct ValidationKeys {
  // Hashed before the text by every SHA-256 pass (format 1.3).
  kzp::u8_t prefix0[8];
  // Hashed before the text by the SHA-512 pass (format 1.3).
  kzp::u8_t prefix1[8];
  // The base of the blinded run times of format 1.2; its modulus is 2^61 - 1.
  kzp::u64_t base12;
};

// The program's own keys.
const ValidationKeys& default_validation_keys();
// The keys in use: the default until set.
extern ValidationKeys validation_keys;

// Reads "P0,P1" or "P0,P1,G": 16 hexadecimal digits for each prefix (its
// bytes in order) and up to 16 for the base, which must lie in 2 .. 2^61 - 2.
// Answers null and sets the keys, or an error text and changes nothing.
const char* set_validation_keys(const std::string& text);

extern const std::string checksum0_key;      // "Checksum0: "
extern const std::string checksum1_key;      // "Checksum1: "
extern const std::u16string checksum_key_w;  // "Checksum:   " of format 1.2

}  // namespace tarnex
