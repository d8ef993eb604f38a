/*
 * Shows an incoming call as a card and turns a click on one of its two circles into an exit
 * status. The constructor keeps the inviter, loads the ring tone and sets the default exit;
 * PostCreation does what needs a real window: the font, the pictures, the buttons and the start of
 * the ringing. DrawContent paints from that stored state. Clicks reach OnAnswer or OnReject, which
 * hand their status to the replaceable m_exit.
 */
#include "call-dialog/CallDlg.h"

#include <wx/graphics.h>
#include <wx/log.h>

#include "util/Log.h"
#include "util/ProcessEnd.h"
#include "util/TextWrap.h"
#include "view/widget/ODBmpButton.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {

namespace {

// RingTone looks this relative path up from the working directory, so CallDlgApp changes to the
// program's folder before it constructs the dialog.
const wxString kRingTone = wxS("res/call_in.wav");
const wxString kLogo = wxS("res/meeting/logo_borderless.png");
const wxString kAnswer = wxS("res/meeting/answer_circle.png");
const wxString kAnswerPressed = wxS("res/meeting/answer_circle_press.png");
const wxString kReject = wxS("res/meeting/hangup_circle.png");
const wxString kRejectPressed = wxS("res/meeting/hangup_circle_press.png");

// Design sizes of the pictures: a missing picture keeps its place, so nothing below it moves.
constexpr int kLogoDesign = 40;
constexpr int kAvatarDesign = 80;
constexpr int kButtonDesign = 140;
constexpr int kNameWidthDesign = 430;

// The picture at `path`, or an invalid bitmap and a warning; `size` is what it takes up
// either way.
wxBitmap Picture(const wxString& path, int designSize, wxSize& size) {
    wxBitmap bitmap = LoadScaledBitmap(path);
    if (bitmap.IsOk()) {
        size = bitmap.GetSize();
    } else {
        VLOG_WARNING("Picture %s is missing; its place stays empty.", path);
        const int side = ScaleInt(designSize, CalcScreenScale());
        size = wxSize(side, side);
    }
    return bitmap;
}

wxFont NameFont() {
    return Fenwyr::DesignFont(24);
}

wxFont LineFont() {
    return Fenwyr::DesignFont(20);
}

}  // namespace

CallDlg::CallDlg(const wxString& inviter)
    : m_inviter(inviter), m_ring(std::make_unique<RingTone>(kRingTone)), m_exit([](int status) {
          // Nothing else runs: the ring tone's player ends with the process.
          EndProcessNow(status);
      }) {}

CallDlg::~CallDlg() = default;

void CallDlg::PostCreation() {
    OwnerDrawWindow<wxFrame>::PostCreation();
    // The name is wrapped in the font it is drawn in, so no line grows past the card.
    SetFont(NameFont());
    SetBackgroundColour(*wxWHITE);  // the buttons paint it around their circles
    m_logo = Picture(kLogo, kLogoDesign, m_logoSize);
    m_avatar = Picture(RES_MEETING_DEFAULT_DEV_L_PNG, kAvatarDesign, m_avatarSize);
    InitButtons();
    if (m_ring->IsLoaded()) {
        m_ring->Play();
    }
}

