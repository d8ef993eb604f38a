#pragma once

// Tiles and boxes with the stand-in engine drawing each member's test pattern into the tiles'
// native windows (under Xvfb): a meeting with simulated members "sim-1".."sim-N", all with
// their cameras on, and helpers to subscribe a tile and to check the colour a rectangle of the
// screen shows.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VexMESim.h"
#include "control/EngineCallQueue.h"
#include "VexMediaEngine.h"
#include "view/widget/VideoRenderImpl.h"
#include "view/widget/WidgetTesting.h"

namespace Veltrano {
namespace Test {

class VideoTest : public GuiTest {
protected:
    // `avatars`: the web address the members' avatars are served under ("" for none).
    void StartMeeting(int members, const std::string& avatars = std::string()) {
        m_engine = VexME::VexMediaEngineI::create();
        ASSERT_TRUE(m_engine);
        VexME::Sim::reset();
        VexME::Sim::setAvatarBase(avatars);
        VexME::Sim::setDefaultDelay(5);
        VexME::Sim::setSimulatedMembers(members);
        m_conf = m_engine->getConferenceManager();
        m_conf->startConference(VexME::ConferenceSettings{}, [](VexME::Result) {});
        ASSERT_TRUE(GuiTest::Pump([] { return VexME::Sim::inMeeting(); }, 5000));
        ASSERT_TRUE(VexME::Sim::waitIdle());
        for (int i = 3; i <= members; i += 3) {
            VexME::Sim::memberVideo(Uid(i), true);
        }
        ASSERT_TRUE(VexME::Sim::waitIdle());
    }

    void TearDown() override {
        // Tiles go (and stop their streams) before the engine.
        GuiTest::TearDown();
        if (m_engine) {
            // Engine calls the tiles' owners queued on their way out are made first.
            EXPECT_TRUE(Fenwyr::EngineCallQueue::WaitAllEnded(std::chrono::seconds(5)));
            m_engine.reset();
            VexME::VexMediaEngineI::destroy();
        }
    }

    static std::string Uid(int i) { return "sim-" + std::to_string(i); }

    // Subscribes the member's video into the tile, as the controller does: the stop-play
    // function unsubscribes, and the tile's window stays until the unsubscribe has completed.
    // Waits until the engine has handled earlier requests, so a member's old tile has let go
    // first.
    void Subscribe(VideoRender* tile, const std::string& uid) {
        VexME::VexVideoManagerI* video = m_conf->getVideoManager();
        tile->SetStopPlayFunction([video, uid, tile](wxAny) {
            std::function<void()> release = tile->HoldWindow();
            video->unsubscribeVideoAsync(uid, [release](int32_t) { release(); });
        });
        ASSERT_TRUE(VexME::Sim::waitIdle());
        const void* handle = tile->GetVideoHandle();
        ASSERT_NE(handle, nullptr);
        video->subscribeVideoAsync(uid, VexME::NativeWindow(handle), 360, [](int32_t) {});
    }

    static wxColour Pattern(const std::string& uid) {
        const uint32_t rgb = VexME::Sim::patternColour(uid);
        return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }

    // Waits until the screen shows `colour` a few pixels inside the top-left corner of `rect`
    // (screen coordinates), where the test pattern has no text.
    static bool ShowsColour(const wxRect& rect, const wxColour& colour, int timeoutMs = 5000) {
        return ShowsColour([rect] { return rect; }, colour, timeoutMs);
    }

    // The same for a rectangle taken again at every look (a window whose box may still be
    // moving it into place).
    static bool ShowsColour(const std::function<wxRect()>& rect, const wxColour& colour, int timeoutMs = 5000) {
        const auto probe = [&rect] {
            const wxRect r = rect();
            return wxRect(r.x + 2, r.y + 2, 4, 4);
        };
        const wxImage shot = PumpUntilShot([&] { return GrabScreen(probe()); },
                                           [&](const wxImage& image) { return Near(PixelOf(image, 1, 1), colour); },
                                           timeoutMs);
        return shot.IsOk() && Near(PixelOf(shot, 1, 1), colour);
    }

    static wxRect ScreenRect(wxWindow* window) { return wxRect(window->GetScreenPosition(), window->GetSize()); }

    std::shared_ptr<VexME::VexMediaEngineI> m_engine;
    VexME::VexConferenceManagerI* m_conf = nullptr;
};

}  // namespace Test
}  // namespace Veltrano
