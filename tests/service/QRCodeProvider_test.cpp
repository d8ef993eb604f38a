/*
 * Pins down the links and QR pictures that QRCodeProvider makes: exact link text first, then the
 * digest inside the feedback link, the pixels of the raster, and finally whole bitmaps read back
 * by a decoder. Hosts, the control link code and the digest prefix are read from the current
 * Deployment, so the expected links follow its values while the paths and parameters around them
 * stay literal. The last test switches the server table, which GetBaseUrl and GetProductId consult
 * at the time of the call.
 */
#include <string>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/image.h>

#include "service/QRCodeProvider.h"
#include "service/ServerConfig.h"
#include "support/QrDecode.h"
#include "support/TestApp.h"
#include "support/TestEnv.h"
#include "util/Deployment.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

// Decodes a QR bitmap with zbarimg.
std::string Decode(const wxBitmap& bitmap) { return DecodeQr(bitmap.ConvertToImage()); }

std::string Host(const std::string& key) {
    std::string url = Deployment::Current()->GetString(key);
    return url.substr(url.find("://") + 3);
}

}  // namespace

// Encoding works byte by byte with upper-case hex digits, so the two UTF-8 bytes C3 A9 give two
// escapes. The NUL case passes an explicit length of 2, because a plain literal would end at the
// NUL and test an empty string.
TEST(QRCodeProvider, EncodeUriKeepsOnlyUnreservedCharacters) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"azAZ09-._~", "azAZ09-._~"},
        {" ", "%20"},
        {"\xC3\xA9", "%C3%A9"},
        {"a&b#c?d/e%f+g", "a%26b%23c%3Fd%2Fe%25f%2Bg"},
        {std::string("\0\x7f", 2), "%00%7F"},
        {"3.0.1.1959", "3.0.1.1959"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QRCodeProvider::EncodeUri(c.in), c.out) << c.in;
    }
}

