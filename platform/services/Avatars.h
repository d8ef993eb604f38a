#pragma once

#include <string>

namespace Veltrano {
namespace Test {

// A round avatar picture for `name`: a disc in a colour of the name's own with the
// name's first letter, `size` pixels square, as PNG bytes.
std::string AvatarPng(const std::string& name, int size = 160);

}  // namespace Test
}  // namespace Veltrano
