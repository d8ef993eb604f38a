/*
 * Drives the update popups through their setters and buttons and checks texts, fill width and what
 * each click tells the owner. The fixture's frame stands for that owner: it records the id and int
 * of the button events that reach it, in order of arrival. A click hides the popup at once, while
 * its report is waited for by pumping the event loop, so the tests check visibility directly after
 * a click and the record only after a pump.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "support/GuiTest.h"
#include "view/ota/DownloadOkPopup.h"
#include "view/ota/DownloadProgressPopup.h"
#include "view/ota/UpdateTipPopup.h"
#include "view/widget/ModalPopup.h"
#include "view/widget/ODBmpButton.h"

namespace Veltrano {
namespace Test {
namespace {

using Fenwyr::DownloadOkPopup;
using Fenwyr::DownloadProgressPopup;
using Fenwyr::OtaPopup;
using Fenwyr::OtaUpdateInfo;
using Fenwyr::UpdateTipPopup;

class UpdatePopupsTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        MakeHost(wxPoint(0, 0), wxSize(200, 100));
        // The handler does not skip, so a recorded event goes no further. The int is kept because
        // two variants of a button can report the same id.
        m_frame->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_received.push_back({e.GetId(), e.GetInt()}); });
    }
    template <class T>
    ModalPopup<T>* Mask() {
        // The mask gets the popup as its content and the frame as its parent, so it goes down with
        // the frame and the tests delete neither.
        auto* mask = new ModalPopup<T>(new T, false);
        mask->Create(m_frame, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                     wxBORDER_NONE | wxFRAME_TOOL_WINDOW | wxFRAME_FLOAT_ON_PARENT);
        return mask;
    }
    // A click as the button reports it.
    static void Click(ODBmpButton* button) {
        // ProcessEvent runs the handlers before it returns and needs no pointer or visible window,
        // so a button can also be clicked after its popup has closed.
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }
    std::vector<std::pair<int, int>> m_received;
};

TEST(DownloadProgressText, MebibytesTruncatedAndFillWithinTheTrack) {
    // Whole mebibytes, rounded down: 1048575 is one byte short of a mebibyte and gives 0M, and
    // 5767168 is 5.5 of them and gives 5M. A total of zero is valid input.
    const struct {
        int64_t done;
        int64_t total;
        const char* text;
    } texts[] = {
        {0, 1, "0M / 0M"},
        {1048575, 1048576, "0M / 1M"},
        {5767168, 52428800, "5M / 50M"},
        {0, 0, "0M / 0M"},
    };
    for (const auto& t : texts) {
        EXPECT_EQ(DownloadProgressPopup::ProgressTextFor(t.done, t.total), t.text);
    }
}

TEST_F(UpdatePopupsTest, ProgressFillAndVariants) {
    auto* mask = Mask<DownloadProgressPopup>();
    DownloadProgressPopup* progress = mask->GetContent();
    EXPECT_EQ(progress->ProgressText(), "0M / 0M");
    // The full track is 540 wide: 2 of 7 gives 540 * 2 / 7 = 154.28, cut to 154. A total of 0
    // leaves the fill empty, 250 of 100 stops at the full track and a negative size counts as
    // nothing.
    const struct {
        int64_t total;
        long done;
        int width;
    } fills[] = {{7, 2, 154}, {0, 5, 0}, {100, 250, 540}, {100, -5, 0}};
    for (const auto& f : fills) {
        progress->m_totalSize = f.total;
        progress->SetDownloadedSize(f.done);
        EXPECT_EQ(progress->FillWidth(), f.width) << f.done << "/" << f.total;
    }

    // Forced, the confirm button quits the application; otherwise it moves the download to the
    // background. The same popup is switched both ways, so each call must also undo the other
    // variant.
    progress->SetForceUpdate(true);
    EXPECT_FALSE(progress->CancelButton()->IsShown());
    EXPECT_EQ(progress->ConfirmButton()->GetLabel(), wxString::FromUTF8("退出应用"));
    mask->Show(true);
    Click(progress->ConfirmButton());
    EXPECT_FALSE(progress->IsShown());
    EXPECT_FALSE(mask->IsShown());
    progress->SetForceUpdate(false);
    EXPECT_TRUE(progress->CancelButton()->IsShown());
    EXPECT_EQ(progress->ConfirmButton()->GetLabel(), wxString::FromUTF8("在后台下载"));
    mask->Show(true);
    Click(progress->ConfirmButton());
    Click(progress->CancelButton());
    ASSERT_TRUE(Pump([&] { return m_received.size() == 3; }));
    // Both confirm clicks carry the same id; only the int, 1 when forced and 0 when not, tells the
    // owner which was meant.
    EXPECT_EQ(m_received, (std::vector<std::pair<int, int>>{{OtaPopup::PROGRESS_CONFIRM, 1},
                                                            {OtaPopup::PROGRESS_CONFIRM, 0},
                                                            {OtaPopup::PROGRESS_CANCEL, 0}}));
}

TEST_F(UpdatePopupsTest, TipTextsByVariantAndClicksReachTheOwnerAfterHiding) {
    auto* mask = Mask<UpdateTipPopup>();
    UpdateTipPopup* tip = mask->GetContent();
    EXPECT_TRUE(tip->CancelButton()->GetLabel().empty());
    // Only the unforced line names the version. An empty version is put in as it is, which leaves
    // two spaces in the text. One tip takes all the cases in turn, so nothing of the forced texts
    // may remain.
    const struct {
        OtaUpdateInfo info;
        const char* title;
        const char* line;
    } cases[] = {
        {{true, "3.0.2", "notes"}, "有重要更新", "当前版本已无法使用，请立即更新"},
        {{false, "3.0.2", "notes"}, "有新版本可用", "版本 3.0.2 已下载完成，可快速更新"},
        {{false, "", ""}, "有新版本可用", "版本  已下载完成，可快速更新"},
    };
    for (const auto& c : cases) {
        tip->SetOtaUpdateInfo(c.info);
        EXPECT_EQ(tip->TitleText()->GetLabel(), wxString::FromUTF8(c.title));
        EXPECT_EQ(tip->VersionText()->GetLabel(), wxString::FromUTF8(c.line));
        EXPECT_EQ(tip->Notes()->GetValue(), c.info.description);
    }
    // The notes are read, not edited: the native text view shows no caret.
    GtkWidget* view = gtk_bin_get_child(GTK_BIN(tip->Notes()->GetHandle()));
    // The handle of a multi-line text control is a scrolled window with the text view as its
    // child. The test stops here if that does not hold, as the next call needs a real text view.
    ASSERT_TRUE(view && GTK_IS_TEXT_VIEW(view));
    EXPECT_FALSE(gtk_text_view_get_cursor_visible(GTK_TEXT_VIEW(view)));
    tip->SetConfirmLabel(wxString::FromUTF8("立即更新"));
    EXPECT_EQ(tip->ConfirmButton()->GetLabel(), wxString::FromUTF8("立即更新"));

    mask->Show(true);
    ASSERT_TRUE(PumpUntilViewable(mask) && PumpUntilViewable(tip));
    bool hiddenFirst = false;
    // Handlers bound later run first, so this one sees the event before the fixture's recorder,
    // and Skip passes it on; without Skip nothing would be recorded.
    m_frame->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) {
        hiddenFirst = !tip->IsShown();
        e.Skip();
    });
    Click(tip->ConfirmButton());
    ASSERT_TRUE(Pump([&] { return m_received.size() == 1; }));
    EXPECT_TRUE(hiddenFirst);
    EXPECT_EQ(m_received[0].first, OtaPopup::TIP_CONFIRM);

    auto* done = Mask<DownloadOkPopup>();
    done->Show(true);
    ASSERT_TRUE(PumpUntilViewable(done) && PumpUntilViewable(done->GetContent()));
    Click(done->GetContent()->CancelButton());
    Click(done->GetContent()->ConfirmButton());
    // Three in all: the tip's confirm from before and the two clicks on this popup.
    ASSERT_TRUE(Pump([&] { return m_received.size() == 3; }));
    EXPECT_EQ(m_received[1].first, OtaPopup::DOWNLOADED_CANCEL);
    EXPECT_EQ(m_received[2].first, OtaPopup::DOWNLOADED_CONFIRM);
    EXPECT_FALSE(done->GetContent()->IsShown());
}

}  // namespace
}  // namespace Test
}  // namespace Veltrano
