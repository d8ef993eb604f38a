#pragma once

#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/string.h>

#include "model/Events.h"

namespace Veltrano {
namespace Fenwyr {

// Hands a heap event to the application object (which takes it); safe from any thread. Without
// an application the event is dropped.
void QueueToApplication(wxEvent* event);

// The report of one participant's microphone (type 0) or of everybody's (type 1, empty uid);
// the uid goes through the current locale's conversion.
AudioMuteEvent MakeAudioMuteEvent(int type, const std::string& uid, bool muted);

// Queues a toast of translated lines under the picture at `icon`, on the main frame.
void QueueToast(const std::vector<wxString>& lines, const wxString& icon);

}  // namespace Fenwyr
}  // namespace Veltrano