void CallDlg::InitButtons() {
    const double scale = CalcScreenScale();
    const wxSize size = GetSize();
    const int side = ScaleInt(kButtonDesign, scale);
    // Spec refers to the member pointer itself, so the assignment in the loop fills m_answer and
    // m_reject.
    struct Spec {
        ODBmpButton*& button;
        const wxString& icon;
        const wxString& pressed;
        wxPoint position;
        void (CallDlg::*handler)(wxCommandEvent&);
    };
    // At scale 1 in a frame of 490 by 604, reject covers x 95 to 235 and answer 255 to 395. Both
    // keep 95 to their side of the card and start at y 424.
    const Spec specs[] = {
        {m_answer, kAnswer, kAnswerPressed,
         wxPoint(size.x - ScaleInt(235, scale), size.y - ScaleInt(180, scale)), &CallDlg::OnAnswer},
        {m_reject, kReject, kRejectPressed, wxPoint(ScaleInt(95, scale), size.y - ScaleInt(180, scale)),
         &CallDlg::OnReject},
    };
    for (const Spec& spec : specs) {
        spec.button = new ODBmpButton(wxNullBitmap, wxNullBitmap, wxEmptyString, false, false);
        // Picture has to report a size, but a button keeps its fixed square whatever its bitmap
        // measures.
        wxSize unused;
        spec.button->SetBitmap(Picture(spec.icon, kButtonDesign, unused), wxTOP);
        spec.button->SetPreesedBitmap(Picture(spec.pressed, kButtonDesign, unused));
        // As a child window the button is destroyed by this frame; m_answer and m_reject do not
        // own it.
        spec.button->Create(this, wxID_ANY, spec.position, wxSize(side, side), wxBORDER_NONE | wxTAB_TRAVERSAL);
        spec.button->Bind(wxEVT_BUTTON, spec.handler, this);
        spec.button->Show();
    }
}

// The measuring depends on the window's font, so call this only after PostCreation has set it. At
// scale 1 the limit of 430 leaves 30 on either side of a card 490 wide.
std::vector<wxString> CallDlg::NameLines() {
    TextWrap wrap(false);
    wrap.Wrap(this, m_inviter, ScaleInt(kNameWidthDesign, CalcScreenScale()));
    return wrap.GetWrapped();
}

wxBitmap CallDlg::DrawContent() {
    const wxSize size = GetSize();
    const std::vector<wxString> lines = NameLines();
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        const double scale = CalcScreenScale();
        const int w = size.x;
        gc.SetBrush(*wxWHITE_BRUSH);
        gc.SetPen(*wxLIGHT_GREY_PEN);
        // One less than the size, because an outline at x = w or y = size.y would fall outside the
        // bitmap.
        gc.DrawRoundedRectangle(0, 0, w - 1, size.y - 1, VTStyle::radius_default);

        const wxSize logoSize = m_logoSize;
        const int margin = ScaleInt(20, scale);
        if (m_logo.IsOk()) {
            gc.DrawBitmap(m_logo, margin, margin, logoSize.x, logoSize.y);
        }
        wxDouble tw = 0;
        wxDouble th = 0;
        const wxString title = _("Qinmarlo会议");
        gc.SetFont(LineFont(), VTStyle::text_secondary);
        gc.GetTextExtent(title, &tw, &th);
        // Placed by m_logoSize even when the logo is missing. With a logo 40 high and text 24 high
        // at scale 1, y is 20 + (40 - 24) / 2 = 28.
        gc.DrawText(title, margin + logoSize.x + ScaleInt(6, scale),
                    margin + static_cast<int>((logoSize.y - th) / 2));

        const wxSize avatarSize = m_avatarSize;
        double y = ScaleInt(140, scale);
        if (m_avatar.IsOk()) {
            gc.DrawBitmap(m_avatar, (w - avatarSize.x) / 2, y, avatarSize.x, avatarSize.y);
        }
        // From here y is a running position. At scale 1 with an avatar 80 high the name starts at
        // 140 + 80 + 20 = 240.
        y += avatarSize.y + ScaleInt(20, scale);

        gc.SetFont(NameFont(), VTStyle::text_secondary);
        for (const wxString& line : lines) {
            gc.GetTextExtent(line, &tw, &th);
            gc.DrawText(line, static_cast<int>((w - tw) / 2), y);
            y = static_cast<int>(y + ScaleInt(10, scale) + th);
        }

        const wxString invitation = _("邀请你加入远程会议");
        gc.SetFont(LineFont(), VTStyle::text_secondary);
        gc.GetTextExtent(invitation, &tw, &th);
        gc.DrawText(invitation, static_cast<int>((w - tw) / 2), y);
    });
}

// The handler neither stops the ring tone nor closes the frame: with an exit function that
// returns, the card stays open and keeps ringing.
void CallDlg::OnAnswer(wxCommandEvent&) {
    m_exit(ANSWER);
}

void CallDlg::OnReject(wxCommandEvent&) {
    m_exit(REJECT);
}

}  // namespace Veltrano
