/*
 * Builds web links from configured hosts and escaped parameters, and draws text as QR bitmaps.
 * Each bitmap getter for a link composes the link first, then passes it to GenQRCode, which has
 * GenQRImage raster the code at a fixed module size and scales the result to the requested side. A
 * failed encoding travels back as an invalid image and then an invalid bitmap. No state is kept
 * here: hosts, product ID and serial number are asked for on every call.
 */
#include "service/QRCodeProvider.h"

#include <qrencode.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <sstream>

#include <Poco/DigestEngine.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/MD5Engine.h>

#include "service/ServerConfig.h"
#include "util/Deployment.h"
#include "util/Version.h"
#include "service/Device.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

constexpr int kPixelsPerModule = 8;

// The host part of a configured base URL ("https://host:port" gives "host:port").
std::string HostOf(const std::string& url) {
    const auto scheme = url.find("://");
    std::string host = scheme == std::string::npos ? url : url.substr(scheme + 3);
    while (!host.empty() && host.back() == '/') {
        host.pop_back();
    }
    return host;
}

// The product web site whose base URL the server table keeps.
std::string WebHost() {
    return HostOf(ServerConfig::GetServerConfig()->GetWebHost());
}

}  // namespace

wxImage QRCodeProvider::GenQRImage(const std::string& text) {
    // Version 0 lets the library pick the smallest symbol that fits, at its highest error
    // correction level. The deleter frees the code on every return path.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_H, QR_MODE_8, 1), &QRcode_free);
    if (!code || code->width <= 0) {
        return wxImage();
    }
    const int width = code->width;
    const int pixels = width * kPixelsPerModule;
    wxImage image(pixels, pixels, false);
    unsigned char* rgb = image.GetData();
    // The image was created without clearing its pixels, so the white background must be written
    // before the dark modules.
    std::fill(rgb, rgb + pixels * pixels * 3, 255);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // Only the lowest bit of a module's byte says dark or light; the library uses the
            // other bits for its own flags.
            if ((code->data[y * width + x] & 1) == 0) {
                continue;
            }
            for (int dy = 0; dy < kPixelsPerModule; ++dy) {
                // Three bytes per pixel. With width 21, a row has 168 pixels, so module x=2, y=1
                // starts at (8 * 168 + 16) * 3 = 4080.
                unsigned char* row = rgb + ((y * kPixelsPerModule + dy) * pixels + x * kPixelsPerModule) * 3;
                std::fill(row, row + kPixelsPerModule * 3, 0);
            }
        }
    }
    return image;
}

wxBitmap QRCodeProvider::GenQRCode(const std::string& text, int size) {
    wxImage image = GenQRImage(text);
    if (!image.IsOk() || size <= 0) {
        return wxBitmap();
    }
    image.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image, wxBITMAP_SCREEN_DEPTH, 1.0);
}

std::string QRCodeProvider::EncodeUri(std::string text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        // isalnum depends on the locale, so the range check keeps bytes of multi-byte characters
        // escaped: 0xC3 becomes "%C3".
        if (std::isalnum(c) && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string QRCodeProvider::GetSn() {
    return Device::getInstance().getSN();
}

std::string QRCodeProvider::GetBaseUrl() {
    auto table = ServerConfig::GetServerConfig();
    // Taken once, so the selection and the type passed below agree.
    const ServerSelection selection = table->GetSelection();
    return table->GetHostItem(selection, selection.type, PRO)->url;
}

std::string QRCodeProvider::GetProductId() {
    return ServerConfig::GetServerConfig()->GetAuthConfig().productId;
}

std::string QRCodeProvider::MeetingShareLink(const std::string& code) {
    return "https://" + WebHost() + "/selvaneShare.html?teamShare&code=" + EncodeUri(code);
}

std::string QRCodeProvider::DownloadLink() {
    return "https://" + WebHost();
}

std::string QRCodeProvider::ControlLink(const std::string& identifier, const std::string& hostname) {
    auto settings = Deployment::Current();
    return "https://" + HostOf(settings->GetString("shortLinkHost")) + "/" +
           EncodeUri(settings->GetString("controlLinkCode")) + "?teamControl&sv/" + EncodeUri(identifier) +
           "&" + EncodeUri(hostname);
}

std::string QRCodeProvider::FeedbackAu(const std::string& productId) {
    std::string text = Deployment::Current()->GetString("feedbackPrefix") + productId;
    // Upper-casing before hashing makes the digest independent of letter case in the prefix and
    // product ID.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    Poco::MD5Engine md5;
    md5.update(text);
    // Keeps the middle 16 of the 32 digits, dropping 8 at each end.
    return Poco::DigestEngine::digestToHex(md5.digest()).substr(8, 16);
}

std::string QRCodeProvider::FeedbackLink(const std::string& productId, const std::string& sn) {
    // [{"name":"sn","field":"sn_code","value":"<SN>"}], with the serial number escaped.
    Poco::JSON::Object::Ptr entry = new Poco::JSON::Object(Poco::JSON_PRESERVE_KEY_ORDER);
    entry->set("name", "sn");
    entry->set("field", "sn_code");
    entry->set("value", sn);
    Poco::JSON::Array list;
    list.add(entry);
    std::ostringstream si;
    list.stringify(si, 0);
    // The JSON is percent-encoded as a whole, so its quotes become "%22" and an "&" in the serial
    // number cannot end the parameter.
    return "https://" + WebHost() + "/feedback?&au=" + FeedbackAu(productId) +
           "&t=VUDerizUVU&u=anonymous&an=VUDerizUVU&v=" + EncodeUri(CLIENT_VERSION) +
           "&si=" + EncodeUri(si.str());
}

wxBitmap QRCodeProvider::GetMeetingShareQR(const std::string& code, int size) {
    return GenQRCode(MeetingShareLink(code), size);
}

wxBitmap QRCodeProvider::GetDownloadQR(int size) {
    return GenQRCode(DownloadLink(), size);
}

wxBitmap QRCodeProvider::GetControlQR(int size, const std::string& identifier, const std::string& hostname) {
    return GenQRCode(ControlLink(identifier, hostname), size);
}

wxBitmap QRCodeProvider::GetFeedbackQR(int size) {
    return GenQRCode(FeedbackLink(GetProductId(), GetSn()), size);
}

}  // namespace Fenwyr
}  // namespace Veltrano
