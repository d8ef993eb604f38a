// GoogleTest main of every test program: a temporary HOME for the process and a
// test application object that records the events queued to it. Under an X
// display the application is a GUI application; without one a console one.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "support/TestApp.h"
#include "support/TestEnv.h"
#include "support/ToolkitLogGuard.h"
#include "util/Config.h"
#include "util/Log.h"

namespace {

template <class Base>
class RecordingApp : public Base {
public:
    bool OnInit() override { return true; }
    void QueueEvent(wxEvent* event) override {
        Veltrano::Test::Recorder().Record(*event);
        Base::QueueEvent(event);
    }
};

// A failed wx assertion fails the running test instead of opening a dialog.
void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
    ADD_FAILURE_AT(file.utf8_str(), line)
        << "wx assertion failed in " << func.utf8_str() << ": " << cond.utf8_str() << " " << msg.utf8_str();
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    Veltrano::Test::SetUpTestHome();
    Veltrano::Test::WatchToolkitLogThreads();

    // Log lines go to stderr, never into message boxes, from the start.
    delete wxLog::SetActiveTarget(new Veltrano::Log::DeliveringTarget<wxLogStderr>());
    if (Veltrano::Test::HasDisplay()) {
        wxApp::SetInstance(new RecordingApp<wxApp>());
    } else {
        wxApp::SetInstance(new RecordingApp<wxAppConsole>());
    }
    wxSetAssertHandler(FailOnAssert);
    int rc = 1;
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot start the wx application (is DISPLAY valid?)\n");
    } else {
        // Log lines go to stderr, never into message boxes.
        delete wxLog::SetActiveTarget(new Veltrano::Log::DeliveringTarget<wxLogStderr>());
        wxAppConsole* app = wxApp::GetInstance();
        app->CallOnInit();
        // The workers of the code under test read and write settings through it.
        Veltrano::Fenwyr::ConfigFile::StartSettingsThread();
        rc = RUN_ALL_TESTS();
        Veltrano::Fenwyr::ConfigFile::EndSettingsThread();
        app->OnExit();
        wxEntryCleanup();
    }
    Veltrano::Test::TearDownTestHome();
    // A thread the toolkit did not start that logged through the toolkit fails the program.
    for (const std::string& call : Veltrano::Test::TakeForeignToolkitLogCalls()) {
        std::fprintf(stderr, "%s\n", call.c_str());
        rc = 1;
    }
    return rc;
}
