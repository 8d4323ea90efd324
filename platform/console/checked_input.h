// Answers that a setting checks as they are typed: the size is read as any
// size is, and an answer the setting refuses is asked again with the reason
// the setting gives, the same words the command line prints for that value.
#pragma once
#include <functional>
#include <string>
#include "platform/types.h"

namespace kzp {

// The largest size in bytes that a size setting takes, on the command line
// and at a prompt alike: the program's figures of sizes are signed 64-bit.
constexpr u64_t BYTE_SIZE_LIMIT = (u64_t(1) << 63) - 1;

// "Invalid <what>: <bytes>" for a size beyond BYTE_SIZE_LIMIT, else an empty
// text: the command line's refusal of that size ("Invalid memory size").
std::string byte_size_refusal(u64_t bytes, const std::string& what);
// The rule of every memory size a user gives (the modes' "-M", the memory
// prompts of the screens): byte_size_refusal as an "Invalid memory size".
std::string memory_size_refusal(u64_t& bytes);

namespace Console {

// A setting's rule for a value: an empty text when it takes the value (which
// it may normalise in place, as the command line does), else why it refuses it.
using Check = std::function<std::string(u64_t&)>;

// A size read as read_size reads it, until check takes it; answers the value
// as the check left it. Each refusal is printed as an error line, and the
// prompt comes again.
u64_t read_size_checked(const std::string& prompt, const Check& check, char colour = ' ');

}  // namespace Console
}  // namespace kzp
