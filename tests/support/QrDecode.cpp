/*
 * Pads the image with white, saves it as a PNG in a temporary folder and reads the text from the
 * output of zbarimg.
 */
#include "support/QrDecode.h"

#include "support/TestEnv.h"

namespace Veltrano {
namespace Test {

std::string DecodeQr(const wxImage& image) {
    if (!image.IsOk()) {
        return std::string();
    }
    // A 100 by 100 image becomes 180 by 180, with the code pasted at (40, 40).
    const int border = 40;
    wxImage padded(image.GetWidth() + 2 * border, image.GetHeight() + 2 * border);
    padded.SetRGB(wxRect(0, 0, padded.GetWidth(), padded.GetHeight()), 255, 255, 255);
    padded.Paste(image, border, border);
    const std::string path = MakeTempDir("qr") + "/code.png";
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    padded.SaveFile(path, wxBITMAP_TYPE_PNG);

    std::string text = RunAndCapture("zbarimg", {"--raw", "-q", path});
    // Strips the line ending the tool prints; line breaks inside the text stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace Test
}  // namespace Veltrano
