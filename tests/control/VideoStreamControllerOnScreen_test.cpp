// The video stream controller with real tiles on a real screen: after a page change every
// tile of the page shows its member's test pattern, drawn by the stand-in engine into the
// window the controller handed it. The paged box here is a plain grid over a panel.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "control/VideoStreamController.h"
#include "model/Meeting.h"
#include "support/PagedBoxDouble.h"
#include "view/VideoTesting.h"
#include "view/comp/FlatVideoBox.h"
#include "view/comp/MultiPageVideoBox.h"
#include "view/comp/StaticVideoBox.h"
#include "view/widget/VideoRendererFactory.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

// The paged box: a plain grid of three tiles a row, 200 x 112 each, over the container.
void LayOutGrid(const std::vector<VideoRender*>& tiles) {
    for (size_t i = 0; i < tiles.size(); ++i) {
        tiles[i]->Resize(wxRect(static_cast<int>(i % 3) * 210, static_cast<int>(i / 3) * 122, 200, 112));
    }
}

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

class VideoStreamControllerOnScreen : public VideoTest {};

TEST_F(VideoStreamControllerOnScreen, OnScreenEveryTileOfANewPageShowsItsMembersVideo) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    StartMeeting(11);  // with the local member 12: two gallery pages
    wxPanel* host = MakeHost(wxPoint(50, 50), wxSize(640, 380));
    Meeting meeting;
    meeting.m_members = VexME::Sim::members();
    meeting.m_selfUid = VexME::Sim::selfUid();
    meeting.m_selfName = "Me";
    meeting.m_status.viewState = VexME::ConferenceStatus::Video;
    meeting.m_viewMode = Meeting::kGalleryView;
    VideoRendererFactory factory;
    PagedBoxDouble gallery(9, false, nullptr, host);
    PagedBoxDouble strip(4, true, nullptr, host);
    gallery.layout = LayOutGrid;
    NoStaticBox big(host);
    NoStaticBox focus(host);
    NoFlatBox flat(host);
    ShowFrame();
    auto controller = std::make_unique<VideoStreamController>(
        meeting, m_conf->getVideoManager(), m_conf->getDesktopManager(), m_conf->getAudioManager(), &factory,
        &big, &strip, &flat, &gallery, &focus);
    controller->OnViewChanged(false);
    controller->PageRight();
    ASSERT_EQ(gallery.page, 2);
    ASSERT_EQ(gallery.tiles.size(), 9u);
    // The first frame of each member takes the avatar away (the video observer's call).
    for (VideoRender* tile : gallery.tiles) controller->SetVideoMuted(tile->Tag().As<std::string>(), false);
    for (VideoRender* tile : gallery.tiles) {
        const std::string uid = tile->Tag().As<std::string>();
        SCOPED_TRACE(uid);
        auto* impl = dynamic_cast<VideoRenderImpl*>(tile);
        ASSERT_NE(impl, nullptr);
        EXPECT_TRUE(ShowsColour(ScreenRect(impl->GetVideoPanel()), Pattern(uid)));
    }
    controller.reset();
    ASSERT_TRUE(VexME::Sim::waitIdle());
    EXPECT_TRUE(VexME::Sim::drawings().empty());
    EXPECT_TRUE(VexME::Sim::anomalies().empty()) << VexME::Sim::anomalies().front();
}
