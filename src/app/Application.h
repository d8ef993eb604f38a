#pragma once

#include <wx/app.h>

namespace Veltrano {

// The application object and event hub of the client.
class Application : public wxApp {
public:
    // Puts the configuration file into its start-up state: "MeetingStatus" 0; the
    // server selection keys and "AgreementVersion" when absent; "ServerType" and
    // "DefaultAuth" 0 at every start.
    static void SetupConfigurations();
};

}  // namespace Veltrano