TEST(QRCodeProvider, LinksHaveTheirExactLayout) {
    const std::string web = Host("webHost");
    const std::string shortHost = Host("shortLinkHost");
    const std::string code = Deployment::Current()->GetString("controlLinkCode");

    EXPECT_EQ(QRCodeProvider::MeetingShareLink("12345678"),
              "https://" + web + "/selvaneShare.html?teamShare&code=12345678");
    EXPECT_EQ(QRCodeProvider::DownloadLink(), "https://" + web);
    EXPECT_EQ(QRCodeProvider::ControlLink("u-42", "room-1"),
              "https://" + shortHost + "/" + code + "?teamControl&sv/u-42&room-1");
    // A host name with link syntax in it cannot change the link.
    EXPECT_EQ(QRCodeProvider::ControlLink("u 1", "a&b#c?d e"),
              "https://" + shortHost + "/" + code + "?teamControl&sv/u%201&a%26b%23c%3Fd%20e");

    const std::string productId = "9c1d4e7f2a5b8c3d6e9f0a1b4c7d2e5f";
    const std::string au = QRCodeProvider::FeedbackAu(productId);
    EXPECT_EQ(au.size(), 16u);
    EXPECT_EQ(au.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Decoded, the si value is [{"name":"sn","field":"sn_code","value":"SN001"}].
    EXPECT_EQ(
        QRCodeProvider::FeedbackLink(productId, "SN001"),
        "https://" + web + "/feedback?&au=" + au +
            "&t=VUDerizUVU&u=anonymous&an=VUDerizUVU&v=3.0.1.1959&si=" +
            "%5B%7B%22name%22%3A%22sn%22%2C%22field%22%3A%22sn_code%22%2C%22value%22%3A%22SN001%22%7D%5D");
    // A serial number with a quote stays inside its JSON string.
    const std::string link = QRCodeProvider::FeedbackLink(productId, "a\"}]");
    // JSON escaping has to come before percent encoding: the quote becomes \" and then %5C%22,
    // while the final %22%7D%5D closes the real string, object and array.
    EXPECT_NE(link.find("%22value%22%3A%22a%5C%22%7D%5D%22%7D%5D"), std::string::npos) << link;
}

TEST(QRCodeProvider, FeedbackAuIsTheMiddleOfTheUpperCaseDigest) {
    // md5("<PREFIX>" + upper(productId)) digits 9 to 24, checked against the openssl command.
    const std::string prefix = Deployment::Current()->GetString("feedbackPrefix");
    ASSERT_EQ(prefix.size(), 9u);
    const std::string productId = "abcdef0123456789abcdef0123456789";
    // The id is passed in lower case but hashed here in upper case, so the comparison fails if the
    // provider skips the conversion.
    std::string upper = prefix + "ABCDEF0123456789ABCDEF0123456789";
    const std::string file = MakeTempDir("md5") + "/in.txt";
    WriteFile(file, upper);
    const std::string text = RunAndCapture("openssl", {"dgst", "-md5", "-r", file});
    // With -r the digest opens the output, so offset 8 is its ninth digit.
    EXPECT_EQ(QRCodeProvider::FeedbackAu(productId), text.substr(8, 16));
}

TEST(QRCodeProvider, RasterHasEightPixelsPerModuleAndNoQuietZone) {
    wxImage image = QRCodeProvider::GenQRImage("HELLO");  // fits a version-1 symbol
    ASSERT_TRUE(image.IsOk());
    // A version-1 symbol has 21 modules a side, and 21 * 8 = 168; any margin would make the
    // picture larger.
    EXPECT_EQ(image.GetWidth(), 168);
    EXPECT_EQ(image.GetHeight(), 168);
    // The finder pattern's dark corner module touches the border.
    EXPECT_EQ(image.GetRed(0, 0), 0);
    // Pixel 7 is the last of module 0 and pixel 8 the first of module 1, so this pair catches a
    // module size other than eight.
    EXPECT_EQ(image.GetRed(7, 7), 0);
    // Inside the finder pattern, the light ring starts at module 1.
    EXPECT_EQ(image.GetRed(8, 8), 255);
}

TEST(QRCodeProvider, BitmapsDecodeToTheirLinksAtAnySize) {
    ASSERT_TRUE(HasDisplay());
    const std::string links[] = {
        QRCodeProvider::MeetingShareLink("12345678"),
        QRCodeProvider::ControlLink("u-42", "Meeting Room 3"),
        QRCodeProvider::FeedbackLink(QRCodeProvider::GetProductId(), "SN0001"),
        QRCodeProvider::DownloadLink(),
    };
    for (const auto& link : links) {
        // A QR side has an odd number of modules, so neither 240 (30 * 8) nor 400 (50 * 8) can be
        // an unscaled eight-pixel raster.
        for (int size : {240, 400}) {
            wxBitmap bitmap = QRCodeProvider::GenQRCode(link, size);
            ASSERT_TRUE(bitmap.IsOk()) << link;
            EXPECT_EQ(bitmap.GetWidth(), size);
            EXPECT_EQ(bitmap.GetHeight(), size);
            EXPECT_EQ(Decode(bitmap), link) << size;
        }
    }
    // Same input, same picture.
    wxImage a = QRCodeProvider::GenQRCode(links[0], 200).ConvertToImage();
    wxImage b = QRCodeProvider::GenQRCode(links[0], 200).ConvertToImage();
    // wxImage keeps three bytes per pixel, hence 120000 bytes to compare.
    EXPECT_EQ(0, memcmp(a.GetData(), b.GetData(), 200 * 200 * 3));
    // Too long for any symbol at level H: an invalid bitmap.
    EXPECT_FALSE(QRCodeProvider::GenQRCode(std::string(4000, 'x'), 200).IsOk());
}

TEST(QRCodeProvider, PrivateModeAnswersFromThePrivateEntry) {
    auto table = ServerConfig::GetServerConfig();
    table->SetCurrentType(DEV);
    EXPECT_EQ(QRCodeProvider::GetBaseUrl(), table->GetHostItemAt(DEV)->url);
    table->SetPrivateUrl("https://meet.private.lan");
    table->SetCurrentServerMode(SERVER_MODE_PRIVATE, false, false, 0);
    // The DEV type set above stays selected, yet the private address must win once the mode
    // changes.
    EXPECT_EQ(QRCodeProvider::GetBaseUrl(), "https://meet.private.lan");
    EXPECT_EQ(QRCodeProvider::GetProductId(), table->GetAuthConfigAt(8).productId);
}
