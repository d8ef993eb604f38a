/*
 * Grabs a rectangle of the root window and writes pixels as PNG files into an artifact folder
 * located from the running executable, not from the working directory.
 */
#include "support/Screenshot.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/stdpaths.h>

namespace Veltrano {
namespace Test {

// Creates the folder on first use, so the path can be written to directly.
std::string ArtifactPath(const std::string& name) {
    // Beside the test programs' folder (bin/) of the build.
    const wxString folder =
        wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "/../test-artifacts";
    if (!wxFileName::DirExists(folder)) {
        wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL);
    }
    return (folder + "/" + wxString::FromUTF8(name) + ".png").utf8_string();
}

bool SaveArtifact(const std::string& name, const XPixels& pixels) {
    wxImage shot(pixels.width, pixels.height);
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x) {
            const uint32_t p = pixels.At(x, y);
            // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0xFF8000 becomes
            // (255, 128, 0).
            shot.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        }
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxImage::AddHandler(new wxPNGHandler());
    }
    return shot.SaveFile(wxString::FromUTF8(ArtifactPath(name)), wxBITMAP_TYPE_PNG);
}

bool SaveScreenshot(const std::string& name, XPixels& pixels, const wxRect& rect) {
    // A failed read skips the save, so no file is written from it.
    return ReadDrawable(RootWindowId(), rect, pixels) && SaveArtifact(name, pixels);
}

}  // namespace Test
}  // namespace Veltrano
