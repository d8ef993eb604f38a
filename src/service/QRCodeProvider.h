#pragma once

#include <string>

#include <wx/bitmap.h>
#include <wx/image.h>

namespace Veltrano {
namespace Fenwyr {

// Builds the share, control, feedback and download links and draws them as QR codes.
// Host names, the short link's code and the feedback prefix are deployment settings.
class QRCodeProvider {
public:
    // A size×size bitmap of the text as a QR code; invalid when it cannot be encoded.
    static wxBitmap GenQRCode(const std::string& text, int size);
    // The unscaled raster: 8 pixels per module, no quiet zone. Invalid on failure.
    static wxImage GenQRImage(const std::string& text);

    // Percent-encoding: letters, digits and "-._~" stay, every other byte is %XX.
    static std::string EncodeUri(std::string text);

    static std::string GetSn();
    static std::string GetBaseUrl();
    static std::string GetProductId();

    static std::string MeetingShareLink(const std::string& code);
    static std::string DownloadLink();
    static std::string ControlLink(const std::string& identifier, const std::string& hostname);
    static std::string FeedbackLink(const std::string& productId, const std::string& sn);
    // The 16 hexadecimal digits of the feedback link's "au" parameter.
    static std::string FeedbackAu(const std::string& productId);

    static wxBitmap GetMeetingShareQR(const std::string& code, int size);
    static wxBitmap GetDownloadQR(int size);
    // `hostname`: SystemService's, which its caller (the GUI thread) takes with GetHostnameLater.
    static wxBitmap GetControlQR(int size, const std::string& identifier, const std::string& hostname);
    static wxBitmap GetFeedbackQR(int size);
};

}  // namespace Fenwyr
}  // namespace Veltrano
