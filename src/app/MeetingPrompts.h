#pragma once

#include <memory>

#include <wx/window.h>

#include "view/widget/MessageBox.h"

namespace Veltrano {
namespace Fenwyr {

// The box a host sees on hanging up: cancel (5101), end the meeting
// (PROMPT_END_MEETING) or leave it (PROMPT_LEAVE_MEETING). Created over `parent`
// and drawn, ready for ShowModal.
std::unique_ptr<vtMessageBox> MakeLeaveOrEndPrompt(wxWindow* parent);

// The box of a quit while a downloaded and verified update waits: quit now (5101)
// or quit and update (5100).
std::unique_ptr<vtMessageBox> MakeQuitWithUpdatePrompt(wxWindow* parent);

// The question after a lost connection: not now (5101) or rejoin (5100), over a
// nearly clear mask so that the meeting stays visible behind it.
std::unique_ptr<vtMessageBox> MakeRejoinPrompt(wxWindow* parent);

// The modeless "rejoining" box with its spinner, created and drawn; the caller shows it.
std::unique_ptr<vtMessageBox> MakeRejoiningBox(wxWindow* parent);

}  // namespace Fenwyr
}  // namespace Veltrano
