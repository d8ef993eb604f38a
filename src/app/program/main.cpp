// The meeting client program: the toolkit creates the application object and runs it.
#include <Poco/ThreadPool.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/Application.h"
#include "service/LogService.h"
#include "util/HttpDownloader.h"
#include "util/MemoryTrim.h"
#include "util/ProcessEnd.h"

namespace {

wxAppConsole* wxCreateApp() {
    wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "meeting-client");
    return new Veltrano::Fenwyr::Application;
}

const wxAppInitializer wxTheAppInitializer(wxCreateApp);

}  // namespace

int main(int argc, char** argv) {
    // First of all: a stop from now on is a clean quit, never the default end of the process.
    Veltrano::Fenwyr::Application::HoldStopSignals();
    // Lines logged before the application exists go to the client's log target too.
    Veltrano::LogService::InstallTarget();
    // Owner-drawn windows render their whole look into fresh full-window images (8 MB each on
    // a 1080p screen). The launch screen's first picture is made from the heap; the settled
    // program maps such blocks on their own (the application switches when it gives back what
    // start-up left resident).
    Veltrano::TakeLargeBlocksFromTheHeap();
    // A failed toolkit assertion does nothing in the product.
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    Veltrano::Fenwyr::Application::LeaveOpenGlToOthers();
    Veltrano::Fenwyr::Application::StartWithoutAMissingSessionBus();
    const int status = wxEntry(argc, argv);
    // The application has gone: a stop now finds the program ending already.
    Veltrano::Fenwyr::Application::HoldStopSignals();
    // Handing over to the running instance is a normal end.
    const int result = Veltrano::Fenwyr::Application::HandedOver() ? 0 : status;
    if (Veltrano::Fenwyr::Application::WorkersLeft()) {
        // A worker that did not end in time may still be inside OpenSSL or Poco: their
        // process-wide state must not be torn down under it. Nothing is left to save.
        Veltrano::EndProcessNow(result);
    }
    // The threads of Poco's shared pool (a download's progress timer ran our callbacks on
    // one) end now, before the process-wide state they used goes: what the toolkit keeps
    // for each thread that logged is released with them. A pool that was never used is not
    // made here (making it starts its threads and waits for each).
    if (Veltrano::HttpDownloader::SharedPoolUsed()) {
        Poco::ThreadPool::defaultPool().stopAll();
    }
    return result;
}
