#pragma once

#include <string>
#include <vector>

namespace Veltrano {
namespace Test {

// Runs the `openssl` command with `args` (no shell) on `input` and gives back what it
// wrote to its output file; throws std::runtime_error when it fails. For checking our
// cipher code against an independent implementation.
std::string RunOpenssl(const std::vector<std::string>& args, const std::string& input);

// Lower-case hexadecimal of raw bytes, and back.
std::string ToHex(const std::string& bytes);
std::string FromHex(const std::string& hex);

}  // namespace Test
}  // namespace Veltrano
