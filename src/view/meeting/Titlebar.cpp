/*
 * Paints a clock, a label and the invitation code in one popup bar and places a lock button behind
 * them. AdjustSize measures the texts and sets the button's position and the bar's width;
 * DrawContent then walks the same gaps and fonts, so a change to one must be made in the other. A
 * timer redraws the bar while it is shown, and the clock text is computed afresh at each drawing.
 * The lock's tooltip is made on demand and reused.
 */
#include "view/meeting/Titlebar.h"

#include <wx/dcclient.h>
#include <wx/log.h>

#include "util/Log.h"
#include "view/widget/ResourcePath.h"
#include "view/widget/Style.h"
#include "view/Translate.h"

namespace Veltrano {
namespace Fenwyr {

namespace {

constexpr int CLOCK_INTERVAL_MS = 1000;
constexpr int LOCK_TIP_TIMEOUT_MS = 3000;

// Shared by measuring and drawing, so the width reserved for the code is the width it takes.
wxFont CodeFont() {
    return VTStyle::number_font_large.Bold();
}

// The bar's body: black, slightly translucent. The lock button, a child that paints its
// parent's background under its picture, paints this too, so the lock stands on the bar.
wxColour BodyColour() {
    return wxColour(0, 0, 0, static_cast<unsigned char>(255 * VTStyle::alpha_most));
}

}  // namespace

Titlebar::Titlebar(wxWindow* parent, int /*width*/, int height)
    : m_startTime(wxDateTime::Now()), m_height(height) {
    m_lockBtn = new ODBmpButton(wxNullBitmap, wxNullBitmap, wxEmptyString);
    Bind(wxEVT_SHOW, &Titlebar::OnShow, this);
    m_timer.Bind(wxEVT_TIMER, &Titlebar::OnTimer, this);
    m_lockBtn->Bind(wxEVT_BUTTON, &Titlebar::OnClickLock, this);
    Create(parent, wxBORDER_NONE);
    SetBackgroundColour(BodyColour());
    SetSize(Style::TITLEBAR_SIZE.x, height);
    // The button object exists from the start of the constructor, but its window can only be
    // created once the bar itself has one to be its parent.
    m_lockBtn->Create(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    const wxBitmap lock = LoadScaledBitmap(RES_MEETING_LOCKED_PNG);
    m_lockBtn->SetBitmap(lock, wxUP);
    // The button is as large as its picture, at most the bar's height less the margins.
    const int side = height - 2 * VTStyle::padding_almost_none;
    wxSize lockSize = lock.IsOk() ? lock.GetSize() : wxSize(side, side);
    // DecTo limits width and height separately: with a side of 32, a 48 x 24 picture gives a 32 x
    // 24 button, and a 24 x 24 one keeps its size.
    lockSize.DecTo(wxSize(side, side));
    m_lockBtn->SetSize(lockSize);
    m_lockBtn->Draw();
    // Comes after the button has its size, because the bar's width includes the button's.
    AdjustSize();
    VLOG_DEBUG("this =  0x%p", static_cast<void*>(this));
}

Titlebar::~Titlebar() {
    // The handlers are removed before the members and base classes go, so no late show event or
    // tick reaches a half-destroyed bar.
    Unbind(wxEVT_SHOW, &Titlebar::OnShow, this);
    m_timer.Unbind(wxEVT_TIMER, &Titlebar::OnTimer, this);
    m_timer.Stop();
    if (m_lockTip) {
        m_lockTip->Destroy();
    }
}

wxString Titlebar::FormatInviteCode(const wxString& code) {
    wxString shown = code;
    // "12345678901" becomes "12345678 901" and "12345678" becomes "1234 5678"; 9 or 10 characters
    // stay as they are. The lower bound of 4 keeps the insert position inside the string.
    if (shown.length() == 11) {
        shown.insert(8, " ");
    } else if (shown.length() < 9 && shown.length() >= 4) {
        shown.insert(4, " ");
    }
    return shown;
}

wxString Titlebar::FormatClock(const wxDateTime& start, const wxDateTime& now) {
    // Validity is tested first because wxDateTime must not be compared while invalid. An empty
    // time span formats as zeros.
    if (!start.IsValid() || !now.IsValid() || now < start) {
        return wxTimeSpan().Format();
    }
    return (now - start).Format();
}

void Titlebar::SetInviteCode(const wxString& code) {
    // The code is stored before AdjustSize, which measures it, and the drawing comes last so that
    // it uses the new size.
    m_inviteCode = FormatInviteCode(code);
    AdjustSize();
    Draw();
}

void Titlebar::OnLocked(bool locked) {
    m_lockBtn->Show(locked);
}

void Titlebar::SetStartTime(long long startMs) {
    if (startMs == -1) {
        m_startTime = wxDefaultDateTime;
        return;
    }
    // Dividing first drops the milliseconds: 1700000000999 becomes 1700000000000.
    m_startTime = wxDateTime(wxLongLong(startMs / 1000 * 1000));
}

void Titlebar::AdjustSize() {
    wxClientDC dc(this);
    dc.SetFont(VTStyle::number_font_large);
    // A fixed sample text stands for the clock, so the bar does not change its width with the
    // ticks.
    int x = VTStyle::padding_middle + dc.GetTextExtent("00:00:00").x + VTStyle::padding_less;
    dc.SetFont(VTStyle::font_large);
    // The same gap between label and code as DrawContent leaves, so the lock never touches the
    // code's last digit.
    x += dc.GetTextExtent(_("邀请码")).x + VTStyle::padding_less;
    dc.SetFont(CodeFont());
    x += dc.GetTextExtent(m_inviteCode).x + VTStyle::padding_almost_none;
    m_lockBtn->Move(x, VTStyle::padding_almost_none);
    // The extra height makes room for the slant. With x = 300, a button 24 wide, a margin of 4 and
    // a height of 40 the bar is 368 wide; its lower edge ends at 368 - 40 = 328, just where the
    // button and its margin end.
    SetSize(x + m_lockBtn->GetSize().x + VTStyle::padding_almost_none + m_height, m_height);
}

wxBitmap Titlebar::DrawContent() {
    const wxSize size = GetSize();
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        const int w = size.x, h = size.y;
        wxGraphicsPath path = gc.CreatePath();
        path.MoveToPoint(0, 0);
        path.AddLineToPoint(w, 0);
        path.AddLineToPoint(w - h, h - 1);
        path.AddLineToPoint(0, h - 1);
        path.CloseSubpath();
        gc.SetBrush(wxBrush(BodyColour()));
        const wxColour active = VTStyle::color_active;
        gc.SetPen(wxPen(wxColour(active.Red(), active.Green(), active.Blue(),
                                 static_cast<unsigned char>(255 * VTStyle::alpha_much)),
                        1));
        gc.DrawPath(path);

        double tw = 0, th = 0;
        gc.SetFont(VTStyle::number_font_large, *wxWHITE);
        // The time is read anew instead of counted up, so late or missed ticks do not make the
        // clock drift.
        const wxString clock = FormatClock(m_startTime, wxDateTime::Now());
        gc.GetTextExtent(clock, &tw, &th);
        int x = VTStyle::padding_middle;
        gc.DrawText(clock, x, (h - th) / 2);
        x += static_cast<int>(tw) + VTStyle::padding_less;

        gc.SetFont(VTStyle::font_large, *wxWHITE);
        const wxString label = _("邀请码");
        gc.GetTextExtent(label, &tw, &th);
        gc.DrawText(label, x, (h - th) / 2);
        x += static_cast<int>(tw) + VTStyle::padding_less;

        gc.SetFont(CodeFont(), *wxWHITE);
        gc.GetTextExtent(m_inviteCode, &tw, &th);
        gc.DrawText(m_inviteCode, x, (h - th) / 2);
    });
}

void Titlebar::OnShow(wxShowEvent& event) {
    if (event.IsShown()) {
        // A hidden bar needs no redraws, so the timer runs only between show and hide.
        m_timer.Start(CLOCK_INTERVAL_MS);
    } else {
        m_timer.Stop();
    }
    event.Skip();
}

void Titlebar::OnTimer(wxTimerEvent&) {
    Draw();
}

void Titlebar::OnClickLock(wxCommandEvent&) {
    // Also true again if the tooltip was destroyed meanwhile, since the weak reference is then
    // null; a new one is made.
    if (!m_lockTip) {
        const double s = CalcScreenScale();
        // 142 is half of 284, so the fourth value stays at the middle of the width: at a scale of
        // 1.5 they are 213 and 426.
        m_lockTip = new TooltipPopup(this, static_cast<int>(284 * s), static_cast<int>(94 * s), wxUP,
                                     static_cast<int>(142 * s), LOCK_TIP_TIMEOUT_MS, false);
        m_lockTip->SetFont(VTStyle::font_middle);
        m_lockTip->SetBackgroundColour(VTStyle::color_deep);
        m_lockTip->SetForegroundColour(*wxWHITE);
        m_lockTip->SetLabel(_("会议已锁定，只有主持人能呼叫/邀请") + "\n" + _("参会人加入会议"));
    }
    m_lockTip->ShowFor(m_lockBtn);
}

}  // namespace Fenwyr
}  // namespace Veltrano
