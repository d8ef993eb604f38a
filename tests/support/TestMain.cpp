// GoogleTest main of every test program: a temporary HOME for the process and a
// test application object that records the events queued to it. Under an X
// display the application is a GUI application; without one a console one.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "support/TestApp.h"
#include "support/TestEnv.h"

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

    // Log lines go to stderr, never into message boxes, from the start.
    delete wxLog::SetActiveTarget(new wxLogStderr());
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
        delete wxLog::SetActiveTarget(new wxLogStderr());
        wxAppConsole* app = wxApp::GetInstance();
        app->CallOnInit();
        rc = RUN_ALL_TESTS();
        app->OnExit();
        wxEntryCleanup();
    }
    Veltrano::Test::TearDownTestHome();
    return rc;
}
