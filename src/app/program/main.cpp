// The meeting client program: the toolkit creates the application object and runs it.
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/Application.h"

namespace {

wxAppConsole* wxCreateApp() {
    wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "meeting-client");
    return new Veltrano::Fenwyr::Application;
}

const wxAppInitializer wxTheAppInitializer(wxCreateApp);

}  // namespace

int main(int argc, char** argv) {
    // A failed toolkit assertion does nothing in the product.
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    const int status = wxEntry(argc, argv);
    // Handing over to the running instance is a normal end.
    return Veltrano::Fenwyr::Application::HandedOver() ? 0 : status;
}
