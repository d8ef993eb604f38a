#pragma once

#include <vector>

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/popupwin.h>
#include <wx/timer.h>

#include "view/widget/Animation.h"
#include "view/widget/OwnerDrawWindow.h"

namespace Veltrano {

// `text` shortened in the middle (with "...") to fit `width` pixels in `font`, for a toast's
// line; measured without a window, so it works before the toast was ever shown.
wxString EllipsizeMiddle(const wxString& text, const wxFont& font, int width);

// A transient rounded message floating over its parent: one line with a still icon or an
// animated spinner at its left (sized to its text), or several lines under an icon drawn into
// the size the owner gave the toast. It hides itself after the given time; hiding, from
// anywhere, stops its timers. It takes no input: clicks and double-clicks fall through to what
// lies below (a double-click on a focused video while its hint shows). Construct it after
// Style::Init (it reads the bottom margin).
class Toast : public OwnerDrawWindow<wxPopupWindow> {
public:
    Toast();
    ~Toast() override;

    // A borderless popup child of `parent` (which must exist), created hidden.
    bool Create(wxWindow* parent);

    // One line with a still icon: side wxALL centres the toast on the parent, any other side
    // puts it at the bottom.
    void ShowMessage(const wxString& text, wxDirection side, wxFont font, const wxBitmap& icon, wxColour textColour,
                     wxColour backgroundColour, int durationMs);
    // One line with a spinner, whose reference the toast takes over; durationMs -1 keeps the
    // toast up until its owner hides it. A spinner that is null or has no frames shows the
    // text alone.
    void ShowMessage(const wxString& text, wxDirection side, Animation* spinner, wxFont font, wxColour textColour,
                     wxColour backgroundColour, int durationMs);
    // Several lines under an icon, centred on the parent. No lines: nothing is shown.
    void ShowMessage(const std::vector<wxString>& lines, const wxBitmap& icon, const wxFont& font,
                     wxColour textColour, wxColour backgroundColour, int durationMs);
    // Several lines under an icon, placed from an origin (only its x counts).
    void ShowMessage(const std::vector<wxString>& lines, const wxBitmap& icon, const wxFont& font,
                     const wxPoint& origin, wxColour textColour, wxColour backgroundColour, int durationMs);

    wxBitmap DrawContent() override;
    // The part of DrawContent() in `area` (the spinner's frames are shown from it).
    wxBitmap DrawArea(const wxRect& area) override;
    // The one line shown last.
    const wxString& Text() const { return m_text; }

    // x of a several-lines toast of width `width` placed from an origin at `originX`.
    static int OriginX(int originX, int width);

protected:
    // The empty input shape takes effect on the realized window.
    void GTKHandleRealized() override;

    wxTimer m_hideTimer;
    wxTimer m_animTimer;
    bool m_singleLine = false;
    int m_bottomMargin;
    std::vector<wxString> m_lines;
    wxString m_text;
    wxBitmap m_icon;
    Animation* m_animation = nullptr;
    int m_frame = 0;
    // The looks of the spinner's area, frame by frame, kept while the same line shows at the
    // same size.
    std::vector<wxGraphicsBitmap> m_spinnerLooks;
    wxSize m_spinnerLooksSize;
    int m_minWidth;
    int m_minHeight;

private:
    void Start(bool singleLine, const wxFont& font, const wxColour& textColour, const wxColour& backgroundColour);
    void DropSpinner();
    bool HasSpinner() const;
    bool ShowLines(const std::vector<wxString>& lines, const wxBitmap& icon, const wxFont& font,
                   const wxColour& textColour, const wxColour& backgroundColour);
    void ShowAndTime(int durationMs);
    void StartFrameTimer();
    // Where the spinner's current frame is drawn.
    wxRect SpinnerRect() const;
    wxSize TextExtent(const wxString& text) const;
    void OnShown(wxShowEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnAnimate(wxTimerEvent& event);
};

}  // namespace Veltrano
