#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/palette.h>
#include <wx/quantize.h>

#include "model/Events.h"
#include "service/AvatarService.h"
#include "services/HttpTestServer.h"
#include "support/TestApp.h"
#include "support/TestEnv.h"

using namespace Veltrano;
using namespace Veltrano::Test;

namespace {

const wxColour kLeft(200, 30, 30);
const wxColour kRight(30, 30, 200);

// `image` ready to be written as `type` (GIF wants a palette).
wxImage Writable(const wxImage& image, wxBitmapType type) {
    if (type != wxBITMAP_TYPE_GIF) {
        return image;
    }
    wxImage indexed;
    wxPalette* palette = nullptr;
    EXPECT_TRUE(
        wxQuantize::Quantize(image, indexed, &palette, 256, nullptr, wxQUANTIZE_FILL_DESTINATION_IMAGE));
    indexed.SetPalette(*palette);
    delete palette;
    return indexed;
}

// An image whose left square is kLeft and whose remaining columns are kRight, encoded
// as `type`.
std::string EncodedImage(int width, int height, wxBitmapType type) {
    wxImage image(width, height);
    const int edge = std::min(width, height);
    image.SetRGB(wxRect(0, 0, edge, height), kLeft.Red(), kLeft.Green(), kLeft.Blue());
    if (width > edge) {
        image.SetRGB(wxRect(edge, 0, width - edge, height), kRight.Red(), kRight.Green(), kRight.Blue());
    }
    wxMemoryOutputStream out;
    EXPECT_TRUE(Writable(image, type).SaveFile(out, type));
    std::string bytes(out.GetSize(), '\0');
    out.CopyTo(&bytes[0], bytes.size());
    return bytes;
}

void WriteImageFile(const std::string& path, const wxColour& colour, wxBitmapType type) {
    wxImage image(160, 160);
    image.SetRGB(wxRect(0, 0, 160, 160), colour.Red(), colour.Green(), colour.Blue());
    ASSERT_TRUE(Writable(image, type).SaveFile(wxString::FromUTF8(path), type));
}

bool Near(const wxColour& a, const wxColour& b) {
    return std::abs(a.Red() - b.Red()) < 24 && std::abs(a.Green() - b.Green()) < 24 &&
           std::abs(a.Blue() - b.Blue()) < 24;
}

wxColour Pixel(const wxBitmap& bitmap, int x, int y) {
    const wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

size_t Downloaded() {
    return Recorder().Count(vtEVT_AVATAR_DOWNLOADED);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

class AvatarService_ : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasDisplay()) {
            GTEST_SKIP() << "bitmaps need a display";
        }
        wxInitAllImageHandlers();
        Recorder().Clear();
        service = std::make_unique<AvatarService>(HttpTestServer::CaFile());
        home = MakeTempDir("avatars");
        service->SetRootDir(home);
    }

    std::string Serve(const std::string& path, const std::string& body, const std::string& contentType) {
        host.Route(path, Reply::Text(200, body, contentType));
        return host.Url(path);
    }
    std::string StoredPath(const std::string& url, const std::string& extension) {
        return service->GetRootDir() + "/" + AvatarService::EncodeUrl(url) + extension;
    }
    // Asks for `url` until its download is announced.
    bool WaitForDownload(size_t events = 1) {
        return PumpUntil([&] { return Downloaded() >= events; });
    }
    // Lets the download thread finish what it was given, without an announcement.
    void Settle(size_t requests) {
        ASSERT_TRUE(host.WaitForRequests(requests));
        PumpUntil([] { return false; }, 150);
    }

    HttpTestServer host;
    std::unique_ptr<AvatarService> service;
    std::string home;
};

}  // namespace

TEST(AvatarServiceNames, StemIsTheDigestOfUrlSafeBase64WithPadding) {
    EXPECT_EQ(AvatarService::EncodeUrl("abc"), "f4c0128178a6a21b7a3dd76729725d91");
    EXPECT_EQ(AvatarService::EncodeUrl("ab"), "7be7ad8ca66beefe2e926f7d5e1be4c7");
    EXPECT_EQ(AvatarService::EncodeUrl("?\?>"), "fff12f8405ebdd4804aa9e6bcb67409b");      // Pz8-
    EXPECT_EQ(AvatarService::EncodeUrl("\xfb\xff"), "5f3ff5016577d3df05a1aef9895724a1");  // -_8=
}

