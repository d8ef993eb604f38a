#include "view/meeting/Toolbox/ToolboxEvents.h"

#include <wx/app.h>

namespace Veltrano {
namespace Fenwyr {

void QueueToApplication(wxEvent* event) {
    if (wxTheApp) {
        wxTheApp->QueueEvent(event);
    } else {
        delete event;
    }
}

AudioMuteEvent MakeAudioMuteEvent(int type, const std::string& uid, bool muted) {
    AudioMuteEvent event(fwEVT_AUDIO_MUTE, 0);
    event.m_type = type;
    // Member ids are UTF-8 bytes; the application reads them back as UTF-8 whatever the locale.
    event.m_uid = wxString::FromUTF8(uid);
    event.m_muted = muted;
    return event;
}

void QueueToast(const std::vector<wxString>& lines, const wxString& icon) {
    ToastEvent event(fwEVT_SHOW_TOAST, 0);
    event.m_messages = lines;
    event.m_icon = icon;
    event.m_secondDisplay = false;
    QueueToApplication(event.Clone());
}

}  // namespace Fenwyr
}  // namespace Veltrano
