// The stored mirror option, applied as the client applies it when the engine starts, read from
// the screen: the stand-in engine draws the local preview's text mirrored or not into a tile.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VexMESim.h"
#include "app/MeetingCommands.h"
#include "util/Config.h"
#include "view/VideoTesting.h"
#include "view/widget/VideoRendererFactory.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

class LocalMirror : public VideoTest {
protected:
    // The band of the preview's first line of text ("LOCAL <tag>"), as white or not per pixel.
    static bool White(const wxImage& image, int x, int y) {
        const wxColour c = PixelOf(image, x, y);
        return c.Red() > 200 && c.Green() > 200 && c.Blue() > 200;
    }
    // How much of the text `a` shows is `b` mirrored (or, with `flip` false, `b` as it is):
    // the share of white pixels of either that the other has at the same (or mirrored) place
    // within the band's white extent.
    static double Agreement(const wxImage& a, const wxImage& b, bool flip) {
        int left = a.GetWidth();
        int right = -1;
        for (const wxImage* image : {&a, &b}) {
            for (int y = 0; y < image->GetHeight(); ++y) {
                for (int x = 0; x < image->GetWidth(); ++x) {
                    if (White(*image, x, y)) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            }
        }
        if (right < left) return 0;
        int same = 0;
        int white = 0;
        for (int y = 0; y < a.GetHeight(); ++y) {
            for (int x = left; x <= right; ++x) {
                const bool wa = White(a, x, y);
                const bool wb = White(b, flip ? left + right - x : x, y);
                if (wa || wb) ++white;
                if (wa && wb) ++same;
            }
        }
        return white ? static_cast<double>(same) / white : 0;
    }
};

TEST_F(LocalMirror, OnScreenTheStoredOptionMirrorsTheLocalPreview) {
    VELTRANO_REQUIRE_PRIVATE_DISPLAY();
    StartMeeting(1);
    wxPanel* host = MakeHost(wxPoint(0, 0), wxSize(640, 360));
    VideoRendererFactory factory;
    VideoRender* tile = factory.NewRender(wxAny(1602u), 0, host);
    tile->Resize(wxRect(0, 0, 640, 360));
    ShowFrame();
    VexME::VexVideoManagerI* video = m_conf->getVideoManager();
    const wxRect screen = ScreenRect(dynamic_cast<wxWindow*>(tile));
    // The first line: its baseline at 30% of the height, the font a twelfth of it.
    const wxRect band(screen.x, screen.y + screen.height * 3 / 10 - screen.height / 12,
                      screen.width / 2, screen.height / 12 + 4);
    const auto hasText = [](const wxImage& image) {
        for (int y = 0; y < image.GetHeight(); ++y) {
            for (int x = 0; x < image.GetWidth(); ++x) {
                if (White(image, x, y)) return true;
            }
        }
        return false;
    };

    {
        ConfigFile config;
        config->Write(ConfigKey::VIDEO_MIRROR, false);
    }
    MeetingCommands::ApplyStoredLocalMirror(video);
    ASSERT_EQ(video->startPreview(VexME::NativeWindow(tile->GetVideoHandle()), 1602), 0);
    const wxImage plain = PumpUntilShot([&] { return GrabScreen(band); }, hasText, 5000);
    ASSERT_TRUE(plain.IsOk() && hasText(plain)) << "the preview's text was never drawn";

    {
        ConfigFile config;
        config->DeleteEntry(ConfigKey::VIDEO_MIRROR);  // absent: the default, mirrored
    }
    MeetingCommands::ApplyStoredLocalMirror(video);
    const wxImage mirrored = PumpUntilShot([&] { return GrabScreen(band); },
                                           [&](const wxImage& image) { return Agreement(image, plain, true) > 0.8; },
                                           5000);
    ASSERT_TRUE(mirrored.IsOk());
    EXPECT_GT(Agreement(mirrored, plain, true), 0.8) << "the text is not the plain one mirrored";
    EXPECT_LT(Agreement(mirrored, plain, false), 0.6) << "the text is drawn as before";

    std::vector<std::string> asked;
    for (const auto& call : VexME::Sim::calls("VideoManager.enableLocalVideoMirroringPreview")) {
        asked.push_back(call.args.at(0));
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"false", "true"}));
    video->stopPreview(1602);
    ASSERT_TRUE(VexME::Sim::waitIdle());
}

}  // namespace
