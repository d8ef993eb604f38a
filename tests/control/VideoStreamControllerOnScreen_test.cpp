// The video stream controller with real tiles and the real gallery on a real screen: after a
// page change every tile of the page shows its member's test pattern, drawn by the stand-in
// engine into the window the controller handed it.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "control/VideoStreamController.h"
#include "model/Events.h"
#include "model/Meeting.h"
#include "service/AvatarService.h"
#include "services/HttpTestServer.h"
#include "support/TestApp.h"
#include "support/TestEnv.h"
#include "support/PagedBoxDouble.h"
#include "view/VideoTesting.h"
#include "view/comp/FlatVideoBox.h"
#include "view/comp/GalleryVideoBox.h"
#include "view/comp/MultiPageVideoBox.h"
#include "view/comp/StaticVideoBox.h"
#include "view/widget/VideoRenderParts.h"
#include "view/widget/VideoRendererFactory.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

class NoStaticBox : public StaticVideoBox {
public:
    explicit NoStaticBox(wxWindow* container) : m_container(container) {}
    void SetRender(VideoRender* render) override { shown = render; }
    VideoRender* GetRender() const override { return shown; }
    void ShowTips(const wxString&) override {}
    wxWindow* GetContainer() override { return m_container; }
    VideoRender* shown = nullptr;

private:
    wxWindow* m_container;
};

class NoFlatBox : public FlatVideoBox {
public:
    explicit NoFlatBox(wxWindow* container) : m_container(container) {}
    void SetRender(VideoRender* render) override { shown = render; }
    VideoRender* GetRender() const override { return shown; }
    void SetSpeaker(const std::string&) override {}
    void SetFreeze(bool) override {}
    wxWindow* GetContainer() override { return m_container; }
    VideoRender* shown = nullptr;

private:
    wxWindow* m_container;
};

}  // namespace

class VideoStreamControllerOnScreen : public VideoTest {
protected:
    // A gallery-view meeting of the local member and `peers` simulated ones, on screen.
    void Open(int peers, const std::string& avatars = std::string()) {
        StartMeeting(peers, avatars);
        host = MakeHost(wxPoint(0, 0), wxSize(1280, 720));
        meeting.m_members = VexME::Sim::members();
        meeting.m_selfUid = VexME::Sim::selfUid();
        meeting.m_selfName = "Me";
        meeting.m_status.viewState = VexME::ConferenceStatus::Video;
        meeting.m_viewMode = Meeting::kGalleryView;
        gallery = std::make_unique<GalleryVideoBox>(false);
        gallery->Create(host, wxDefaultPosition, host->GetSize());
        strip = std::make_unique<PagedBoxDouble>(4, true, nullptr, host);
        big = std::make_unique<NoStaticBox>(host);
        focus = std::make_unique<NoStaticBox>(host);
        flat = std::make_unique<NoFlatBox>(host);
        ShowFrame();
        gallery->Show(true);
        gallery->PagerInfoFix(static_cast<int>(meeting.m_members.size()));
        controller = std::make_unique<VideoStreamController>(
            meeting, m_conf->getVideoManager(), m_conf->getDesktopManager(), m_conf->getAudioManager(),
            &factory, big.get(), strip.get(), flat.get(), gallery.get(), focus.get());
    }

    // The first frame of each peer takes its avatar away (the video observer's call).
    void FirstFrames() {
        for (VideoRender* tile : gallery->GetRenders()) {
            if (tile->Tag().CheckType<std::string>())
                controller->SetVideoMuted(tile->Tag().As<std::string>(), false);
        }
    }

    void Close() {
        controller.reset();
        ASSERT_TRUE(VexME::Sim::waitIdle());
        EXPECT_TRUE(VexME::Sim::drawings().empty());
    }

    void TearDown() override {
        controller.reset();
        gallery.reset();
        strip.reset();
        VideoTest::TearDown();
    }

    wxPanel* host = nullptr;
    Meeting meeting;
    VideoRendererFactory factory;
    std::unique_ptr<GalleryVideoBox> gallery;
    std::unique_ptr<PagedBoxDouble> strip;
    std::unique_ptr<NoStaticBox> big, focus;
    std::unique_ptr<NoFlatBox> flat;
    std::unique_ptr<VideoStreamController> controller;
};

