#pragma once

#include <string>

#include <wx/event.h>

// The custom event vocabulary of the client. Every event is created on the heap and
// handed to the application object with wxQueueEvent, from any thread; the
// application owns it from then on and handles it on the GUI thread.

namespace Veltrano {
namespace Fenwyr {

// The server selection changed; `relogin` asks for a logout and a new login.
class ChangeServerEvent : public wxEvent {
public:
    explicit ChangeServerEvent(wxEventType type = wxEVT_NULL, int id = 0, bool relogin = true)
        : wxEvent(id, type), relogin(relogin) {}
    ~ChangeServerEvent() override = default;
    wxEvent* Clone() const override { return new ChangeServerEvent(*this); }

    bool relogin;
};

}  // namespace Fenwyr

// An avatar download ended (AvatarService); the views that show `m_url` ask for it again.
class AvatarDownloadedEvent : public wxEvent {
public:
    explicit AvatarDownloadedEvent(wxEventType type = wxEVT_NULL, int id = 0, const std::string& url = "")
        : wxEvent(id, type), m_url(url) {}
    ~AvatarDownloadedEvent() override = default;
    wxEvent* Clone() const override { return new AvatarDownloadedEvent(*this); }

    std::string m_url;  // the URL exactly as it was queued
};

wxDECLARE_EVENT(vtEVT_AVATAR_DOWNLOADED, AvatarDownloadedEvent);

}  // namespace Veltrano

wxDECLARE_EVENT(fwEVT_SERVER_CHANGE, Veltrano::Fenwyr::ChangeServerEvent);
