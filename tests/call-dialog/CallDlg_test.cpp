#include "call-dialog/CallDlg.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "call-dialog/FakePlayer.h"
#include "support/GuiTest.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/Style.h"

namespace Veltrano {
namespace Test {
namespace {

class CallDlgTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        wxInitAllImageHandlers();
    }
    void TearDown() override {
        if (m_dialog) {
            m_dialog->Destroy();
            m_dialog = nullptr;
        }
        GuiTest::TearDown();
    }
    CallDlg* Make(const wxString& inviter) {
        if (m_dialog) {
            m_dialog->Destroy();
        }
        m_dialog = new CallDlg(inviter);
        m_dialog->SetExitFunction([this](int status) { m_exits.push_back(status); });
        EXPECT_TRUE(m_dialog->Create(nullptr, wxID_ANY, wxS("Veltrano"), wxDefaultPosition,
                                     ScaleSize(490, 604, CalcScreenScale()), wxBORDER_NONE | wxSTAY_ON_TOP));
        return m_dialog;
    }

    // Rows and columns of the card's dark (text) pixels between rows `top` and `bottom`.
    static wxRect DarkBox(const wxImage& image, int top, int bottom) {
        wxRect box;
        bool any = false;
        for (int y = top; y < bottom && y < image.GetHeight(); ++y) {
            for (int x = 0; x < image.GetWidth(); ++x) {
                if (image.GetAlpha(x, y) > 200 && image.GetRed(x, y) < 120 && image.GetGreen(x, y) < 120) {
                    box = any ? box.Union(wxRect(x, y, 1, 1)) : wxRect(x, y, 1, 1);
                    any = true;
                }
            }
        }
        return box;
    }

    FakePlayer m_player;  // no real sound, and no player left behind
    CallDlg* m_dialog = nullptr;
    std::vector<int> m_exits;
};

// Names are wrapped at spaces to 430 px as drawn (24 px font), so no line of a name with
// spaces runs past the card; a name without spaces stays whole; line feeds start lines.
TEST_F(CallDlgTest, NameWrapsAtSpacesInTheDrawingFont) {
    const struct {
        const char* name;
        size_t lines;  // 0: more than one
    } cases[] = {
        {"Zhang San", 1},
        {"Alexander Maximilian Konstantin Wolfgang Bartholomew von Hohenzollern Sigmaringen", 0},
        {"欧阳诸葛司马上官长孙慕容东方皇甫尉迟公羊", 1},
        {"张三\nLi Si", 2},
        {"", 0},
    };
    const wxFont drawn = Fenwyr::DesignFont(24);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<wxString> lines = Make(wxString::FromUTF8(c.name))->NameLines();
        if (c.lines == 0 && *c.name) {
            EXPECT_GT(lines.size(), 1u);
            wxMemoryDC dc;
            dc.SetFont(drawn);
            for (const wxString& line : lines) {
                EXPECT_LT(dc.GetTextExtent(line).x, 430) << line;
            }
        } else {
            EXPECT_EQ(lines.size(), c.lines);
        }
    }
}

// The card: white and rounded (transparent corners), the Chinese name rendered and centred
// under the avatar; a missing picture leaves its place, so the name stays where it was, and
// is logged.
TEST_F(CallDlgTest, CardShowsTheCentredNameAndKeepsItsPlaceWithoutPictures) {
    const wxImage card = Make(wxString::FromUTF8("张三丰"))->DrawContent().ConvertToImage();
    ASSERT_EQ(card.GetSize(), wxSize(490, 604));
    EXPECT_EQ(card.GetAlpha(0, 0), 0);
    EXPECT_EQ(card.GetRed(245, 300), 255);
    const int avatarBottom = 140 + LoadScaledBitmap("res/meeting/default_dev_l.png").GetHeight();
    const wxRect name = DarkBox(card, avatarBottom, avatarBottom + 60);
    ASSERT_FALSE(name.IsEmpty());
    EXPECT_NEAR(name.x + name.width / 2.0, 245, 3);
    EXPECT_GT(name.width, 40);  // three characters of 24 px, not empty boxes

    const std::string empty = MakeTempDir("nores");
    WorkingDirectory cwd(empty);
    LogCapture log;
    const wxImage bare = Make(wxString::FromUTF8("张三丰"))->DrawContent().ConvertToImage();
    EXPECT_TRUE(log.Contains("logo_borderless.png", wxLOG_Warning));
    EXPECT_TRUE(log.Contains("default_dev_l.png", wxLOG_Warning));
    EXPECT_TRUE(log.Contains("answer_circle.png", wxLOG_Warning));
    EXPECT_EQ(DarkBox(bare, avatarBottom, avatarBottom + 60), name);
}

TEST_F(CallDlgTest, AnswerAndRejectEndWithTheirStatus) {
    CallDlg* dialog = Make("Zhang San");
    for (ODBmpButton* button : {dialog->AnswerButton(), dialog->RejectButton()}) {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
    EXPECT_EQ(m_exits, (std::vector<int>{CallDlg::ANSWER, CallDlg::REJECT}));
    EXPECT_EQ(CallDlg::ANSWER & 0xFF, 236);
    EXPECT_EQ(CallDlg::REJECT & 0xFF, 237);
}

}  // namespace
}  // namespace Test
}  // namespace Veltrano
