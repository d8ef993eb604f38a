// The audio page's level meter: each level shows the picture of its band.
#include <cstring>

#include <gtest/gtest.h>

#include "SettingTesting.h"
#include "view/setting/AudioSettingPage.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"

using namespace Veltrano;
using namespace Veltrano::Fenwyr;
using namespace Veltrano::Test;

namespace {

// An invalid bitmap matches nothing, not even another invalid one. Sizes are compared first so
// that memcmp reads two buffers of the same length.
bool SamePixels(const wxBitmap& a, const wxBitmap& b) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) {
        return false;
    }
    const wxImage x = a.ConvertToImage(), y = b.ConvertToImage();
    // Three bytes a pixel, red, green and blue; wxImage keeps transparency apart, so it is not
    // compared.
    return std::memcmp(x.GetData(), y.GetData(), static_cast<size_t>(x.GetWidth()) * x.GetHeight() * 3) == 0;
}

}  // namespace

TEST_F(SettingBodyTest, MeterShowsTheBandOfEachLevelEvenWhileHidden) {
    struct Case {
        int level;
        const wxString& picture;
    };
    // Neighbouring cases sit on both sides of a band's edge: 1638 is the last level of the lowest
    // band and 1639 the first of the next. Levels below zero take the lowest picture and levels
    // far beyond the last edge the full one.
    const Case cases[] = {
        {-5, RES_MEETING_SETTING_MIC_PNG},        {1638, RES_MEETING_SETTING_MIC_PNG},
        {1639, RES_MEETING_SETTING_MIC_Q_PNG},    {8191, RES_MEETING_SETTING_MIC_Q_PNG},
        {8192, RES_MEETING_SETTING_MIC_HALF_PNG}, {16383, RES_MEETING_SETTING_MIC_HALF_PNG},
        {16384, RES_MEETING_SETTING_MIC_3Q_PNG},  {24575, RES_MEETING_SETTING_MIC_3Q_PNG},
        {24576, RES_MEETING_SETTING_MIC_FULL_PNG}, {1 << 20, RES_MEETING_SETTING_MIC_FULL_PNG},
    };
    MakeBody();
    AudioSettingPage* audio = m_body->GetAudioPage();
    ASSERT_NE(audio, nullptr);
    // The five pictures differ, so a match names the band.
    ASSERT_TRUE(LoadScaledBitmap(RES_MEETING_SETTING_MIC_Q_PNG).IsOk());
    // SamePixels is also false for a picture that failed to load, so a difference proves something
    // only between loaded pictures.
    ASSERT_FALSE(SamePixels(LoadScaledBitmap(RES_MEETING_SETTING_MIC_Q_PNG), LoadScaledBitmap(RES_MEETING_SETTING_MIC_HALF_PNG)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        m_body->OnAuditionVolume(c.level);  // the body is hidden
        EXPECT_EQ(AudioSettingPage::MeterPath(c.level), c.picture);
        EXPECT_TRUE(SamePixels(audio->GetMeter()->GetBitmap(), LoadScaledBitmap(c.picture)));
    }
}