TEST_F(AvatarService_, SetRootDirMakesTheAvatarFolder) {
    EXPECT_EQ(service->GetRootDir(), home + "/avatar");
    EXPECT_TRUE(Exists(home + "/avatar"));
}

// The avatar folder is ours alone: made 0700 under any umask, and tightened when an
// earlier run left it open. Its parents keep their usual modes.
TEST_F(AvatarService_, AvatarFolderIsPrivate) {
    const auto mode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    };
    const std::string base = MakeTempDir("avatars");
    const mode_t umask = ::umask(0);
    const std::string fresh = base + "/new/parent";
    AvatarService first(HttpTestServer::CaFile());
    first.SetRootDir(fresh);
    ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((home + "/avatar").c_str(), 0777), 0);
    AvatarService second(HttpTestServer::CaFile());
    second.SetRootDir(home);
    ::umask(umask);
    EXPECT_EQ(mode(fresh + "/avatar"), 0700);
    EXPECT_EQ(mode(home + "/avatar"), 0700);
    EXPECT_EQ(mode(home), 0755);
}

// Inside a folder that another user owns and anyone may write into (a log folder planted
// by someone else), no avatar folder is made and no avatar is fetched, read or stored.
TEST_F(AvatarService_, NoAvatarFolderInsideAFolderOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "handing a folder to another user needs root";
    }
    const std::string planted = MakeTempDir("avatars") + "/DEVovaduv";
    ASSERT_EQ(::mkdir(planted.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(planted.c_str(), 0777), 0);
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    const std::string url = Serve("/u/1.png", EncodedImage(40, 40, wxBITMAP_TYPE_PNG), "image/png");
    AvatarService refused(HttpTestServer::CaFile());
    testing::internal::CaptureStderr();
    refused.SetRootDir(planted);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("belongs to another user"), std::string::npos) << said;
    EXPECT_FALSE(Exists(planted + "/avatar"));
    EXPECT_FALSE(refused.GetAvatar(url, true).IsOk());
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(host.RequestCount(), 0u);
}

// A data folder of another user (mode 0755: only its owner, or root, may add to it): none of
// the missing folders on the way to the avatar folder is made inside it.
TEST_F(AvatarService_, NoMissingParentIsMadeInsideAFolderOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "handing a folder to another user needs root";
    }
    const std::string data = MakeTempDir("avatars") + "/.meeting-client";
    ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
    ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
    AvatarService refused(HttpTestServer::CaFile());
    testing::internal::CaptureStderr();
    refused.SetRootDir(data + "/DEVovaduv");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("belongs to another user"), std::string::npos) << said;
    EXPECT_FALSE(Exists(data + "/DEVovaduv"));
    EXPECT_EQ(refused.GetRootDir(), data + "/DEVovaduv/avatar");
    EXPECT_FALSE(refused.GetAvatar(Serve("/u/1.png", EncodedImage(40, 40, wxBITMAP_TYPE_PNG), "image/png"), true)
                     .IsOk());
}

TEST_F(AvatarService_, DownloadsOnceCropsTheLeftSquareAndServesFromMemory) {
    const std::string url = Serve("/u/7.png", EncodedImage(300, 200, wxBITMAP_TYPE_PNG), "image/png");

    EXPECT_FALSE(service->GetAvatar(url, true).IsOk());
    ASSERT_TRUE(WaitForDownload());
    auto events = Recorder().Take();
    ASSERT_EQ(events.size(), 1u);
    auto* event = dynamic_cast<AvatarDownloadedEvent*>(events[0].get());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->m_url, url);
    EXPECT_EQ(event->GetId(), 0);

    // The request target is the whole URL.
    ASSERT_EQ(host.RequestCount(), 1u);
    EXPECT_EQ(host.Requests()[0].uri, url);
    EXPECT_EQ(host.Requests()[0].version, "HTTP/1.0");

    const std::string path = StoredPath(url, ".png");
    ASSERT_TRUE(Exists(path));
    EXPECT_TRUE(service->IsDownloaded(url));
    const wxBitmap bitmap = service->GetAvatar(url, true);
    ASSERT_TRUE(bitmap.IsOk());
    EXPECT_EQ(bitmap.GetWidth(), 160);
    EXPECT_EQ(bitmap.GetHeight(), 160);
    // The square at the left edge, not the middle or the whole image.
    EXPECT_TRUE(Near(Pixel(bitmap, 159, 80), kLeft));
    EXPECT_TRUE(Near(Pixel(bitmap, 0, 0), kLeft));

    // From memory from now on: neither the file nor the network is asked.
    std::remove(path.c_str());
    EXPECT_TRUE(service->GetAvatar(url, true).IsOk());
    Settle(1);
    EXPECT_EQ(host.RequestCount(), 1u);
    EXPECT_EQ(Downloaded(), 0u);
}

