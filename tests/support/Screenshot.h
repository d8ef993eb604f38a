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

// "<build>/test-artifacts/<name>.png", the one folder where tests leave pictures for review
// (made when missing).
std::string ArtifactPath(const std::string& name);

// Keeps `pixels` (read from a window or the screen) as ArtifactPath(name).
bool SaveArtifact(const std::string& name, const XPixels& pixels);

}  // namespace Test
}  // namespace Veltrano
