#pragma once

#include <string>

#include <wx/gdicmn.h>

#include "support/GuiTest.h"

namespace Veltrano {
namespace Test {

// Reads the rectangle of the screen (the root window) into `pixels` and keeps it as
// "<build>/test-artifacts/<name>.png" for review; false when the screen cannot be read
// or the file cannot be written.
bool SaveScreenshot(const std::string& name, XPixels& pixels, const wxRect& rect = wxRect(0, 0, 1920, 1080));

}  // namespace Test
}  // namespace Veltrano
