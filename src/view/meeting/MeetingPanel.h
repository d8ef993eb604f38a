#pragma once

#include <string>

#include <wx/panel.h>

namespace Veltrano {
namespace Fenwyr {

class AnnotationService;
class MeetingController;
class SettingController;

// The in-meeting screen: video boxes, title and sharing bars, toolbox, whiteboard.
//
// Minimal stand-in until the meeting screen lands: a dark panel that keeps the state the
// main frame reads (media state, hidden flag, whether the whiteboard program runs) and
// switches it on the same operations as the real screen.
class MeetingPanel : public wxPanel {
public:
    enum MediaState { MEDIA_VIDEO = 0, MEDIA_SENDING_SHARE = 1, MEDIA_RECEIVING_SHARE = 2, MEDIA_WHITEBOARD = 3 };

    // The three strings are kept by reference: the caller keeps them alive as long as
    // the panel (they are read when the whiteboard program starts).
    MeetingPanel(MeetingController* meetingController, SettingController* settingController,
                 const std::string& confServiceUrl, const std::string& userId, const std::string& accessToken,
                 AnnotationService* annotation);
    ~MeetingPanel() override = default;

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                long style = wxTAB_TRAVERSAL | wxBORDER_NONE, const wxString& name = wxPanelNameStr);

    MediaState GetMediaState() const { return m_mediaState; }
    // Set by HideAll (unless sending a share), cleared by Restore.
    bool IsHidden() const { return m_hidden; }
    bool IsWhiteboardRunning() const { return m_whiteboardRunning; }

    void OnVideo() { m_mediaState = MEDIA_VIDEO; }
    void OnSharing(bool hideToolbox);
    void OnRecvSharing(const std::string& sharerName);
    void OnWhiteboard() { m_mediaState = MEDIA_WHITEBOARD; }
    void OnDisconnect() {}

    // Hides every meeting window; while sending a share nothing changes.
    void HideAll();
    // Shows the view of the current media state again.
    void Restore() { m_hidden = false; }

private:
    MeetingController* m_meetingController;
    SettingController* m_settingController;
    const std::string& m_confServiceUrl;
    const std::string& m_userId;
    const std::string& m_accessToken;
    AnnotationService* m_annotation;
    MediaState m_mediaState = MEDIA_VIDEO;
    bool m_hidden = false;
    bool m_whiteboardRunning = false;
    bool m_hideToolbox = false;
    std::string m_sharerName;
};

}  // namespace Fenwyr
}  // namespace Veltrano