TEST_F(VideoStreamControllerOnScreen, OnScreenEveryTileOfANewPageShowsItsMembersVideo) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    Open(11);  // with the local member 12: two gallery pages
    controller->OnViewChanged(false);
    controller->PageRight();
    ASSERT_EQ(gallery->GetCurPage(), 2);
    const std::vector<VideoRender*> page = gallery->GetRenders();
    ASSERT_EQ(page.size(), 9u);
    FirstFrames();
    for (VideoRender* tile : page) {
        const std::string uid = tile->Tag().As<std::string>();
        SCOPED_TRACE(uid);
        EXPECT_TRUE(ShowsColour(ScreenRect(dynamic_cast<wxWindow*>(tile)), Pattern(uid)));
    }
    Close();
    EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
}

// Three members become two (the gallery's picture-in-picture layout): the remaining peer's
// video and the local preview are drawn into the windows their tiles have now.
TEST_F(VideoStreamControllerOnScreen, OnScreenTwoMembersKeepTheirVideoWhenATileFloats) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    Open(2);
    controller->OnViewChanged(false);
    FirstFrames();
    ASSERT_TRUE(VexME::Sim::waitIdle());
    VexME::Sim::removeMember("sim-2");
    ASSERT_TRUE(VexME::Sim::waitIdle());
    meeting.m_members = VexME::Sim::members();
    controller->OnParticipantsChanged();
    PumpFor(100);
    const std::vector<VideoRender*> page = gallery->GetRenders();
    ASSERT_EQ(page.size(), 2u);
    VideoRender* peer = page[0]->Tag().CheckType<std::string>() ? page[0] : page[1];
    VideoRender* local = peer == page[0] ? page[1] : page[0];
    EXPECT_TRUE(ShowsColour(ScreenRect(dynamic_cast<wxWindow*>(peer)), Pattern("sim-1")));
    ASSERT_TRUE(Pump(
        [&] {
            for (const auto& d : VexME::Sim::drawings()) {
                if (d.kind == "preview" && d.running &&
                    d.window == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(local->GetVideoHandle()))) {
                    return true;
                }
            }
            return false;
        },
        5000));
    Close();
}

// A member whose camera is off shows its avatar on its tile: the stand-in's members have avatar
// addresses, the tile asks the avatar cache, which downloads the picture and announces it; the
// announcement puts the picture on the tile.
TEST_F(VideoStreamControllerOnScreen, OnScreenACameraOffMemberShowsItsDownloadedAvatar) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    static const bool folder = [] {
        AvatarService::Get()->SetRootDir(MakeTempDir("avatars"));
        return true;
    }();
    (void)folder;
    VideoRenderAvatar::SetWebPictureSource(
        [](const std::string& url) { return AvatarService::Get()->GetAvatar(url, true); });
    wxInitAllImageHandlers();  // as the application does at start-up
    const wxColour violet(0x90, 0x30, 0xC0);
    const std::string bytes = SolidPng(wxSize(160, 160), violet);
    HttpTestServer avatars;
    avatars.RoutePrefix("/avatars/", [bytes](const RecordedRequest&) { return Reply::Text(200, bytes, "image/png"); });

    Open(3, avatars.Url("/avatars/"));
    std::string url;
    for (const VexME::Member& m : VexME::Sim::members()) {
        if (m.uid == "sim-3") url = m.avatarUrl;
    }
    ASSERT_EQ(url, avatars.Url("/avatars/sim-3.png"));

    controller->OnViewChanged(false);
    FirstFrames();
    controller->SetVideoMuted("sim-3", true);
    VideoRender* tile = nullptr;
    for (VideoRender* t : gallery->GetRenders()) {
        if (t->Tag().CheckType<std::string>() && t->Tag().As<std::string>() == "sim-3") tile = t;
    }
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->GetAvatar(), url);
    ASSERT_TRUE(Pump([] { return Recorder().Count(vtEVT_AVATAR_DOWNLOADED) > 0; }, 10000))
        << "downloaded; requests: " << avatars.Requests().size();
    controller->OnAvatarDownloaded(url);
    const wxRect rect = ScreenRect(dynamic_cast<wxWindow*>(tile));
    const wxRect centre(rect.x + rect.width / 2 - 2, rect.y + rect.height / 2 - 2, 4, 4);
    const wxImage shot = PumpUntilShot([&] { return GrabScreen(centre); },
                                       [&](const wxImage& image) { return Near(PixelOf(image, 1, 1), violet); }, 5000);
    ASSERT_TRUE(shot.IsOk());
    EXPECT_TRUE(Near(PixelOf(shot, 1, 1), violet)) << Describe(PixelOf(shot, 1, 1));
    Close();
}
