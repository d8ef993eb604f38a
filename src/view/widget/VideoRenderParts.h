#pragma once

#include <functional>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "view/widget/OwnerDrawWindow.h"

namespace Veltrano {

// The strips over a video tile: passive top-level frames (so they can stand above the
// engine's native window), always borderless, floating on the tile and out of the task bar.
// They take no input: clicks fall through to what lies below (the tile, a box's buttons).
// The tile sets their fields directly and then calls DrawSoon().
// Gives the top-level widget and its window an empty input shape.
void PassInputThrough(GtkWidget* widget);

template <class Self>
class VideoRenderStrip : public OwnerDrawWindow<wxFrame> {
public:
    // A new size shows a new image as soon as the current event is handled.
    VideoRenderStrip() {
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            event.Skip();
            DrawSoon();
        });
    }

    // Renders the strip anew once the current event has been handled: the changes a tile
    // makes in one go (made, named, placed and shown with a page of tiles) cost one rendering
    // instead of one each (a gallery page change rendered each footer six times).
    void DrawSoon() {
        if (m_drawQueued) {
            return;
        }
        m_drawQueued = true;
        this->CallAfter([this] {
            m_drawQueued = false;
            this->Draw();
        });
    }

    // The style and name arguments are not used.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style = 0,
                const wxString& name = wxString()) {
        (void)style;
        (void)name;
        const bool created = OwnerDrawWindow<wxFrame>::Create(
            parent, id, wxString(), pos, size, wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW,
            wxString(wxFrameNameStr));
        if (created && m_widget) {
            PassInputThrough(m_widget);
            DrawSoon();
        }
        return created;
    }

protected:
    // The shape takes effect on the realized window (GTK drops a shape set before).
    void GTKHandleRealized() override {
        OwnerDrawWindow<wxFrame>::GTKHandleRealized();
        PassInputThrough(m_widget);
    }

private:
    bool m_drawQueued = false;
};

// Header strip: from the right edge leftwards the name, the host mark, the microphone and
// the network badge, each centred vertically.
class VideoRenderHeader : public VideoRenderStrip<VideoRenderHeader> {
public:
    wxBitmap DrawContent() override;

    wxString m_name;
    wxBitmap m_hostIcon;
    wxBitmap m_micIcon;
    wxBitmap m_networkIcon;
};

// Footer strip: the host mark and the name from the left edge, the name shortened in the
// middle to the width limit (or a default that depends on the host mark).
class VideoRenderFooter : public VideoRenderStrip<VideoRenderFooter> {
public:
    wxBitmap DrawContent() override;
    // The name as drawn: shortened with an ellipsis in the middle to the width limit.
    wxString ShownName();

    wxString m_name;
    wxBitmap m_hostIcon;
    unsigned m_nameMaxWidth = 0;
};

// The avatar part: covers the video while the camera is off; a round picture at the centre
// and under it the host mark and the name, centred together. Every mouse event, double
// clicks included, travels on to the tile.
class VideoRenderAvatar : public wxPanel {
public:
    // Makes a round picture of diameter `diameter` on `background` from an image file; an
    // invalid bitmap when the file does not load. Tests count loads through it.
    using Loader = std::function<wxBitmap(const wxString& path, int diameter, const wxColour& background)>;

    VideoRenderAvatar();

    void SetDefaultAvatar(const wxString& path);
    // A file, or a web address (http or https) that the web picture source turns into a
    // picture once it has it. True when the picture was made anew.
    bool SetAvatar(const wxString& path);
    void SetDiam(int diameter);
    bool SetBackgroundColour(const wxColour& colour) override;
    // Remakes both pictures from their paths.
    void UpdateImg();

    void SetLoader(Loader loader) { m_loader = std::move(loader); }
    // The standard loader: the file through wxImage (a web address through the web picture
    // source), cut round by GenerateAvatar.
    static wxBitmap LoadRound(const wxString& path, int diameter, const wxColour& background);

    // Where pictures named by a web address come from: the program's avatar cache, which
    // downloads what it does not hold yet and announces it. Without a source, or while the
    // source has no picture for the address, there is none. GUI thread; set at start-up.
    using WebPictureSource = std::function<wxBitmap(const std::string& url)>;
    static void SetWebPictureSource(WebPictureSource source);
    // Lets go of the round pictures made from web avatars, and of the avatars' pictures they
    // hold: after a meeting, as the avatar cache lets go of its older avatars.
    static void ForgetWebRounds();
    static bool IsWebAddress(const wxString& path);

    wxString GetAvatarPath() const { return m_avatarPath; }
    wxString GetDefaultAvatarPath() const { return m_defaultPath; }
    int GetDiam() const { return m_diam; }

    wxString m_name;
    wxBitmap m_hostIcon;
    wxBitmap m_backgroundPicture;

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnMouseCaptureLost(wxMouseCaptureLostEvent& event);
    wxBitmap Load(const wxString& path);

    Loader m_loader;
    wxString m_avatarPath;
    wxString m_defaultPath;
    wxBitmap m_avatarPicture;
    wxBitmap m_defaultPicture;
    int m_diam;
};

}  // namespace Veltrano