TEST_F(AvatarService_, ContentTypeNamesTheStoredFile) {
    struct Case {
        std::string contentType;
        wxBitmapType encoding;
        std::string extension;
    };
    const std::vector<Case> cases = {
        {"image/jpeg", wxBITMAP_TYPE_JPEG, ".jpg"},
        {"image/jpg", wxBITMAP_TYPE_JPEG, ".jpg"},
        {"image/png", wxBITMAP_TYPE_PNG, ".png"},
        {"image/gif", wxBITMAP_TYPE_GIF, ".gif"},
        // A type that names no format: decoded from the data, stored as PNG.
        {"application/octet-stream", wxBITMAP_TYPE_JPEG, ".png"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.contentType);
        const std::string url =
            Serve("/a/" + std::to_string(i), EncodedImage(120, 90, c.encoding), c.contentType);
        EXPECT_FALSE(service->GetAvatar(url, true).IsOk());
        ASSERT_TRUE(WaitForDownload(i + 1));
        EXPECT_TRUE(Exists(StoredPath(url, c.extension)));
        const wxBitmap bitmap = service->GetAvatar(url, false);
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetWidth(), 160);
        EXPECT_TRUE(Near(Pixel(bitmap, 80, 80), kLeft));
    }
}

// The half-written file has a name of its own, made exclusively: a link planted under a
// name that can be guessed from the address is never written through.
TEST_F(AvatarService_, PartialFilesNeverFollowAPlantedLink) {
    const std::string url = Serve("/planted", EncodedImage(64, 64, wxBITMAP_TYPE_PNG), "image/png");
    const std::string target = MakeTempDir("elsewhere") + "/target";
    WriteFile(target, "untouched");
    const std::string stored = StoredPath(url, ".png");
    ASSERT_EQ(::symlink(target.c_str(), (stored + ".part").c_str()), 0);
    EXPECT_FALSE(service->GetAvatar(url, true).IsOk());
    ASSERT_TRUE(WaitForDownload(1));
    EXPECT_EQ(ReadFile(target), "untouched");
    EXPECT_TRUE(service->GetAvatar(url, false).IsOk());
    struct stat st {};
    ASSERT_EQ(::lstat(stored.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AvatarService_, ReadsABodyWithoutALengthToItsEnd) {
    Reply reply = Reply::Text(200, EncodedImage(64, 64, wxBITMAP_TYPE_PNG), "image/png");
    reply.contentLength = Reply::kNone;
    host.Route("/nolength", reply);
    const std::string url = host.Url("/nolength");
    service->GetAvatar(url, true);
    ASSERT_TRUE(WaitForDownload());
    EXPECT_TRUE(service->GetAvatar(url, false).IsOk());
}

TEST_F(AvatarService_, AvatarsThatCannotBeHadAreNotFetchedAgain) {
    Reply huge = Reply::Text(200, "", "image/png");
    huge.contentLength = 1LL << 40;  // announced, never sent
    Reply endless;
    endless.contentLength = Reply::kNone;
    endless.headers = {{"Content-Type", "image/png"}};
    endless.source = [](BodyWriter& writer) {
        for (int i = 0; i < 200 && writer.Write(std::string(64 * 1024, 'x')); ++i) {
        }
    };
    struct Case {
        std::string label;
        Reply reply;
    };
    Reply redirect = Reply::Text(302, "");
    redirect.headers.push_back({"Location", "/elsewhere"});
    const std::vector<Case> cases = {
        {"not found", Reply::Text(404, "no such avatar")},
        {"redirect", redirect},
        {"not an image", Reply::Text(200, "<html>not an image</html>", "image/png")},
        {"empty body", Reply::Text(200, "", "image/jpeg")},
        {"announced as huge", huge},
        {"endless without a length", endless},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        const std::string path = "/bad/" + std::to_string(i);
        host.Route(path, c.reply);
        const std::string url = host.Url(path);
        const size_t before = host.RequestCount();

        service->GetAvatar(url, true);
        Settle(before + 1);
        // The views ask again on every paint; the avatar is not fetched again.
        for (int ask = 0; ask < 5; ++ask) {
            EXPECT_FALSE(service->GetAvatar(url, true).IsOk());
        }
        Settle(before + 1);
        EXPECT_EQ(host.RequestCount(), before + 1);
        EXPECT_EQ(Downloaded(), 0u);
        EXPECT_FALSE(service->IsDownloaded(url));
    }
}

TEST_F(AvatarService_, OnlyWebAddressesAreQueued) {
    const std::string image = EncodedImage(40, 40, wxBITMAP_TYPE_PNG);
    host.Route("/upper", Reply::Text(200, image, "image/png"));
    for (const std::string& url : {std::string(), std::string("ftp://127.0.0.1/a.png"), std::string("a.png"),
                                   std::string("file:///etc/passwd")}) {
        EXPECT_FALSE(service->GetAvatar(url, true).IsOk()) << url;
    }
    // The scheme in any letter case.
    const std::string upper = "HTTP://127.0.0.1:" + std::to_string(host.Port()) + "/upper";
    service->GetAvatar(upper, true);
    ASSERT_TRUE(WaitForDownload());
    EXPECT_EQ(host.RequestCount(), 1u);
}

TEST_F(AvatarService_, AskingAgainBeforeTheDownloadEndsQueuesAgain) {
    Reply slow = Reply::Text(200, EncodedImage(40, 40, wxBITMAP_TYPE_PNG), "image/png");
    slow.delayMs = 150;
    host.Route("/slow", slow);
    const std::string url = host.Url("/slow");
    for (int i = 0; i < 3; ++i) {
        service->GetAvatar(url, true);
    }
    ASSERT_TRUE(WaitForDownload(3));
    EXPECT_EQ(host.RequestCount(), 3u);
}

TEST_F(AvatarService_, StoredFilesLoadWithoutTheNetworkInTheirOrderOfPreference) {
    const std::string both = "http://127.0.0.1:1/both.png";
    WriteImageFile(StoredPath(both, ".png"), kRight, wxBITMAP_TYPE_PNG);
    WriteImageFile(StoredPath(both, ".jpg"), kLeft, wxBITMAP_TYPE_JPEG);
    const std::string gif = "http://127.0.0.1:1/only.gif";
    WriteImageFile(StoredPath(gif, ".gif"), kRight, wxBITMAP_TYPE_GIF);

    // A new service, as after a restart.
    AvatarService restarted;
    restarted.SetRootDir(home);
    const wxBitmap preferred = restarted.GetAvatar(both, false);
    ASSERT_TRUE(preferred.IsOk());
    EXPECT_TRUE(Near(Pixel(preferred, 10, 10), kLeft)) << "the .jpg file wins";
    EXPECT_TRUE(restarted.GetAvatar(gif, true).IsOk());
    EXPECT_FALSE(restarted.IsDownloaded(gif)) << "a .gif file does not count";
    EXPECT_TRUE(restarted.IsDownloaded(both));

    // A corrupt file gives an empty bitmap, which stays for the run.
    const std::string corrupt = "http://127.0.0.1:1/corrupt.png";
    WriteFile(StoredPath(corrupt, ".png"), "not a png");
    EXPECT_FALSE(restarted.GetAvatar(corrupt, true).IsOk());
    WriteImageFile(StoredPath(corrupt, ".png"), kLeft, wxBITMAP_TYPE_PNG);
    EXPECT_FALSE(restarted.GetAvatar(corrupt, true).IsOk());
}

TEST_F(AvatarService_, ForgettingKeepsTheLastAskedAndTheRestAreReadAgain) {
    // Files that change after their first load tell a bitmap from memory (kLeft) from one
    // read again (kRight).
    const auto url = [](int meeting, int member) {
        return "http://127.0.0.1:1/m" + std::to_string(meeting) + "/" + std::to_string(member) + ".png";
    };
    constexpr int kMembers = 12;
    constexpr size_t kKeep = 4;
    for (int meeting = 0; meeting < 3; ++meeting) {
        for (int m = 0; m < kMembers; ++m) {
            WriteImageFile(StoredPath(url(meeting, m), ".png"), kLeft, wxBITMAP_TYPE_PNG);
            ASSERT_TRUE(service->GetAvatar(url(meeting, m), false).IsOk());
        }
        for (int m = 0; m < kMembers; ++m) {
            WriteImageFile(StoredPath(url(meeting, m), ".png"), kRight, wxBITMAP_TYPE_PNG);
        }
        // The members are shown again and again while the meeting lasts: never read anew.
        for (int m = kMembers - 1; m >= 0; --m) {
            EXPECT_TRUE(Near(Pixel(service->GetAvatar(url(meeting, m), false), 5, 5), kLeft))
                << meeting << "/" << m;
        }
        EXPECT_TRUE(service->GetAvatar(url(meeting, 7), false).IsOk());
        service->ForgetAllBut(kKeep);
        EXPECT_EQ(service->CachedCount(), kKeep);
    }
    // Kept: the last meeting's member asked for last, then those its last round asked for last.
    for (int m = 0; m < kMembers; ++m) {
        const bool kept = m == 7 || m < 3;
        EXPECT_TRUE(Near(Pixel(service->GetAvatar(url(2, m), false), 5, 5), kept ? kLeft : kRight)) << m;
    }
    EXPECT_TRUE(Near(Pixel(service->GetAvatar(url(0, 0), false), 5, 5), kRight))
        << "an earlier meeting's is read again";
    service->ForgetAllBut(0);
    EXPECT_EQ(service->CachedCount(), 0u);
}

TEST_F(AvatarService_, FetchesOverVerifiedTlsOnly) {
    HttpTestServer trusted(HttpTestServer::Tls::Trusted);
    HttpTestServer selfSigned(HttpTestServer::Tls::SelfSigned);
    const std::string image = EncodedImage(40, 40, wxBITMAP_TYPE_PNG);
    trusted.Route("/a.png", Reply::Text(200, image, "image/png"));
    selfSigned.Route("/a.png", Reply::Text(200, image, "image/png"));

    service->GetAvatar(selfSigned.Url("/a.png"), true);
    service->GetAvatar(trusted.Url("/a.png"), true);
    ASSERT_TRUE(WaitForDownload());
    auto events = Recorder().Take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(dynamic_cast<AvatarDownloadedEvent&>(*events[0]).m_url, trusted.Url("/a.png"));
    EXPECT_EQ(selfSigned.RequestCount(), 0u) << "no request reaches an unverified server";
}

TEST_F(AvatarService_, EndingTheServiceStopsAHangingDownload) {
    host.Route("/hang", Reply::Silent());
    service->GetAvatar(host.Url("/hang"), true);
    ASSERT_TRUE(host.WaitForRequests(1));
    const auto start = std::chrono::steady_clock::now();
    service.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(Downloaded(), 0u);
}

// The program stops the download thread before OpenSSL's process-wide state goes; a later
// start (a second application in the same process) downloads again.
TEST_F(AvatarService_, StoppingEndsAHangingDownloadAndALaterAskStartsAgain) {
    host.Route("/hang", Reply::Silent());
    service->GetAvatar(host.Url("/hang"), true);
    ASSERT_TRUE(host.WaitForRequests(1));
    EXPECT_TRUE(service->Stop(std::chrono::milliseconds(2000)));
    EXPECT_EQ(Downloaded(), 0u);

    const std::string url = Serve("/a.png", EncodedImage(40, 40, wxBITMAP_TYPE_PNG), "image/png");
    service->GetAvatar(url, true);
    EXPECT_TRUE(WaitForDownload());
}

// The thread sleeps on its empty queue (nothing wakes it while a meeting idles): a stop and a
// later ask still reach it, each time.
TEST_F(AvatarService_, AnIdleDownloadThreadStopsAtOnceAndALaterAskStartsItAgain) {
    for (int round = 1; round <= 3; ++round) {
        const std::string url = Serve("/idle" + std::to_string(round) + ".png",
                                      EncodedImage(40, 40, wxBITMAP_TYPE_PNG), "image/png");
        service->GetAvatar(url, true);
        ASSERT_TRUE(WaitForDownload(static_cast<size_t>(round))) << "round " << round;
        EXPECT_TRUE(service->Stop(std::chrono::milliseconds(2000))) << "round " << round;
    }
}
