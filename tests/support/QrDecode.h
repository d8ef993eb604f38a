#pragma once

#include <string>

#include <wx/image.h>

namespace Veltrano {
namespace Test {

// The text of the QR code in the image, decoded with zbarimg after giving the image the
// white quiet zone it may lack; "" when nothing decodes.
std::string DecodeQr(const wxImage& image);

}  // namespace Test
}  // namespace Veltrano
