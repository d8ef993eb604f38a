#pragma once

#include <vector>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

namespace Veltrano {

class Toast;

namespace Fenwyr {

class StaticVideoBoxImpl;

// The meeting screen's frame on the second display: borderless, black, over the whole of
// that display, with the second display's large video box filling it and two toasts of its
// own: one in its centre (the hints meant for the second display) and one at its bottom,
// which, like the frame's display-change and hide handlers, nothing uses yet (the main
// frame's counterparts serve one display). The meeting panel makes it
// the first time a second display is used, keeps it at that display's geometry, hides it
// while one display is used (the video stream controller may still hold its box until the
// application tells it otherwise) and deletes it with itself. GUI thread only.
class SecondFrame : public wxFrame {
public:
    // `parent` is the meeting panel; the frame floats on the panel's frame.
    SecondFrame(wxWindow* parent, const wxRect& geometry);

    StaticVideoBoxImpl* GetVideoBox() const { return m_box; }
    // Places the frame (and its box) over `geometry`.
    void Place(const wxRect& geometry);

    // Lines under a picture in the centre of the frame, for 3.5 s.
    void ShowCenterToast(const std::vector<wxString>& lines, const wxBitmap& icon);
    Toast* GetCenterToast() const { return m_centerToast; }
    // One line at the bottom of the frame, for 3.5 s; HideBottomToast takes it away sooner.
    void ShowBottomToast(const wxString& text);
    void HideBottomToast();
    Toast* GetBottomToast() const { return m_bottomToast; }
    // The text shortened in the middle to fit `width` pixels in the centre toast's font.
    wxString EllpisizeForCenterToast(const wxString& text, int width) const;
    // X11 window ids of the toasts, for the engine to leave out of a screen share.
    unsigned long CenterToastHandle() const;
    unsigned long BottomToastHandle() const;

    // Handlers for the owner to bind: a change of the displays asks the application to check
    // them (a DisplayMayChangeEvent), and a hide request hides the frame.
    void OnDisplayMonitor();
    void OnHide();

private:
    StaticVideoBoxImpl* m_box = nullptr;
    Toast* m_centerToast = nullptr;
    Toast* m_bottomToast = nullptr;
};

}  // namespace Fenwyr
}  // namespace Veltrano
