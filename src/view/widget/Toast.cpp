/*
 * Shows a short message in a popup over its parent, as one line with an icon or spinner or as
 * several lines under an icon. A ShowMessage call first runs Start, which clears timers, spinner
 * and frame left from the last message, then stores the new content, sizes or places the popup,
 * draws it and shows it. From there two one-shot timers take over: one hides the toast, the other
 * steps the spinner and rearms itself. The drawing code reads only the stored fields, so they must
 * be set before Draw is called.
 */
#include "view/widget/Toast.h"

#include <algorithm>
#include <memory>

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/log.h>

#include "util/Log.h"
#include "view/widget/Style.h"
#include "view/widget/VideoRenderParts.h"

namespace Veltrano {

// The device context needs a bitmap selected before it can measure text; one pixel is enough,
// since nothing is drawn on it.
wxString EllipsizeMiddle(const wxString& text, const wxFont& font, int width) {
    wxBitmap canvas(1, 1);
    wxMemoryDC dc(canvas);
    dc.SetFont(font);
    return wxControl::Ellipsize(text, dc, wxELLIPSIZE_MIDDLE, width);
}

// Each timer is its own event owner, so its ticks reach only the handler bound on it, and the two
// need no ids to be told apart. The minimum size follows the screen scale with fractions cut off:
// at a scale of 1.25 it is 307 by 60.
Toast::Toast()
    : m_bottomMargin(Fenwyr::Style::TOAST_BOTTOM_MARGIN),
      m_minWidth(static_cast<int>(246 * CalcScreenScale())),
      m_minHeight(static_cast<int>(48 * CalcScreenScale())) {
    m_hideTimer.SetOwner(&m_hideTimer);
    m_hideTimer.Bind(wxEVT_TIMER, &Toast::OnTimer, this);
    m_animTimer.SetOwner(&m_animTimer);
    m_animTimer.Bind(wxEVT_TIMER, &Toast::OnAnimate, this);
    Bind(wxEVT_SHOW, &Toast::OnShown, this);
}

Toast::~Toast() {
    m_hideTimer.Stop();
    m_animTimer.Stop();
    // Without a native widget Create never succeeded, so there is nothing to hide.
    if (m_widget) {
        Hide();
    }
    DropSpinner();
}

bool Toast::Create(wxWindow* parent) {
    wxCHECK_MSG(parent, false, "parent");
    VLOG_DEBUG("Toast 0x%p", static_cast<void*>(this));
    const bool created = OwnerDrawWindow<wxPopupWindow>::Create(parent, wxBORDER_NONE);
    if (created && m_widget) {
        PassInputThrough(m_widget);
    }
    return created;
}

void Toast::GTKHandleRealized() {
    OwnerDrawWindow<wxPopupWindow>::GTKHandleRealized();
    PassInputThrough(m_widget);
}

// The toast's centre lands at one and a half times a non-negative origin, or at half of a negative
// one. For width 60, an origin of 100 gives 150 - 30 = 120, and an origin of -100 gives -50 - 30 =
// -80.
int Toast::OriginX(int originX, int width) {
    return originX >= 0 ? 3 * originX / 2 - width / 2 : originX / 2 - width / 2;
}

// Gives back the one reference the toast holds. The kept looks go with it, because they are
// indexed by frame number and would otherwise be presented for the next spinner's frames.
void Toast::DropSpinner() {
    m_spinnerLooks.clear();
    if (m_animation) {
        m_animation->DecRef();
        m_animation = nullptr;
    }
}

bool Toast::HasSpinner() const {
    return m_animation && m_animation->IsOk() && m_animation->GetFrameCount() > 0;
}

// Comes first in every ShowMessage. The timers stop before the spinner is dropped, so that no tick
// steps a released animation or hides the new message on the old one's schedule. The font has to
// be set here, before TextExtent measures with it.
void Toast::Start(bool singleLine, const wxFont& font, const wxColour& textColour, const wxColour& backgroundColour) {
    m_hideTimer.Stop();
    m_animTimer.Stop();
    SetFrameSync(true);
    DropSpinner();
    m_frame = 0;
    m_singleLine = singleLine;
    SetFont(font);
    SetBackgroundColour(backgroundColour);
    SetForegroundColour(textColour);
}

// Measures in the window's current font, so it is right only after Start. The const_cast is there
// because the device context takes a non-const window.
wxSize Toast::TextExtent(const wxString& text) const {
    wxWindowDC dc(const_cast<Toast*>(this));
    dc.SetFont(GetFont());
    return dc.GetTextExtent(text);
}

void Toast::ShowAndTime(int durationMs) {
    // A toast on show renders at once; one shown already renders at its next frame, so that
    // a burst of messages (members joining one after another) renders the last one only.
    if (IsShown()) {
        DrawSoon();
    } else {
        Draw();
    }
    // Start has already stopped the hide timer, so a negative duration leaves the toast up until
    // something else hides it.
    Show();
    // A negative duration would restart the timer with an old interval: no timer then.
    if (durationMs >= 0) {
        m_hideTimer.StartOnce(durationMs);
    }
}

void Toast::ShowMessage(const wxString& text, wxDirection side, wxFont font, const wxBitmap& icon,
                        wxColour textColour, wxColour backgroundColour, int durationMs) {
    Start(true, font, textColour, backgroundColour);
    m_text = text;
    m_icon = icon;
    const int P = VTStyle::padding_almost_none;
    const wxSize text_ = TextExtent(text);
    const wxSize iconSize = icon.IsOk() ? icon.GetSize() : wxSize(0, 0);
    // The three paddings stand for the left edge, the gap and the right edge. Short texts still
    // get the minimum width, and the same holds for the height below.
    const int W = std::max(iconSize.x + text_.x + 3 * P, m_minWidth);
    const int H = std::max(std::max(iconSize.y, text_.y) + 2 * P, m_minHeight);
    SetSize(W, H);
    wxWindow* parent = GetParent();
    const wxPoint origin = parent->GetScreenPosition();
    const wxSize size = parent->GetSize();
    const int x = origin.x + (size.x - W) / 2;
    // The margin runs from the parent's bottom edge to the top of the toast, not to its bottom: a
    // parent at y 100 with height 600 and a margin of 80 gives 620.
    const int y = side == wxALL ? origin.y + (size.y - H) / 2 : origin.y + size.y - m_bottomMargin;
    Move(x, y);
    ShowAndTime(durationMs);
}

void Toast::ShowMessage(const wxString& text, wxDirection side, Animation* spinner, wxFont font, wxColour textColour,
                        wxColour backgroundColour, int durationMs) {
    Start(true, font, textColour, backgroundColour);
    m_animation = spinner;
    // Ownership has passed by now, so even a spinner that cannot be used is released here and not
    // by the caller. Past this point a non-null m_animation has at least one frame.
    if (!HasSpinner()) {
        // A spinner that did not load: the text alone.
        DropSpinner();
    }
    m_text = text;
    const wxSize spinnerSize = m_animation ? m_animation->GetSize() : wxSize(0, 0);
    const wxSize text_ = TextExtent(text);
    const int W = std::max(spinnerSize.x + 2 * VTStyle::padding_more + VTStyle::padding_default + text_.x, m_minWidth);
    const int H = std::max(std::max(text_.y, spinnerSize.y) + 2 * VTStyle::padding_twelve, m_minHeight);
    SetSize(W, H);
    Draw();
    wxWindow* parent = GetParent();
    if (side == wxALL) {
        // The parent's window position, as the toast has always been placed.
        const wxPoint origin = parent->GetPosition();
        const wxSize size = parent->GetSize();
        Move(origin.x + size.x / 2 - W / 2, origin.y + size.y / 2 - H / 2);
    } else {
        // The 0 is only a placeholder, as Centre then sets x and leaves y alone.
        Move(0, parent->GetClientSize().y - m_bottomMargin);
        Centre(wxHORIZONTAL);
    }
    Show();
    if (m_animation) {
        // Frame sync stays off only while a spinner runs; Start and OnShown turn it back on.
        SetFrameSync(false);
        StartFrameTimer();
    }
    if (durationMs >= 0) {  // -1: up until the owner hides it
        m_hideTimer.StartOnce(durationMs);
    }
}

// Stores the lines and reports whether there is anything to show. It computes no size, so callers
// place the toast by the size it already has.
bool Toast::ShowLines(const std::vector<wxString>& lines, const wxBitmap& icon, const wxFont& font,
                      const wxColour& textColour, const wxColour& backgroundColour) {
    Start(false, font, textColour, backgroundColour);
    m_lines = lines;
    m_icon = icon;
    if (lines.empty()) {
        // Nothing to say: the toast stays hidden.
        Hide();
        return false;
    }
    return true;
}

void Toast::ShowMessage(const std::vector<wxString>& lines, const wxBitmap& icon, const wxFont& font,
                        wxColour textColour, wxColour backgroundColour, int durationMs) {
    if (!ShowLines(lines, icon, font, textColour, backgroundColour)) {
        return;
    }
    const wxSize own = GetSize();
    const wxPoint origin = GetParent()->GetPosition();
    const wxSize size = GetParent()->GetSize();
    // A 300 by 200 toast on an 800 by 600 parent at (100, 50) goes to (350, 250).
    Move(origin.x + size.x / 2 - own.x / 2, origin.y + size.y / 2 - own.y / 2);
    ShowAndTime(durationMs);
}

void Toast::ShowMessage(const std::vector<wxString>& lines, const wxBitmap& icon, const wxFont& font,
                        const wxPoint& origin, wxColour textColour, wxColour backgroundColour, int durationMs) {
    if (!ShowLines(lines, icon, font, textColour, backgroundColour)) {
        return;
    }
    // Only x matters in this move; the vertical Centre that follows replaces y.
    Move(OriginX(origin.x, GetSize().x), GetPosition().y);
    Centre(wxVERTICAL);
    ShowAndTime(durationMs);
}

// Renders the current message from the stored fields. An empty window size falls back to 10 by 10,
// so that there is always a valid bitmap size to render into.
wxBitmap Toast::DrawContent() {
    wxSize size = GetSize();
    if (size.x <= 0 || size.y <= 0) {
        size = wxSize(10, 10);
    }
    const int W = size.x, H = size.y;
    const int P = VTStyle::padding_almost_none;
    return RenderTransparent(size, [&](wxGraphicsContext& gc) {
        const wxColour text = GetForegroundColour();
        gc.SetBrush(wxBrush(GetBackgroundColour()));
        gc.SetPen(wxPen(wxColour(text.Red(), text.Green(), text.Blue(),
                                 static_cast<unsigned char>(static_cast<int>(255 * VTStyle::alpha_little))),
                        1));
        // One pixel less each way keeps the one-pixel outline inside the bitmap.
        gc.DrawRoundedRectangle(0, 0, W - 1, H - 1, VTStyle::radius_default);
        gc.SetFont(GetFont(), text);

        if (m_singleLine) {
            // A usable spinner takes precedence over the icon.
            if (m_animation && m_animation->IsOk()) {
                const wxImage frame = m_animation->GetFrame(m_frame);
                const wxRect place = SpinnerRect();
                if (frame.IsOk()) {
                    gc.DrawBitmap(wxBitmap(frame), place.x, place.y, place.width, place.height);
                }
            } else if (m_icon.IsOk()) {
                gc.DrawBitmap(m_icon, P, (H - m_icon.GetHeight()) / 2, m_icon.GetWidth(), m_icon.GetHeight());
            }
            double tw = 0, th = 0;
            gc.GetTextExtent(m_text, &tw, &th);
            gc.DrawText(m_text, (W - tw) / 2, (H - th) / 2);
        } else if (!m_lines.empty()) {
            const int n = static_cast<int>(m_lines.size());
            double lw = 0, lh = 0;
            gc.GetTextExtent(m_lines.front(), &lw, &lh);
            // A missing icon counts as height -1, as the block has always been laid out.
            const int bh = m_icon.IsOk() ? m_icon.GetHeight() : -1;
            // Height of icon, gap, lines and the spaces between them; half of what is left goes
            // above. If padding_more were 16 and P 4, a 40-pixel icon with three 20-pixel lines
            // would make 124, so in a height of 200 the icon starts at 38 and the first line at
            // 94.
            const double block = bh + VTStyle::padding_more + n * lh + (n - 1) * P;
            double y = (H - block) / 2;
            if (m_icon.IsOk()) {
                gc.DrawBitmap(m_icon, (W - m_icon.GetWidth()) / 2, y, m_icon.GetWidth(), bh);
                y += bh + VTStyle::padding_more;
            }
            for (const wxString& line : m_lines) {
                double tw = 0, th = 0;
                gc.GetTextExtent(line, &tw, &th);
                gc.DrawText(line, (W - tw) / 2, y);
                y += th + P;
            }
        }
    });
}

wxBitmap Toast::DrawArea(const wxRect& area) {
    // A toast is small: its whole look is rendered, and the area taken from it.
    const wxBitmap whole = DrawContent();
    // The area must lie wholly inside the bitmap, as GetSubBitmap requires; otherwise the caller
    // gets a null bitmap to test for.
    if (!whole.IsOk() || !wxRect(whole.GetSize()).Contains(area)) {
        return wxNullBitmap;
    }
    return whole.GetSubBitmap(area);
}

// DrawContent places the frame by this same rectangle, so the area refreshed on a tick is exactly
// where the frame is drawn. Its size is that of the current frame, so it can change from frame to
// frame.
wxRect Toast::SpinnerRect() const {
    if (!m_animation || !m_animation->IsOk() || m_animation->GetFrameCount() == 0) {
        return wxRect();
    }
    const wxSize frameSize = m_animation->GetFrameSize(m_frame);
    return wxRect(wxPoint(VTStyle::padding_more, (GetSize().y - frameSize.y) / 2), frameSize);
}

void Toast::OnShown(wxShowEvent& event) {
    // Skipping lets other handlers see the event too.
    event.Skip();
    if (!event.IsShown()) {
        m_hideTimer.Stop();
        m_animTimer.Stop();
        SetFrameSync(true);
    }
}

// Hiding raises the show event, and OnShown then stops the spinner's timer as well.
void Toast::OnTimer(wxTimerEvent&) {
    HideWithEffect(wxSHOW_EFFECT_BLEND, 50);
}

void Toast::OnAnimate(wxTimerEvent&) {
    // This also guarantees a count above zero for the modulo below. With 8 frames, frame 7 is
    // followed by frame 0.
    if (!HasSpinner()) {
        return;
    }
    const unsigned int count = m_animation->GetFrameCount();
    m_frame = (m_frame + 1) % static_cast<int>(count);
    // The line and the toast stay as they are: only the spinner's area changes, and each of its
    // looks is rendered once.
    if (GetSize() != m_spinnerLooksSize) {
        m_spinnerLooks.clear();
        m_spinnerLooksSize = GetSize();
    }
    // When the spinner's area cannot be presented alone, the whole toast is drawn instead.
    if (!PresentKeptLook(SpinnerRect(), m_spinnerLooks, m_frame, count)) {
        Draw();
    }
    StartFrameTimer();
}

// Needs a non-null m_animation. The timer is one-shot because each frame has its own delay: 40
// stays 40, while 0 or -1 becomes 1 ms.
void Toast::StartFrameTimer() {
    // A frame without a delay (or "forever") still moves on.
    m_animTimer.StartOnce(std::max(m_animation->GetDelay(m_frame), 1));
}

}  // namespace Veltrano
