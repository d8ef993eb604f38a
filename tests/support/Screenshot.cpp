#include "support/Screenshot.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/stdpaths.h>

namespace Veltrano {
namespace Test {

bool SaveScreenshot(const std::string& name, XPixels& pixels, const wxRect& rect) {
    if (!ReadDrawable(RootWindowId(), rect, pixels)) {
        return false;
    }
    wxImage shot(rect.width, rect.height);
    for (int y = 0; y < rect.height; ++y) {
        for (int x = 0; x < rect.width; ++x) {
            const uint32_t p = pixels.At(x, y);
            shot.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        }
    }
    // Beside the test programs' folder (bin/) of the build.
    const wxString folder =
        wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "/../test-artifacts";
    if (!wxFileName::DirExists(folder) && !wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL)) {
        return false;
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxImage::AddHandler(new wxPNGHandler());
    }
    return shot.SaveFile(folder + "/" + wxString::FromUTF8(name) + ".png", wxBITMAP_TYPE_PNG);
}

}  // namespace Test
}  // namespace Veltrano
