#pragma once

#include <wx/frame.h>

namespace Veltrano {
namespace Fenwyr {

// The server configuration form.
//
// Minimal stand-in until the form itself lands: an empty floating frame.
class ServerConfigView : public wxFrame {
public:
    ServerConfigView() = default;
};

}  // namespace Fenwyr
}  // namespace Veltrano
